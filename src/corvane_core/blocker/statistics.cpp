#include "corvane_core/blocker/statistics.hpp"

#include <algorithm>
#include <cstddef>

namespace corvane_core::blocker::statistics {

void advance(BlockerStatistics& statistics, std::int32_t day) {
  auto& days = statistics.days;
  const std::int64_t delta = std::int64_t{day} - std::int64_t{statistics.day};
  const auto span = static_cast<std::int64_t>(days.size());
  if (delta > 0 && delta < span) {
    const auto shift = static_cast<std::ptrdiff_t>(delta);
    std::shift_left(days.begin(), days.end(), shift);
    std::fill(days.end() - shift, days.end(), 0);
  } else if (delta < 0 && -delta < span) {
    const auto shift = static_cast<std::ptrdiff_t>(-delta);
    std::shift_right(days.begin(), days.end(), shift);
    std::fill(days.begin(), days.begin() + shift, 0);
  } else if (delta != 0) {
    days.fill(0);
  }
  statistics.day = day;
}

}  // namespace corvane_core::blocker::statistics
