#pragma once
// The time-tracking call and its answer (time.records), and the check every call passes in the command
// handler and again in the shell. A call that fails it is answered with the error "invalid", never clamped.

#include <cstddef>
#include <cstdint>

#include "corvane_ipc/icon.hpp"
#include "corvane_ipc/time.records.hpp"  // IWYU pragma: export

namespace corvane_ipc::time {

inline constexpr std::uint32_t kMaxTimeBuckets = 31;
inline constexpr std::uint32_t kMaxFocusDays = 31;
inline constexpr std::size_t kMaxTimeSiteBytes = 253;

// Whether the call is within its limits: a report of 1 to 31 buckets of 1 or 24 hours, narrowed (when at all)
// to a site of 1 to 253 bytes; 1 to 31 focus days. The hour and day numbers are free.
bool validate(const TimeCall& call);

}  // namespace corvane_ipc::time
