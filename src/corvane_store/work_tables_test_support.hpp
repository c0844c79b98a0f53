#pragma once
// Helpers for the tests of the work tables and their conversion: a profile database file opened as the
// store opens it (foreign keys enforced, untrusted schema), brought to a version by the work steps, each in
// a transaction of its own as the runner applies them, and small readers of single values.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "corvane_base/error.hpp"
#include "corvane_sqlite/database.hpp"
#include "corvane_sqlite/transaction.hpp"
#include "corvane_store/error.hpp"
#include "corvane_store/migrations/migration.hpp"
#include "corvane_store/migrations/profile_work.hpp"
#include "corvane_store/work_migration_v2.hpp"

namespace corvane_store::work_tables_test_support {

// The store's writable connection settings.
inline constexpr std::string_view kStoreConnectionSql =
    "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA secure_delete=ON; PRAGMA foreign_keys=ON;"
    " PRAGMA trusted_schema=OFF; PRAGMA cell_size_check=ON; PRAGMA temp_store=MEMORY;"
    " PRAGMA journal_size_limit=4194304; PRAGMA wal_autocheckpoint=1000; PRAGMA busy_timeout=5000;"
    " PRAGMA synchronous=NORMAL;";

inline corvane_sqlite::Database open_store_connection(const std::filesystem::path& file) {
  auto database = corvane_sqlite::Database::open(file, corvane_sqlite::OpenOptions{});
  if (!database || !database->exec(kStoreConnectionSql)) std::abort();
  return std::move(*database);
}

// The work steps in version order. Step 31 belongs to other tables and is not needed by these.
inline constexpr migrations::Migration kWorkSteps[] = {
    {migrations::profile_step_25, 25}, {work_migration_v2::migrate_profile_26, 26},
    {migrations::profile_step_27, 27}, {migrations::profile_step_28, 28},
    {migrations::profile_step_29, 29}, {migrations::profile_step_30, 30},
    {migrations::profile_step_32, 32},
};

// Runs one step in its own transaction and records its version, as the runner does.
inline corvane_base::Result<void, StoreError> apply_step(corvane_sqlite::Database& database,
                                                         const migrations::Migration& step) {
  auto transaction =
      TRY(corvane_sqlite::Transaction::begin(database, corvane_sqlite::TransactionKind::Immediate));
  TRY(step.apply(database));
  TRY(database.exec("PRAGMA user_version = " + std::to_string(step.version)));
  TRY(transaction.commit());
  return {};
}

// Applies the work steps from `from` to `through`, inclusive; aborts the test program on a failure, since
// every later check would be meaningless.
inline void apply_work_steps(corvane_sqlite::Database& database, std::int64_t from, std::int64_t through) {
  for (const migrations::Migration& step : kWorkSteps) {
    if (step.version < from || step.version > through) continue;
    if (!apply_step(database, step)) std::abort();
  }
}

inline std::int64_t query_int(corvane_sqlite::Database& database, std::string_view sql) {
  auto statement = database.prepare(sql);
  if (!statement) std::abort();
  auto row = statement->step();
  if (!row || !*row) std::abort();
  return statement->column_int(0);
}

inline std::string query_text(corvane_sqlite::Database& database, std::string_view sql) {
  auto statement = database.prepare(sql);
  if (!statement) std::abort();
  auto row = statement->step();
  if (!row || !*row) std::abort();
  return std::string(statement->column_text(0));
}

// Runs a batch and answers "" on success, else SQLite's message, so that a table of cases can name the
// expected refusal.
inline std::string run_message(corvane_sqlite::Database& database, std::string_view sql) {
  auto outcome = database.exec(sql);
  return outcome ? std::string() : outcome.error().message;
}

inline std::int64_t payload_bytes(corvane_sqlite::Database& database) {
  return query_int(database, "SELECT bytes FROM work_payload_usage WHERE id = 1");
}

// A 26-character identifier text for a number (the tables check only the length).
inline std::string test_id(char kind, std::int64_t number) {
  std::string digits = std::to_string(number);
  return std::string(1, kind) + std::string(25 - digits.size(), '0') + digits;
}

}  // namespace corvane_store::work_tables_test_support
