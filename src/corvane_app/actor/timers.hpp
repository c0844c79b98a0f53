#pragma once
// The shell's deadlines. The shell has no clock of its own: when it must act later it arms a deadline here,
// and the thread "corvane-timer" turns each due deadline into a command in the command queue, so that the
// work happens on the shell thread like everything else. Instants are of the monotonic clock, which does not
// advance while the machine sleeps.
//
// The state has its own mutex and condition variable and is never locked while a command is pushed, so the
// timer thread and the shell never wait on each other's locks. Once closed (whenever the command queue
// closes) every arming except the pump's does nothing.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

#include "corvane_app/actor/command.hpp"
#include "corvane_base/deadline.hpp"
#include "corvane_core/ulid.hpp"

namespace corvane_app::actor::timers {

using Instant = corvane_base::Deadline;
using Key = corvane_core::Ulid;

// At most this many view deadlines are pending at once.
inline constexpr std::size_t kMaxViewDeadlines = 8;

class TimerState {
 public:
  TimerState() = default;
  TimerState(const TimerState&) = delete;
  TimerState& operator=(const TimerState&) = delete;

  // Sets closed, clears every deadline and wakes the timer thread.
  void close();
  bool closed() const;

  // The next due deadline's command at `now`, taken out of the state (at most one per call, in the fixed
  // order of the timer thread), or none; `wait_until` the earliest pending instant, none when nothing but the
  // maintenance tick is pending. `Due::rearm` arms the same deadline again through its own arming rule.
  struct Due {
    Command command;
    // Re-arms this deadline at `at` with the key and extra value it had (a full queue retries later).
    std::function<void(TimerState&, Instant at)> rearm;
  };
  std::optional<Due> take_due(Instant now);
  std::optional<Instant> earliest() const;

  // Waits until `until` (or for ever when none) or until armed or closed. Spurious wake-ups are allowed.
  void wait(std::optional<Instant> until);
  // The timer thread's wait: until the earliest pending deadline or `tick`, whichever comes first, or until
  // armed or closed. The earliest is looked at under the lock the wait holds, so a deadline armed after the
  // last `take_due` is never slept through.
  void wait_next(Instant tick);

 private:
  template <class F>
  void change(bool wakes, F&& f);
  std::optional<Instant> earliest_locked() const;

  struct Keyed {
    Instant at{};
    std::uint64_t number = 0;
    Instant second{};
  };

  friend void arm_coalesced_deadline(TimerState&, std::optional<Instant>);
  friend void arm_session_save_deadline(TimerState&, Instant);
  friend void arm_focus_deadline(TimerState&, Instant);
  friend void arm_tab_audio_deadline(TimerState&, Instant);
  friend void arm_engine_event_deadline(TimerState&, Instant);
  friend void arm_blocker_deadline(TimerState&, std::uint64_t, std::uint8_t, Instant);
  friend void clear_blocker_deadline(TimerState&, std::uint64_t);
  friend void arm_page_permission_deadline(TimerState&, PromptIdentity, Instant);
  friend void arm_favicon_deadline(TimerState&, Key, std::uint8_t, Instant);
  friend void cancel_favicon_deadline(TimerState&, Key);
  friend void arm_presentation_retry_deadline(TimerState&, Key, std::uint64_t, Instant, Instant);
  friend void cancel_presentation_deadline(TimerState&, Key);
  friend void arm_tab_deadline(TimerState&, Key, std::uint64_t, Instant);
  friend void cancel_tab_deadline(TimerState&, Key);
  friend void arm_view_deadline(TimerState&, Key, Instant);
  friend void cancel_tab_deadline_b(TimerState&, Key);
  friend void arm_profile_deletion_deadline(TimerState&, Key, std::uint64_t, Instant);
  friend void cancel_profile_deletion_deadline(TimerState&, Key);
  friend void arm_blocker_hold_deadline(TimerState&, Key, std::uint64_t, Instant);
  friend void cancel_blocker_hold_deadline(TimerState&, Key);
  friend void arm_blocker_startup_deadline(TimerState&, Key, std::uint64_t, Instant);
  friend void cancel_blocker_startup_deadline(TimerState&, Key);
  friend struct TimerStateInspector;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool closed_ = false;

  std::optional<Instant> pump_;
  std::optional<Instant> session_save_;
  std::optional<Instant> focus_;
  std::optional<Instant> tab_audio_;
  std::optional<Instant> visit_titles_;
  struct BlockerDeadline {
    Instant at{};
    std::uint64_t key = 0;
    std::uint8_t code = 0;
  };
  std::optional<BlockerDeadline> blocker_;
  struct PermissionDeadline {
    Instant at{};
    PromptIdentity prompt;
  };
  std::optional<PermissionDeadline> page_permission_;

  std::map<Key, Keyed> favicon_;  // number: the code
  std::map<Key, Keyed> presentation_retry_;
  std::map<Key, Keyed> tab_;
  std::map<Key, Keyed> views_;
  std::map<Key, Keyed> profile_deletion_;
  std::map<Key, Keyed> blocker_hold_;
  std::map<Key, Keyed> blocker_startup_;
};

// The pump deadline: set to `at`, or cleared with none; wakes the thread only when the value changes. Works
// after close too.
void arm_coalesced_deadline(TimerState& state, std::optional<Instant> at);
// Replaces the pending one.
void arm_session_save_deadline(TimerState& state, Instant at);
void arm_focus_deadline(TimerState& state, Instant at);
// The earlier of the pending and the new instant stays.
void arm_tab_audio_deadline(TimerState& state, Instant at);
void arm_engine_event_deadline(TimerState& state, Instant at);
// Armed when none is pending; a pending one with another key is replaced only by a greater key; with the
// same key the earlier instant stays.
void arm_blocker_deadline(TimerState& state, std::uint64_t key, std::uint8_t code, Instant at);
// Clears the content-policy deadline when it holds `key`.
void clear_blocker_deadline(TimerState& state, std::uint64_t key);
void arm_page_permission_deadline(TimerState& state, PromptIdentity prompt, Instant at);

void arm_favicon_deadline(TimerState& state, Key key, std::uint8_t code, Instant at);
void cancel_favicon_deadline(TimerState& state, Key key);
// Inserted when the key is absent; present with the same generation, each instant keeps the earlier value;
// another generation is ignored.
void arm_presentation_retry_deadline(TimerState& state, Key key, std::uint64_t generation, Instant at,
                                     Instant hard_deadline);
void cancel_presentation_deadline(TimerState& state, Key key);
void arm_tab_deadline(TimerState& state, Key tab, std::uint64_t generation, Instant at);
void cancel_tab_deadline(TimerState& state, Key tab);
// Inserted or replaced only when the key is pending already or fewer than eight are pending.
void arm_view_deadline(TimerState& state, Key view, Instant at);
void cancel_tab_deadline_b(TimerState& state, Key view);
void arm_profile_deletion_deadline(TimerState& state, Key profile, std::uint64_t generation, Instant at);
void cancel_profile_deletion_deadline(TimerState& state, Key profile);
void arm_blocker_hold_deadline(TimerState& state, Key profile, std::uint64_t generation, Instant at);
void cancel_blocker_hold_deadline(TimerState& state, Key profile);
void arm_blocker_startup_deadline(TimerState& state, Key profile, std::uint64_t generation, Instant at);
void cancel_blocker_startup_deadline(TimerState& state, Key profile);

}  // namespace corvane_app::actor::timers
