#pragma once
// The reads of a profile's history that the address field and the history view make, and the searches the
// address field keeps (`search_queries`, the newest 1,024). A typed text reaches the full-text index only as
// quoted FTS5 prefix terms (text_filters::history_search_query), so no character of it acts as query syntax;
// every value is bound.
//
// No read returns an address over 8,192 bytes, a title over 2,048 bytes or an address the navigation rules
// refuse; every title returned is sanitized.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane_base/error.hpp"
#include "corvane_core/history.hpp"
#include "corvane_sqlite/database.hpp"
#include "corvane_store/error.hpp"

namespace corvane_store::hub::history {

// Searches kept, and the most uses counted for one.
inline constexpr std::int64_t kMaxSearchQueries = 1024;
inline constexpr std::int64_t kMaxSearchUses = 1'000'000;
// Past searches offered before the history matches.
inline constexpr std::int64_t kMaxPastSearches = 3;
// The newest matching visits a suggestion read looks at.
inline constexpr std::int64_t kSuggestionWindow = 4096;

// A page matching the typed text, with its newest visit's title and time.
struct HistoryMatch {
  std::string url;
  std::string title;
  std::int64_t last = 0;
  friend bool operator==(const HistoryMatch&, const HistoryMatch&) = default;
};

// The pages whose address or title holds every typed word as a prefix, among the newest 4,096 matching
// visits: most visited first, weighted by how recent the newest visit is (`now` in Unix seconds), then the
// newest, then by address; at most min(limit, 100). Nothing for a query over 4,096 bytes, a limit of 0 or a
// query with no usable word.
corvane_base::Result<std::vector<HistoryMatch>, StoreError> history_matches(
    corvane_sqlite::Database& database, std::string_view query, std::size_t limit, std::int64_t now);

// At most 3 past searches whose lower-cased key starts with the lower-cased query (1 to 512 bytes), most
// used first, then most recently used.
corvane_base::Result<std::vector<corvane_core::history::HistorySuggestion>, StoreError> past_searches(
    corvane_sqlite::Database& database, std::string_view query);

// The address field's suggestions: past searches, then history matches, each address once, at most `limit`.
// Any failure of either part gives that part nothing.
std::vector<corvane_core::history::HistorySuggestion> search_history(corvane_sqlite::Database& database,
                                                                     std::string_view query,
                                                                     std::size_t limit, std::int64_t now);

// Keeps a search typed into the address field (`now` in Unix seconds), counting its uses, and trims the
// table to the newest 1,024. Does nothing for a blank query, a query over 512 bytes or an address the
// navigation rules refuse.
corvane_base::Result<void, StoreError> record_search(corvane_sqlite::Database& database,
                                                     std::string_view query, std::string_view url,
                                                     std::int64_t now);

// A page of the history view, newest first: visits with an id below `before` (all when none) and a visit
// time at or after `since`, matching the query's words when it is not blank; at most min(limit, 200).
// Invalid for a query over 4,096 bytes or a limit of 0, Database for a failure of the database. Visits
// whose address is no longer allowed are skipped without shortening the page.
corvane_base::Result<std::vector<corvane_core::history::HistoryEntry>,
                     corvane_core::history::HistoryPageError>
history_page(corvane_sqlite::Database& database, std::string_view query, std::optional<std::int64_t> since,
             std::optional<std::int64_t> before, std::size_t limit);

}  // namespace corvane_store::hub::history
