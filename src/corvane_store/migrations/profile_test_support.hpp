#pragma once
// For the profile steps' tests: a profile database file opened as the store opens it for writing, and the
// family's steps run on it one transaction each, the way the runner applies them, so that a test can stop
// at any version, put rows in place and carry on.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "corvane_base/error.hpp"
#include "corvane_sqlite/database.hpp"
#include "corvane_sqlite/transaction.hpp"
#include "corvane_store/error.hpp"
#include "corvane_store/migrations/families.hpp"

namespace corvane_store::migrations::profile_test_support {

// The store's writable connection: foreign keys on and the schema untrusted, as at run time.
inline corvane_sqlite::Database open_profile_file(const std::filesystem::path& file) {
  auto database = corvane_sqlite::Database::open(file, {.no_mutex = true});
  if (!database) std::abort();
  if (!database->exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA secure_delete=ON;"
                      " PRAGMA foreign_keys=ON; PRAGMA trusted_schema=OFF; PRAGMA cell_size_check=ON;"
                      " PRAGMA temp_store=MEMORY; PRAGMA synchronous=NORMAL;")) {
    std::abort();
  }
  return std::move(*database);
}

// Runs the steps with versions from `first` to `last`, each in its own transaction with its user_version.
inline corvane_base::Result<void, StoreError> run_profile_steps(corvane_sqlite::Database& database,
                                                                std::int64_t first, std::int64_t last) {
  for (const Migration& step : profile_family()) {
    if (step.version < first || step.version > last) continue;
    auto transaction = TRY(corvane_sqlite::Transaction::begin(database));
    TRY(step.apply(database));
    TRY(database.exec("PRAGMA user_version=" + std::to_string(step.version)));
    TRY(transaction.commit());
  }
  return {};
}

// The first column of the first row of a query, or none when it gives no row or NULL.
inline std::optional<std::int64_t> profile_query_int(corvane_sqlite::Database& database,
                                                     std::string_view sql) {
  auto statement = database.prepare(sql);
  if (!statement) std::abort();
  auto row = statement->step();
  if (!row) std::abort();
  if (!*row || statement->column_is_null(0)) return std::nullopt;
  return statement->column_int(0);
}

inline std::optional<std::string> profile_query_text(corvane_sqlite::Database& database,
                                                     std::string_view sql) {
  auto statement = database.prepare(sql);
  if (!statement) std::abort();
  auto row = statement->step();
  if (!row) std::abort();
  if (!*row || statement->column_is_null(0)) return std::nullopt;
  return std::string(statement->column_text(0));
}

// The message of a failed write: SQLite's message for a constraint or a trigger's abort.
inline std::string profile_failure_of(corvane_sqlite::Database& database, std::string_view sql) {
  auto result = database.exec(sql);
  if (result) return "";
  return result.error().message;
}

}  // namespace corvane_store::migrations::profile_test_support
