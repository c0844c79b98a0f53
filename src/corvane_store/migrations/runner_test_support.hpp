#pragma once
// Helpers the migration tests share: real database files opened as the store opens them, and the bytes of
// a file to prove that a refused database was left as it was.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>

#include "corvane_sqlite/database.hpp"
#include "corvane_store/error.hpp"
#include "corvane_store/migrations/migration.hpp"
#include "corvane_store/migrations/runner.hpp"

namespace corvane_store::migrations::runner_test_support {

// A profile identifier of 26 characters, as the registry keeps them.
inline constexpr std::string_view kProfileA = "01ARZ3NDEKTSV4RRFFQ69G5FAV";
inline constexpr std::string_view kProfileB = "01BX5ZZKBKACTAV9WEVGEMMVRZ";

// A writable connection with foreign keys enforced, like the store's own. Syncing is off: the tests prove
// what the schema and the runner do, not durability, and a sync per step would only make them slow.
inline corvane_sqlite::Database open_store_file(const std::filesystem::path& file) {
  auto database = corvane_sqlite::Database::open(file, corvane_sqlite::OpenOptions{});
  if (!database) std::abort();
  if (!database->exec("PRAGMA foreign_keys=ON; PRAGMA trusted_schema=OFF; PRAGMA synchronous=OFF;"))
    std::abort();
  return std::move(*database);
}

// Runs the family's steps after the stored version up to `version`, each as the runner does.
inline void build_to(corvane_sqlite::Database& database, MigrationFamily family, std::int64_t version) {
  const auto from = stored_version(database);
  if (!from) std::abort();
  for (const Migration& step : family)
    if (step.version > *from && step.version <= version && !run_step(database, step)) std::abort();
}

inline std::string file_bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string bytes(static_cast<std::size_t>(std::filesystem::file_size(file)), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

// The text of a failure: the store's own message, or SQLite's message for a failure passed through.
template <class T>
std::string failure_text(const corvane_base::Result<T, StoreError>& result) {
  if (result) return "(success)";
  if (const std::string* own = result.error().own_message()) return *own;
  if (const corvane_sqlite::Error* sqlite = result.error().sqlite()) return sqlite->message;
  return "(no message)";
}

// The first integer of a query's first row.
inline std::int64_t query_int(corvane_sqlite::Database& database, std::string_view sql) {
  auto statement = database.prepare(sql);
  if (!statement) std::abort();
  auto row = statement->step();
  if (!row || !*row) std::abort();
  return statement->column_int(0);
}

// The outcome of a batch: "(success)" or SQLite's message (a trigger's RAISE text, a constraint's name).
inline std::string exec_text(corvane_sqlite::Database& database, std::string_view sql) {
  auto done = database.exec(sql);
  return done ? "(success)" : done.error().message;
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

}  // namespace corvane_store::migrations::runner_test_support
