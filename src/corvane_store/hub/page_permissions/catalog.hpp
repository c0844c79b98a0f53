#pragma once
// A profile's remembered page permissions in its database: the one-row `page_permission_catalog` holding the
// catalog revision and one `page_permission_grants` row per (origin, kind) with its own revision. Loading
// counts and sums before it reads, reads over-long values as NULL and refuses rather than repairs anything
// that breaks a rule; a patch is applied by the core's `apply_patch` and written as a compare-and-swap on
// the catalog revision the caller saw and on the stored revision of every row it touches.
//
//   auto catalog = TRY(read_catalog(profile_db));   // BEGIN, load, COMMIT
//   auto outcome = mutate_catalog(profile_db, profile, catalog.revision(), patch);

#include <cstdint>

#include "corvane_base/error.hpp"
#include "corvane_core/ids.hpp"
#include "corvane_core/permissions/page/catalog.hpp"
#include "corvane_core/permissions/page/store_outcomes.hpp"
#include "corvane_sqlite/database.hpp"
#include "corvane_store/error.hpp"

namespace corvane_store::hub::page_permissions {

inline constexpr std::size_t kMaxOriginBytes = 512;
inline constexpr std::int64_t kMaxCatalogOriginBytes = 524'288;

// The stored catalog, checked row by row; run inside the caller's transaction so that the counts and the
// rows agree. Every refusal is a store message ("page-permission origin is not canonical" ...).
corvane_base::Result<corvane_core::permissions::page::PagePermissionCatalog, StoreError> load_catalog(
    corvane_sqlite::Database& db);

// load_catalog in a transaction of its own.
corvane_base::Result<corvane_core::permissions::page::PagePermissionCatalog, StoreError> read_catalog(
    corvane_sqlite::Database& db);

// The load request on the profile's connection: the catalog, or Failed after logging why.
corvane_core::permissions::page::PagePermissionCatalogLoad serve_load(
    corvane_sqlite::Database& db, const corvane_core::ids::ProfileId& profile);

// Applies the patch against `expected_revision`, the catalog revision its caller saw, in one transaction.
// Stale, Conflict, Invalid, Exhausted and a patch that changes nothing write nothing; a store failure is
// logged and answered Failed; a failed COMMIT is logged and answered Uncertain.
corvane_core::permissions::page::PagePermissionMutationOutcome mutate_catalog(
    corvane_sqlite::Database& db, const corvane_core::ids::ProfileId& profile,
    std::uint64_t expected_revision, const corvane_core::permissions::page::PagePermissionPatch& patch);

// The log lines of the requests, with the profile and the error as fields.
void log_load_failure(const corvane_core::ids::ProfileId& profile, const StoreError& error);
void log_mutation_failure(const corvane_core::ids::ProfileId& profile, const StoreError& error);

}  // namespace corvane_store::hub::page_permissions
