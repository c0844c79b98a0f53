#include "corvane_core/profile_deletion.hpp"

namespace corvane_core::profile_deletion {

std::string_view to_string(ProfileDeletionAuthorization status) {
  switch (status) {
    case ProfileDeletionAuthorization::Authorized:
      return "authorized";
    case ProfileDeletionAuthorization::AlreadyAuthorized:
      return "already authorized";
    case ProfileDeletionAuthorization::UnknownProfile:
      return "unknown profile";
    case ProfileDeletionAuthorization::RegistryMismatch:
      return "registry mismatch";
    case ProfileDeletionAuthorization::Refused:
      return "refused";
    case ProfileDeletionAuthorization::NotQueued:
      return "not queued";
    case ProfileDeletionAuthorization::OutcomeOpen:
      return "outcome open";
    case ProfileDeletionAuthorization::Failed:
      return "failed";
  }
  return "failed";
}

std::string_view to_string(ProfileDeletionCompletion status) {
  switch (status) {
    case ProfileDeletionCompletion::Completed:
      return "completed";
    case ProfileDeletionCompletion::NothingPending:
      return "nothing pending";
    case ProfileDeletionCompletion::NotQueued:
      return "not queued";
    case ProfileDeletionCompletion::OutcomeOpen:
      return "outcome open";
    case ProfileDeletionCompletion::Failed:
      return "failed";
  }
  return "failed";
}

}  // namespace corvane_core::profile_deletion
