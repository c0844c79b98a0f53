#pragma once
// The one fault of every rule of the work data model. A rule gives nothing when the record is valid, or
// exactly one fault: the first failing check decides.

#include <array>
#include <string_view>

namespace corvane_core::work {

enum class WorkFault {
  Invalid,
  Capacity,
  Conflict,
  NotFound,
  ProfileUnavailable,
  Unavailable,
  Shutdown,
  OutcomeUnknown,
  ReviewRequired,
};

inline constexpr std::array kAllWorkFaults = {
    WorkFault::Invalid,  WorkFault::Capacity,           WorkFault::Conflict,
    WorkFault::NotFound, WorkFault::ProfileUnavailable, WorkFault::Unavailable,
    WorkFault::Shutdown, WorkFault::OutcomeUnknown,     WorkFault::ReviewRequired,
};

// The text the front end receives: "invalid", "capacity", ..., "review_required".
std::string_view to_string(WorkFault fault);
// The name diagnostic lines use ("error=Conflict"): "Invalid", "Capacity", ..., "ReviewRequired".
std::string_view debug_name(WorkFault fault);

}  // namespace corvane_core::work
