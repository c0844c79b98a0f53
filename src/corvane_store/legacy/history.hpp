#pragma once
// The reader of the browsing history that older versions of the browser kept in "default.sqlite". The
// store's one-time legacy import runs it on the old database's connection and inserts what it returns into
// the new profile's history. It only reads.
//
//   auto old = corvane_sqlite::Database::open(dir / "default.sqlite", {.read_only = true});
//   std::vector<LegacyVisit> visits = read_legacy_history(*old);  // oldest first

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "corvane_sqlite/database.hpp"

namespace corvane_store::legacy {

// Rows taken at most, and the most URL and title text kept in all; a longer history comes in as its newest
// part.
inline constexpr std::size_t kMaxLegacyVisits = 50'000;
inline constexpr std::size_t kMaxLegacyHistoryBytes = 64 * 1024 * 1024;
// Rows with a longer URL or title (in bytes) are not selected at all.
inline constexpr std::size_t kMaxLegacyUrlBytes = 8192;
inline constexpr std::size_t kMaxLegacyTitleBytes = 4096;

struct LegacyVisit {
  std::string url;
  std::string title;  // already sanitised: no control or bidi characters, at most 512 characters, never empty
  std::int64_t visited_at = 0;

  bool operator==(const LegacyVisit&) const = default;
};

// The newest visits of the old `history` table (columns id, url, title, visited_at) whose URL a tab may
// load, oldest first; visits at the same time keep the order of their ids. Never fails: a database without
// the table, or whose query cannot be prepared, gives no visits, and a row that cannot be read is skipped.
std::vector<LegacyVisit> read_legacy_history(corvane_sqlite::Database& old_database);

}  // namespace corvane_store::legacy
