#pragma once
// The profile database's extension install tables, retired: from version 9 to 22 a profile kept its
// extension installs, their grants, an extension policy with site denials and the history of upstream
// publishers; version 23 drops them all. The steps stay because a file stored at any of those versions
// passes through them, and each step is checked against the schema the same steps give a fresh database.

#include "corvane_base/error.hpp"
#include "corvane_sqlite/database.hpp"
#include "corvane_store/error.hpp"

namespace corvane_store::migrations {

// extension_install_catalog with its row, extension_installs (first form).
corvane_base::Result<void, StoreError> profile_step_9(corvane_sqlite::Database& database);
// extension_grants and their API and host permissions (first forms).
corvane_base::Result<void, StoreError> profile_step_10(corvane_sqlite::Database& database);
// The catalog's install-id high-water mark, set to the greatest install id present.
corvane_base::Result<void, StoreError> profile_step_11(corvane_sqlite::Database& database);
// Raises the high-water mark past every install, discards all installs and grants and re-creates their
// four tables in the form with a payload kind.
corvane_base::Result<void, StoreError> profile_step_12(corvane_sqlite::Database& database);
// extension_profile_policy with its row, extension_profile_site_denials and its capacity trigger.
corvane_base::Result<void, StoreError> profile_step_13(corvane_sqlite::Database& database);
// Creates the upstream-history and install-provenance tables unless extension_upstream_history already
// exists: an earlier release created the same two tables at its version 14, and such a file, once
// repaired, reaches this step with them in place.
corvane_base::Result<void, StoreError> migrate_profile_22(corvane_sqlite::Database& database);
// The batch that migrate_profile_22 runs when the tables are absent, run unconditionally: with steps 1 to
// 13 before it, it gives the schema of that earlier release's version 14, which the runner recognises.
corvane_base::Result<void, StoreError> create_extension_upstream_history(corvane_sqlite::Database& database);
// Drops every extension table, with their triggers and indexes.
corvane_base::Result<void, StoreError> profile_step_23(corvane_sqlite::Database& database);

}  // namespace corvane_store::migrations
