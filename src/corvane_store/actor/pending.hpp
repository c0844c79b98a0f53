#pragma once
// What callers hand to the store thread without a request of their own: the newest session snapshot, the
// visits and the application settings not yet written. Callers update these under their mutexes and post at
// most one wake-up when one turns from empty to pending; the store thread moves the values out on its next
// turn. A wake-up lost to a full queue costs nothing, since the thread looks at them on every turn.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "corvane_base/deadline.hpp"
#include "corvane_core/ids.hpp"
#include "corvane_core/session.hpp"
#include "corvane_store/actor/activity.hpp"
#include "corvane_store/hub/history/visits.hpp"
#include "corvane_store/hub/settings.hpp"

namespace corvane_store::actor {

using hub::settings::kMaxSettingKeyBytes;
using hub::settings::kMaxSettingKeys;
using hub::settings::kMaxSettingValueBytes;
inline constexpr std::size_t kMaxPendingVisits = 2048;

// The application settings: every key the settings table holds or that was accepted since start-up (at most
// kMaxSettingKeys), and the values accepted but not yet written, newest per key.
struct SettingRegistry {
  std::set<std::string, std::less<>> known;
  std::map<std::string, std::string, std::less<>> pending;
};

using hub::history::PendingVisits;
using hub::history::VisitKey;

// When a queued write that failed is tried again: after min(2^min(attempts, 5), 30) seconds, attempts
// counted before the failure: 1, 2, 4, 8, 16, then every 30 s.
struct RetrySchedule {
  std::optional<corvane_base::Clock::time_point> retry_at;
  std::uint32_t attempts = 0;

  static corvane_base::Clock::duration delay(std::uint32_t attempts) {
    return std::chrono::seconds(
        std::min<std::int64_t>(std::int64_t{1} << std::min<std::uint32_t>(attempts, 5), 30));
  }
  // A retry deadline still lies ahead: a flush that is not final leaves the queue alone.
  bool waiting(corvane_base::Clock::time_point now) const { return retry_at && *retry_at > now; }
  void failed(corvane_base::Clock::time_point now) {
    retry_at = now + delay(attempts);
    if (attempts != std::numeric_limits<std::uint32_t>::max()) ++attempts;
  }
  void clear() {
    retry_at.reset();
    attempts = 0;
  }
};

// A stream of saves is written once 400 ms pass without a new one, but no later than 2 s after the first
// unwritten one.
inline constexpr std::chrono::milliseconds kSessionQuiet{400};
inline constexpr std::chrono::milliseconds kSessionMaxDelay{2000};

// The newest session snapshot the loop has taken from the shared slot and not yet written.
struct PendingSession {
  corvane_core::session::SessionState snapshot;
  corvane_base::Clock::time_point first_received{};
  corvane_base::Clock::time_point last_received{};
  std::optional<corvane_base::Clock::time_point> retry_at;
  std::uint32_t attempts = 0;
};

// A newly taken snapshot: it becomes pending, or replaces the pending one, keeping when that was first
// received and its retry state.
inline void adopt_session(std::optional<PendingSession>& pending,
                          corvane_core::session::SessionState snapshot, corvane_base::Clock::time_point now) {
  if (!pending) {
    pending = PendingSession{std::move(snapshot), now, now, std::nullopt, 0};
    return;
  }
  pending->snapshot = std::move(snapshot);
  pending->last_received = now;
}

// When the pending session is due: its retry deadline, or else the quiet or the longest delay.
inline corvane_base::Clock::time_point pending_session_deadline(const PendingSession& pending) {
  if (pending.retry_at) return *pending.retry_at;
  return std::min(pending.last_received + kSessionQuiet, pending.first_received + kSessionMaxDelay);
}

// A failed session write: retried after the schedule's delay for the attempts made before it.
inline void session_write_failed(PendingSession& pending, corvane_base::Clock::time_point now) {
  pending.retry_at = now + RetrySchedule::delay(pending.attempts);
  if (pending.attempts != std::numeric_limits<std::uint32_t>::max()) ++pending.attempts;
}

struct PendingWrites {
  std::mutex session_mutex;
  std::optional<corvane_core::session::SessionState> session;

  std::mutex visits_mutex;
  PendingVisits visits;

  std::mutex settings_mutex;
  SettingRegistry settings;

  std::shared_ptr<activity::ActivityRegistry> activity = activity::ActivityRegistry::create();
};

}  // namespace corvane_store::actor
