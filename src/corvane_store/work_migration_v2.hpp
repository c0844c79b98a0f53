#pragma once
// The conversion of a profile's stored works from the first form of the work tables (work schema version 1)
// to the current one (version 2): profile step 26.
//
// It first proves every stored work complete and consistent (the payload counter, each work's questions,
// plans with their nodes, and events); only then does it drop the first form, create the current one and
// write the converted rows. A work that fails any check fails the step with `invalid_work_record()`, and the
// runner's rollback leaves the database at version 25, so every later open tries again and fails the same
// way until the data are repaired. Converted records whose author the first form did not keep are marked
// 'legacy_unknown'; questions of the first form are kept as superseded history.

#include <string_view>

#include "corvane_base/error.hpp"
#include "corvane_sqlite/database.hpp"
#include "corvane_store/error.hpp"

namespace corvane_store::work_migration_v2 {

// The message of the refusal of stored works that cannot be converted. The refusal is the store's own
// message, never one of SQLite's failures, which pass through unchanged.
inline constexpr std::string_view kInvalidWorkRecord = "invalid stored Work record";

StoreError invalid_work_record();

// Profile step 26, run inside the runner's transaction on a database at version 25.
corvane_base::Result<void, StoreError> migrate_profile_26(corvane_sqlite::Database& database);

}  // namespace corvane_store::work_migration_v2
