#include "corvane_core/work/fault.hpp"

namespace corvane_core::work {

std::string_view to_string(WorkFault fault) {
  switch (fault) {
    case WorkFault::Invalid:
      return "invalid";
    case WorkFault::Capacity:
      return "capacity";
    case WorkFault::Conflict:
      return "conflict";
    case WorkFault::NotFound:
      return "not_found";
    case WorkFault::ProfileUnavailable:
      return "profile_unavailable";
    case WorkFault::Unavailable:
      return "unavailable";
    case WorkFault::Shutdown:
      return "shutdown";
    case WorkFault::OutcomeUnknown:
      return "outcome_unknown";
    case WorkFault::ReviewRequired:
      return "review_required";
  }
  return "invalid";
}

std::string_view debug_name(WorkFault fault) {
  switch (fault) {
    case WorkFault::Invalid:
      return "Invalid";
    case WorkFault::Capacity:
      return "Capacity";
    case WorkFault::Conflict:
      return "Conflict";
    case WorkFault::NotFound:
      return "NotFound";
    case WorkFault::ProfileUnavailable:
      return "ProfileUnavailable";
    case WorkFault::Unavailable:
      return "Unavailable";
    case WorkFault::Shutdown:
      return "Shutdown";
    case WorkFault::OutcomeUnknown:
      return "OutcomeUnknown";
    case WorkFault::ReviewRequired:
      return "ReviewRequired";
  }
  return "Invalid";
}

}  // namespace corvane_core::work
