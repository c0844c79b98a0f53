#pragma once
// The answers of the two steps that delete a profile through the store. Authorizing takes the profile out
// of the registry and the session in one commit and journals it; finalizing erases its files and ends the
// journal entry. Each answer is one byte; the codes are the enumerators' values in order.

#include <cstdint>
#include <string_view>

namespace corvane_core::profile_deletion {

enum class ProfileDeletionAuthorization : std::uint8_t {
  Authorized,         // the session without the profile is committed and the journal row written
  AlreadyAuthorized,  // the profile was journaled earlier; the session was committed
  UnknownProfile,     // the profile is neither registered nor pending deletion
  RegistryMismatch,   // the session's profiles are not the registry without this profile
  Refused,            // the session is invalid, not canonical, or still holds the profile
  NotQueued,          // not delivered before the deadline, or the store is gone
  OutcomeOpen,        // no answer before the deadline, or the store could not tell what happened
  Failed,             // not authorized
};

enum class ProfileDeletionCompletion : std::uint8_t {
  Completed,       // files erased, journal row deleted
  NothingPending,  // no deletion is pending for this profile
  NotQueued,       // not delivered before the deadline, or the store is gone
  OutcomeOpen,     // no answer before the deadline
  Failed,          // failed; the journal row stays and the call may be repeated
};

std::string_view to_string(ProfileDeletionAuthorization status);
std::string_view to_string(ProfileDeletionCompletion status);

}  // namespace corvane_core::profile_deletion
