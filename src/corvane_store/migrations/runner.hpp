#pragma once
// The schema migration runner. Every database of the store keeps its schema version in SQLite's
// user_version; the runner brings a database from that version to its family's newest one step at a time,
// one transaction per step, and refuses a database whose stored schema is not exactly the one its claimed
// version produces, or whose version it does not know. A refused database is left as it was.
//
//   auto meta = TRY(corvane_sqlite::Database::open(folder / "meta.sqlite", options));
//   TRY(migrations::apply_migrations(meta, migrations::meta_family()));

#include <cstdint>
#include <string>

#include "corvane_base/error.hpp"
#include "corvane_sqlite/database.hpp"
#include "corvane_store/error.hpp"
#include "corvane_store/migrations/families.hpp"
#include "corvane_store/migrations/migration.hpp"
#include "corvane_store/migrations/schema_snapshot.hpp"

namespace corvane_store::migrations {

// The keys of the reference cache: the two families, and the profile schema an earlier release left at 14.
inline constexpr int kMetaFamilyCode = 1;
inline constexpr int kProfileFamilyCode = 2;
inline constexpr int kLegacyProfileFamilyCode = 3;

// Validates the stored version, then applies every pending step of the family. The connection must be
// writable. A step that fails rolls back and the database keeps the version it had.
corvane_base::Result<void, StoreError> apply_migrations(corvane_sqlite::Database& database,
                                                        MigrationFamily family);

// The stored version once it is known to be one the family shipped and the stored schema is the one that
// version produces. Writes nothing, so it also runs on a read-only connection.
corvane_base::Result<std::int64_t, StoreError> validated_version(corvane_sqlite::Database& database,
                                                                 MigrationFamily family);

// The snapshot the family's steps up to `version` produce in a fresh database (version 0: no objects);
// built once per process and kept.
corvane_base::Result<SchemaSnapshot, StoreError> reference_schema(MigrationFamily family,
                                                                  std::int64_t version);

// Whether the live schema is the reference for `version`.
corvane_base::Result<void, StoreError> verify_schema(corvane_sqlite::Database& database,
                                                     MigrationFamily family, std::int64_t version);

// Runs one step as the runner does: BEGIN DEFERRED, the step, user_version set to the step's version,
// COMMIT. A failure rolls the step back.
corvane_base::Result<void, StoreError> run_step(corvane_sqlite::Database& database, const Migration& step);

// "PRAGMA user_version" of the connection.
corvane_base::Result<std::int64_t, StoreError> stored_version(corvane_sqlite::Database& database);

}  // namespace corvane_store::migrations
