#pragma once
// A process-wide record of page activity. The engine's main thread counts page loads and marks activity on
// navigation decisions; the blocker service's worker asks how long pages have been quiet before it runs its
// catalog work. Only atomic operations, so neither side ever waits on the other.
//
// Instants are kept as milliseconds from the process epoch, an instant of the monotonic clock fixed once on
// the first use of any function here.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "corvane_base/deadline.hpp"

namespace corvane_core::blocker::activity {

using corvane_base::Clock;

// The epoch of every activity instant; fixed on the first call.
Clock::time_point process_epoch();

class PageActivity {
 public:
  // Both counters zero; fixes the process epoch if not yet fixed.
  PageActivity();
  PageActivity(const PageActivity&) = delete;
  PageActivity& operator=(const PageActivity&) = delete;

  // The single process-wide record, created on first use.
  static std::shared_ptr<PageActivity> shared();

  // A page load began / ended. An end without a begin leaves the count at zero.
  void load_started();
  void load_finished();

  // Records activity at `now`: raises last_active, so that a late writer never moves it backwards.
  void mark_active_at(Clock::time_point now);

  // How long pages have been quiet at `now`: none while a load is in flight, the largest duration when no
  // activity was ever recorded, zero when `now` is before the last activity.
  std::optional<Clock::duration> quiet_for(Clock::time_point now) const;

  std::uint64_t in_flight() const { return in_flight_.load(std::memory_order_acquire); }
  // 0: never active; else 1 + the milliseconds from the process epoch to the latest activity.
  std::uint64_t last_active() const { return last_active_.load(std::memory_order_acquire); }

 private:
  std::atomic<std::uint64_t> in_flight_{0};
  std::atomic<std::uint64_t> last_active_{0};
};

// Records activity at the current instant.
void mark_active_now(PageActivity& activity);

}  // namespace corvane_core::blocker::activity
