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

// A writable connection with foreign keys enforced, like the store's own. Syncing is off: the tests prove
// what the schema and the runner do, not durability, and a sync per step would only make them slow.
inline corvane_sqlite::Database open_store_file(const std::filesystem::path& file) {
  auto database = corvane_sqlite::Database::open(file, corvane_sqlite::OpenOptions{});
  if (!database) std::abort();
  if (!database->exec("PRAGMA foreign_keys=ON; PRAGMA trusted_schema=OFF; PRAGMA synchronous=OFF;"))
    std::abort();
  return std::move(*database);
}

// Runs the family's steps up to `version`, each as the runner does.
inline void build_to(corvane_sqlite::Database& database, MigrationFamily family, std::int64_t version) {
  for (const Migration& step : family)
    if (step.version <= version && !run_step(database, step)) std::abort();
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

}  // namespace corvane_store::migrations::runner_test_support
