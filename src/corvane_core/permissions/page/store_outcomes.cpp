#include "corvane_core/permissions/page/store_outcomes.hpp"

namespace corvane_core::permissions::page {

std::string_view to_string(PagePermissionLoadFailure failure) {
  switch (failure) {
    case PagePermissionLoadFailure::UnknownProfile:
      return "unknown profile";
    case PagePermissionLoadFailure::Unavailable:
      return "unavailable";
    case PagePermissionLoadFailure::Failed:
      return "failed";
  }
  return "failed";
}

std::string_view to_string(PagePermissionMutationCode code) {
  switch (code) {
    case PagePermissionMutationCode::Applied:
      return "applied";
    case PagePermissionMutationCode::Stale:
      return "stale";
    case PagePermissionMutationCode::UnknownProfile:
      return "unknown profile";
    case PagePermissionMutationCode::Unavailable:
      return "unavailable";
    case PagePermissionMutationCode::Conflict:
      return "conflict";
    case PagePermissionMutationCode::Invalid:
      return "invalid";
    case PagePermissionMutationCode::Exhausted:
      return "exhausted";
    case PagePermissionMutationCode::Uncertain:
      return "uncertain";
    case PagePermissionMutationCode::Failed:
      return "failed";
  }
  return "failed";
}

}  // namespace corvane_core::permissions::page
