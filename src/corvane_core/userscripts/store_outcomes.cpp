#include "corvane_core/userscripts/store_outcomes.hpp"

namespace corvane_core::userscripts {

std::string_view to_string(UserscriptLoadFailure failure) {
  switch (failure) {
    case UserscriptLoadFailure::UnknownProfile:
      return "unknown profile";
    case UserscriptLoadFailure::Unavailable:
      return "unavailable";
    case UserscriptLoadFailure::Failed:
      return "failed";
  }
  return "failed";
}

std::string_view to_string(UserscriptMutationCode code) {
  switch (code) {
    case UserscriptMutationCode::Applied:
      return "applied";
    case UserscriptMutationCode::Stale:
      return "stale";
    case UserscriptMutationCode::UnknownProfile:
      return "unknown profile";
    case UserscriptMutationCode::Unavailable:
      return "unavailable";
    case UserscriptMutationCode::Rejected:
      return "rejected";
    case UserscriptMutationCode::Exhausted:
      return "exhausted";
    case UserscriptMutationCode::Uncertain:
      return "uncertain";
    case UserscriptMutationCode::Failed:
      return "failed";
  }
  return "failed";
}

}  // namespace corvane_core::userscripts
