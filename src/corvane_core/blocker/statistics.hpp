#pragma once
// Blocked-request counts of one profile for seven consecutive days, the newest slot being `day`.

#include <cstdint>

#include "corvane_core/blocker/statistics.records.hpp"

namespace corvane_core::blocker::statistics {

// Moves the window so that its newest slot is `day`: by one to six days either way the counts shift and the
// freed slots become 0; by seven days or more every count becomes 0; the same day changes nothing.
void advance(BlockerStatistics& statistics, std::int32_t day);

}  // namespace corvane_core::blocker::statistics
