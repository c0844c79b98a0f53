#pragma once
// A profile's user scripts in its database: the one-row `userscript_catalog` holding the catalog revision
// and one `userscripts` row per script with its own revision. Loading counts and sums before it reads, reads
// over-long values as NULL and refuses rather than repairs anything that breaks a rule; a mutation is a
// compare-and-swap on the catalog revision the caller saw and on the stored revision of the row it writes.
//
//   auto catalog = TRY(read_catalog(profile_db));   // BEGIN, load, COMMIT
//   auto outcome = mutate_catalog(profile_db, profile, catalog.revision(), mutation);

#include <cstdint>
#include <string_view>

#include "corvane_base/error.hpp"
#include "corvane_core/ids.hpp"
#include "corvane_core/userscripts/catalog.hpp"
#include "corvane_core/userscripts/store_outcomes.hpp"
#include "corvane_sqlite/database.hpp"
#include "corvane_store/error.hpp"

namespace corvane_store::hub::userscripts {

inline constexpr std::size_t kMaxStoredSourceBytes = 2'097'152;
// Revisions live in signed 64-bit columns.
inline constexpr std::uint64_t kMaxRevision = 9'223'372'036'854'775'807ULL;

// The stored catalog, checked row by row; run inside the caller's transaction so that the counts and the
// rows agree. Every refusal is a store message ("userscript id is not canonical" ...).
corvane_base::Result<corvane_core::userscripts::UserscriptCatalog, StoreError> load_catalog(
    corvane_sqlite::Database& db);

// load_catalog in a transaction of its own.
corvane_base::Result<corvane_core::userscripts::UserscriptCatalog, StoreError> read_catalog(
    corvane_sqlite::Database& db);

// The load request on the profile's connection: the catalog, or Failed after logging why.
corvane_core::userscripts::UserscriptCatalogLoad serve_load(corvane_sqlite::Database& db,
                                                            const corvane_core::ids::ProfileId& profile);

// Applies one mutation against `expected_revision`, the catalog revision its caller saw, in one transaction.
// Stale, Rejected and Exhausted write nothing; a store failure is logged and answered Failed; a failed COMMIT
// is logged and answered Uncertain.
corvane_core::userscripts::UserscriptMutationOutcome mutate_catalog(
    corvane_sqlite::Database& db, const corvane_core::ids::ProfileId& profile,
    std::uint64_t expected_revision, const corvane_core::userscripts::UserscriptCatalogMutation& mutation);

// The log lines of the requests, with the profile and the error as fields.
void log_load_failure(const corvane_core::ids::ProfileId& profile, const StoreError& error);
void log_mutation_failure(const corvane_core::ids::ProfileId& profile, const StoreError& error);

}  // namespace corvane_store::hub::userscripts
