#pragma once
// The store's answers about a profile's page-permission catalog: the catalog as loaded, and the outcome of
// one patch applied against the catalog revision the caller saw.

#include <cstdint>
#include <string_view>
#include <vector>

#include "corvane_base/error.hpp"
#include "corvane_core/permissions/page/catalog.hpp"

namespace corvane_core::permissions::page {

// Why a catalog could not be loaded.
enum class PagePermissionLoadFailure : std::uint8_t {
  UnknownProfile,  // the profile is not registered
  Unavailable,     // the profile's database is degraded
  Failed,          // the store failed (and logged why); also the answer of a request dropped unanswered
};
// "unknown profile", "unavailable", "failed".
std::string_view to_string(PagePermissionLoadFailure failure);

using PagePermissionCatalogLoad = corvane_base::Result<PagePermissionCatalog, PagePermissionLoadFailure>;

enum class PagePermissionMutationCode : std::uint8_t {
  Applied,         // the patch is applied, or changed nothing
  Stale,           // the caller's catalog revision is not the stored one
  UnknownProfile,  // the profile is not registered
  Unavailable,     // the profile's database is degraded
  Conflict,        // the patch does not fit the stored grants
  Invalid,         // the resulting catalog would pass its limits
  Exhausted,       // a revision cannot grow any further
  Uncertain,       // the commit failed: whether the change is stored is unknown
  Failed,          // the store failed (and logged why)
};
// "applied", "stale", "unknown profile", "unavailable", "conflict", "invalid", "exhausted", "uncertain",
// "failed".
std::string_view to_string(PagePermissionMutationCode code);

struct PagePermissionMutationOutcome {
  PagePermissionMutationCode code = PagePermissionMutationCode::Failed;
  // Applied: the revision after the patch; Stale: the stored one; otherwise 0.
  std::uint64_t catalog_revision = 0;
  // Applied: for each change of the patch, in its order, the grant it left (none for a removal).
  std::vector<PagePermissionChangeResult> grants;
};

// What a mutation's reply answers when it is dropped unanswered: the request never ran.
inline PagePermissionMutationOutcome page_permission_mutation_dropped() {
  return PagePermissionMutationOutcome{PagePermissionMutationCode::Failed, 0, {}};
}

// What a load's reply answers when it is dropped unanswered.
inline PagePermissionCatalogLoad page_permission_load_dropped() {
  return std::unexpected(PagePermissionLoadFailure::Failed);
}

}  // namespace corvane_core::permissions::page
