#include "corvane_core/blocker/activity.hpp"

#include <chrono>
#include <limits>

namespace corvane_core::blocker::activity {
namespace {

// Whole milliseconds from the epoch to `now`, saturating so that the stored value (this + 1) never wraps to
// the "never active" zero. An instant before the epoch counts as the epoch.
std::uint64_t millis_since_epoch(Clock::time_point now) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max() - 1;
  const auto elapsed = now - process_epoch();
  if (elapsed <= Clock::duration::zero()) return 0;
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
  return std::min(static_cast<std::uint64_t>(millis), kMax);
}

}  // namespace

Clock::time_point process_epoch() {
  static const Clock::time_point epoch = Clock::now();
  return epoch;
}

PageActivity::PageActivity() {
  (void)process_epoch();
}

std::shared_ptr<PageActivity> PageActivity::shared() {
  static const std::shared_ptr<PageActivity> record = std::make_shared<PageActivity>();
  return record;
}

void PageActivity::load_started() {
  in_flight_.fetch_add(1, std::memory_order_acq_rel);
}

void PageActivity::load_finished() {
  std::uint64_t count = in_flight_.load(std::memory_order_acquire);
  while (count != 0 && !in_flight_.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel)) {
  }
}

void PageActivity::mark_active_at(Clock::time_point now) {
  const std::uint64_t stamp = millis_since_epoch(now) + 1;
  std::uint64_t seen = last_active_.load(std::memory_order_acquire);
  while (seen < stamp && !last_active_.compare_exchange_weak(seen, stamp, std::memory_order_acq_rel)) {
  }
}

std::optional<Clock::duration> PageActivity::quiet_for(Clock::time_point now) const {
  if (in_flight() != 0) return std::nullopt;
  const std::uint64_t stamp = last_active();
  if (stamp == 0) return Clock::duration::max();
  // Milliseconds that do not fit the clock's duration lie beyond any real `now`: not quiet yet.
  const auto millis = stamp - 1;
  constexpr auto kMaxMillis =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::duration::max()).count();
  if (millis > static_cast<std::uint64_t>(kMaxMillis)) return Clock::duration::zero();
  const Clock::time_point last =
      process_epoch() + std::chrono::duration_cast<Clock::duration>(std::chrono::milliseconds(millis));
  if (now <= last) return Clock::duration::zero();
  return now - last;
}

void mark_active_now(PageActivity& activity) {
  activity.mark_active_at(Clock::now());
}

}  // namespace corvane_core::blocker::activity
