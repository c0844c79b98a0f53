#pragma once
// What callers hand to the store thread without a request of their own: the newest session snapshot, the
// visits and the application settings not yet written. Callers update these under their mutexes and post at
// most one wake-up when one turns from empty to pending; the store thread moves the values out on its next
// turn. A wake-up lost to a full queue costs nothing, since the thread looks at them on every turn.

#include <cstddef>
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

namespace corvane_store::actor {

inline constexpr std::size_t kMaxSettingKeys = 128;
inline constexpr std::size_t kMaxSettingKeyBytes = 256;
inline constexpr std::size_t kMaxSettingValueBytes = 65536;
inline constexpr std::size_t kMaxPendingVisits = 2048;

// The application settings: every key the settings table holds or that was accepted since start-up (at most
// kMaxSettingKeys), and the values accepted but not yet written, newest per key.
struct SettingRegistry {
  std::set<std::string, std::less<>> known;
  std::map<std::string, std::string, std::less<>> pending;
  // After a failed write the thread waits until then before trying again, unless forced.
  std::optional<corvane_base::Deadline> retry_at;
};

using hub::history::PendingVisits;
using hub::history::VisitKey;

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
