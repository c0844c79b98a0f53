#pragma once
// Helpers the schema tests share (the migration families, the work tables and their conversion): real
// database files opened as the store opens them for writing, a family's steps run on them one transaction
// each as the runner applies them (so that a test can stop at any version, put rows in place and carry on),
// small readers of single values, the messages of refused writes, and the bytes of a file to prove that a
// refused database was left as it was.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "corvane_base/error.hpp"
#include "corvane_sqlite/database.hpp"
#include "corvane_store/error.hpp"
#include "corvane_store/hub/hub.hpp"
#include "corvane_store/migrations/families.hpp"
#include "corvane_store/migrations/migration.hpp"
#include "corvane_store/migrations/runner.hpp"

namespace corvane_store::schema_test_support {

// A profile identifier of 26 characters, as the registry keeps them.
inline constexpr std::string_view kProfileA = "01ARZ3NDEKTSV4RRFFQ69G5FAV";
inline constexpr std::string_view kProfileB = "01BX5ZZKBKACTAV9WEVGEMMVRZ";

// The store's writable connection to a meta database file, with the hub's PRAGMAs.
inline corvane_sqlite::Database open_meta_file(const std::filesystem::path& file) {
  auto database = hub::open_writable(file, false);
  if (!database) std::abort();
  return std::move(*database);
}

// The store's writable connection to a profile database file, with the hub's PRAGMAs.
inline corvane_sqlite::Database open_profile_file(const std::filesystem::path& file) {
  auto database = hub::open_writable(file, true);
  if (!database) std::abort();
  return std::move(*database);
}

// Runs the family's steps with versions from `first` to `last`, each in its own transaction with its
// user_version, as the runner does; stops at the first failure.
inline corvane_base::Result<void, StoreError> run_steps(corvane_sqlite::Database& database,
                                                        migrations::MigrationFamily family,
                                                        std::int64_t first, std::int64_t last) {
  for (const migrations::Migration& step : family) {
    if (step.version < first || step.version > last) continue;
    TRY(migrations::run_step(database, step));
  }
  return {};
}

// As run_steps on the profile family.
inline corvane_base::Result<void, StoreError> run_profile_steps(corvane_sqlite::Database& database,
                                                                std::int64_t first, std::int64_t last) {
  return run_steps(database, migrations::profile_family(), first, last);
}

// As run_profile_steps, but aborts the test program on a failure, since every later check would be
// meaningless.
inline void apply_profile_steps(corvane_sqlite::Database& database, std::int64_t first, std::int64_t last) {
  if (!run_profile_steps(database, first, last)) std::abort();
}

// Runs the family's steps after the stored version up to `version`; aborts the test program on a failure.
inline void build_to(corvane_sqlite::Database& database, migrations::MigrationFamily family,
                     std::int64_t version) {
  const auto from = migrations::stored_version(database);
  if (!from || !run_steps(database, family, *from + 1, version)) std::abort();
}

// The first column of a query's first row; aborts the test program when there is no row.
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

// The first column of a query's first row, or none when it gives no row or NULL.
inline std::optional<std::int64_t> query_optional_int(corvane_sqlite::Database& database,
                                                      std::string_view sql) {
  auto statement = database.prepare(sql);
  if (!statement) std::abort();
  auto row = statement->step();
  if (!row) std::abort();
  if (!*row || statement->column_is_null(0)) return std::nullopt;
  return statement->column_int(0);
}

inline std::optional<std::string> query_optional_text(corvane_sqlite::Database& database,
                                                      std::string_view sql) {
  auto statement = database.prepare(sql);
  if (!statement) std::abort();
  auto row = statement->step();
  if (!row) std::abort();
  if (!*row || statement->column_is_null(0)) return std::nullopt;
  return std::string(statement->column_text(0));
}

// Runs a batch and answers "" on success, else SQLite's message (a constraint's name, a trigger's RAISE
// text), so that a table of cases can name the expected refusal.
inline std::string failure_of(corvane_sqlite::Database& database, std::string_view sql) {
  auto outcome = database.exec(sql);
  return outcome ? std::string() : outcome.error().message;
}

// As failure_of, but answers "(success)" on success.
inline std::string exec_text(corvane_sqlite::Database& database, std::string_view sql) {
  auto outcome = database.exec(sql);
  return outcome ? std::string("(success)") : outcome.error().message;
}

// The text of a failure: the store's own message, or SQLite's message for a failure passed through.
template <class T>
std::string failure_text(const corvane_base::Result<T, StoreError>& result) {
  if (result) return "(success)";
  if (const std::string* own = result.error().own_message()) return *own;
  if (const corvane_sqlite::Error* sqlite = result.error().sqlite()) return sqlite->message;
  return "(no message)";
}

inline std::string file_bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string bytes(static_cast<std::size_t>(std::filesystem::file_size(file)), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

// An SQL blob literal of `size` bytes, each `fill`, with the first bytes replaced by `head`.
inline std::string blob_literal(std::size_t size, unsigned char fill = 0, std::string_view head = {}) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string literal = "x'";
  for (std::size_t i = 0; i < size; ++i) {
    const auto byte = i < head.size() ? static_cast<unsigned char>(head[i]) : fill;
    literal += kDigits[byte >> 4];
    literal += kDigits[byte & 0x0F];
  }
  return literal + "'";
}

// The bytes the work tables' payload counter holds.
inline std::int64_t payload_bytes(corvane_sqlite::Database& database) {
  return query_int(database, "SELECT bytes FROM work_payload_usage WHERE id = 1");
}

// A 26-character identifier text for a number (the tables check only the length).
inline std::string test_id(char kind, std::int64_t number) {
  std::string digits = std::to_string(number);
  return std::string(1, kind) + std::string(25 - digits.size(), '0') + digits;
}

}  // namespace corvane_store::schema_test_support
