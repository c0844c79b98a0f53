#pragma once
// The store's answers about a profile's user-script catalog: the catalog as loaded, and the outcome of one
// mutation applied against the catalog revision the caller saw.

#include <cstdint>
#include <optional>
#include <string_view>

#include "corvane_base/error.hpp"
#include "corvane_core/userscripts/catalog.hpp"

namespace corvane_core::userscripts {

// Why a catalog could not be loaded.
enum class UserscriptLoadFailure : std::uint8_t {
  UnknownProfile,  // the profile is not registered
  Unavailable,     // the profile's database is degraded
  Failed,          // the store failed (and logged why); also the answer of a request dropped unanswered
};
// "unknown profile", "unavailable", "failed".
std::string_view to_string(UserscriptLoadFailure failure);

using UserscriptCatalogLoad = corvane_base::Result<UserscriptCatalog, UserscriptLoadFailure>;

enum class UserscriptMutationCode : std::uint8_t {
  Applied,         // done, or nothing to do
  Stale,           // the caller's catalog revision is not the stored one
  UnknownProfile,  // the profile is not registered
  Unavailable,     // the profile's database is degraded
  Rejected,        // the mutation does not fit the catalog
  Exhausted,       // a revision cannot grow any further
  Uncertain,       // the commit failed: whether the change is stored is unknown
  Failed,          // the store failed (and logged why)
};
// "applied", "stale", "unknown profile", "unavailable", "rejected", "exhausted", "uncertain", "failed".
std::string_view to_string(UserscriptMutationCode code);

struct UserscriptMutationOutcome {
  UserscriptMutationCode code = UserscriptMutationCode::Failed;
  // Applied: the revision after the mutation; Stale: the stored one; otherwise 0.
  std::uint64_t catalog_revision = 0;
  // Applied: the script as it now is (none after a delete).
  std::optional<Userscript> script;
};

// What a mutation's reply answers when it is dropped unanswered: the request never ran.
inline UserscriptMutationOutcome userscript_mutation_dropped() {
  return UserscriptMutationOutcome{UserscriptMutationCode::Failed, 0, std::nullopt};
}

// What a load's reply answers when it is dropped unanswered.
inline UserscriptCatalogLoad userscript_load_dropped() {
  return std::unexpected(UserscriptLoadFailure::Failed);
}

}  // namespace corvane_core::userscripts
