#include "corvane_store/hub/history/queries.hpp"

#include <algorithm>
#include <limits>
#include <set>

#include "corvane_base/text.hpp"
#include "corvane_core/item.hpp"
#include "corvane_core/navigation.hpp"
#include "corvane_sqlite/transaction.hpp"
#include "corvane_store/hub/history/visits.hpp"
#include "corvane_store/text_filters.hpp"

namespace corvane_store::hub::history {

namespace {

using corvane_core::history::HistoryEntry;
using corvane_core::history::HistoryPageError;
using corvane_core::history::HistorySuggestion;

// Newest matching visits first (the index hands out rowids in either order, so the window costs no sort),
// grouped by address; the title is the one of the row holding the group's newest time.
constexpr std::string_view kMatchesSql =
    "WITH hits AS (SELECT h.url AS url, h.title AS title, h.visited_at AS visited_at "
    "FROM history_fts JOIN history h ON h.id = history_fts.rowid "
    "WHERE history_fts MATCH ?1 AND length(CAST(h.url AS BLOB)) <= ?3 "
    "AND length(CAST(h.title AS BLOB)) <= ?4 ORDER BY history_fts.rowid DESC LIMIT ?5) "
    "SELECT url, title, MAX(visited_at) AS last, COUNT(*) AS visits FROM hits GROUP BY url "
    "ORDER BY visits * (CASE WHEN last >= ?6 - 86400 THEN 100 WHEN last >= ?6 - 604800 THEN 70 "
    "WHEN last >= ?6 - 2592000 THEN 50 WHEN last >= ?6 - 7776000 THEN 30 ELSE 10 END) DESC, "
    "last DESC, url LIMIT ?2";

constexpr std::string_view kPageSql =
    "SELECT id, url, title, visited_at FROM history WHERE id < ?1 AND visited_at >= ?6 "
    "AND length(CAST(url AS BLOB)) <= ?2 AND length(CAST(title AS BLOB)) <= ?3 ORDER BY id DESC LIMIT ?5";

constexpr std::string_view kPageMatchSql =
    "SELECT h.id, h.url, h.title, h.visited_at FROM history_fts JOIN history h ON h.id = history_fts.rowid "
    "WHERE history_fts MATCH ?4 AND history_fts.rowid < ?1 AND h.visited_at >= ?6 "
    "AND length(CAST(h.url AS BLOB)) <= ?2 AND length(CAST(h.title AS BLOB)) <= ?3 "
    "ORDER BY history_fts.rowid DESC LIMIT ?5";

// The largest code point, so that key + it bounds every key starting with key.
constexpr std::string_view kQueriesKeyCeiling = "\xF4\x8F\xBF\xBF";

}  // namespace

corvane_base::Result<std::vector<HistoryMatch>, StoreError> history_matches(
    corvane_sqlite::Database& database, std::string_view query, std::size_t limit, std::int64_t now) {
  std::vector<HistoryMatch> matches;
  if (limit == 0) return matches;
  const auto expression = text_filters::history_search_query(query);
  if (!expression) return matches;
  auto statement = TRY(database.cached(kMatchesSql));
  TRY(statement->bind_text(1, *expression));
  TRY(statement->bind_int(
      2, static_cast<std::int64_t>(std::min(limit, corvane_core::history::kMaxSuggestions))));
  TRY(statement->bind_int(3, kMaxReadUrlBytes));
  TRY(statement->bind_int(4, kMaxReadTitleBytes));
  TRY(statement->bind_int(5, kSuggestionWindow));
  TRY(statement->bind_int(6, now));
  while (TRY(statement->step())) {
    const auto url = statement->column_text(0);
    if (!corvane_core::navigation::is_allowed_str(url)) continue;
    matches.push_back(HistoryMatch{std::string(url),
                                   corvane_core::item::sanitize_page_title(statement->column_text(1)),
                                   statement->column_int(2)});
  }
  return matches;
}

corvane_base::Result<std::vector<HistorySuggestion>, StoreError> past_searches(
    corvane_sqlite::Database& database, std::string_view query) {
  std::vector<HistorySuggestion> searches;
  if (query.empty() || query.size() > corvane_core::history::kMaxSearchQueryBytes) return searches;
  const std::string floor = corvane_base::text::to_lower_full(query);
  const std::string ceiling = floor + std::string(kQueriesKeyCeiling);
  auto statement = TRY(database.cached(
      "SELECT url, query, last_used FROM search_queries WHERE query_key >= ?1 AND query_key < ?2 "
      "ORDER BY use_count DESC, last_used DESC LIMIT ?3"));
  TRY(statement->bind_text(1, floor));
  TRY(statement->bind_text(2, ceiling));
  TRY(statement->bind_int(3, kMaxPastSearches));
  while (TRY(statement->step())) {
    searches.push_back(HistorySuggestion{std::string(statement->column_text(0)),
                                         std::string(statement->column_text(1)), statement->column_int(2)});
  }
  return searches;
}

std::vector<HistorySuggestion> search_history(corvane_sqlite::Database& database, std::string_view query,
                                              std::size_t limit, std::int64_t now) {
  std::vector<HistorySuggestion> suggestions =
      past_searches(database, query).value_or(std::vector<HistorySuggestion>{});
  for (auto& match : history_matches(database, query, limit, now).value_or(std::vector<HistoryMatch>{})) {
    suggestions.push_back(HistorySuggestion{std::move(match.url), std::move(match.title), match.last});
  }
  std::set<std::string, std::less<>> seen;
  std::erase_if(suggestions, [&](const HistorySuggestion& s) { return !seen.insert(s.url).second; });
  if (suggestions.size() > limit) suggestions.resize(limit);
  return suggestions;
}

corvane_base::Result<void, StoreError> record_search(corvane_sqlite::Database& database,
                                                     std::string_view query, std::string_view url,
                                                     std::int64_t now) {
  const auto trimmed = corvane_base::text::trim_white_space(query);
  if (trimmed.empty() || query.size() > corvane_core::history::kMaxSearchQueryBytes ||
      !corvane_core::navigation::is_allowed_str(url)) {
    return {};
  }
  auto transaction = TRY(corvane_sqlite::Transaction::begin(database));
  {
    auto upsert = TRY(database.cached(
        "INSERT INTO search_queries(query_key, query, url, last_used, use_count) VALUES (?1, ?2, ?3, ?4, 1) "
        "ON CONFLICT(query_key) DO UPDATE SET query = excluded.query, url = excluded.url, "
        "last_used = excluded.last_used, use_count = min(use_count + 1, ?5)"));
    TRY(upsert->bind_text(1, corvane_base::text::to_lower_full(trimmed)));
    TRY(upsert->bind_text(2, trimmed));
    TRY(upsert->bind_text(3, url));
    TRY(upsert->bind_int(4, now));
    TRY(upsert->bind_int(5, kMaxSearchUses));
    TRY(upsert->run());
  }
  {
    auto trim = TRY(
        database.cached("DELETE FROM search_queries WHERE query_key IN (SELECT query_key FROM search_queries "
                        "ORDER BY last_used DESC, query_key LIMIT -1 OFFSET ?1)"));
    TRY(trim->bind_int(1, kMaxSearchQueries));
    TRY(trim->run());
  }
  TRY(transaction.commit());
  return {};
}

corvane_base::Result<std::vector<HistoryEntry>, HistoryPageError> history_page(
    corvane_sqlite::Database& database, std::string_view query, std::optional<std::int64_t> since,
    std::optional<std::int64_t> before, std::size_t limit) {
  if (query.size() > corvane_core::history::kMaxHistoryQueryBytes || limit == 0) {
    return std::unexpected(HistoryPageError::Invalid);
  }
  limit = std::min(limit, corvane_core::history::kMaxPageEntries);
  std::int64_t cursor = before.value_or(std::numeric_limits<std::int64_t>::max());
  const std::int64_t lower = since.value_or(std::numeric_limits<std::int64_t>::min());
  std::vector<HistoryEntry> entries;
  const auto trimmed = corvane_base::text::trim_white_space(query);
  std::optional<std::string> expression;
  if (!trimmed.empty()) {
    expression = text_filters::history_search_query(trimmed);
    if (!expression) return entries;
  }
  auto failed = [](const auto&) { return std::unexpected(HistoryPageError::Database); };
  while (true) {
    auto statement = database.cached(expression ? kPageMatchSql : kPageSql);
    if (!statement) return failed(statement.error());
    bool bound = (*statement)->bind_int(1, cursor) && (*statement)->bind_int(2, kMaxReadUrlBytes) &&
                 (*statement)->bind_int(3, kMaxReadTitleBytes) &&
                 (*statement)->bind_int(5, static_cast<std::int64_t>(limit)) &&
                 (*statement)->bind_int(6, lower);
    if (bound && expression) bound = bool((*statement)->bind_text(4, *expression));
    if (!bound) return std::unexpected(HistoryPageError::Database);
    std::size_t rows = 0;
    while (true) {
      auto row = (*statement)->step();
      if (!row) return failed(row.error());
      if (!*row) break;
      ++rows;
      cursor = (*statement)->column_int(0);
      const auto url = (*statement)->column_text(1);
      if (!corvane_core::navigation::is_allowed_str(url)) continue;
      entries.push_back(HistoryEntry{cursor, std::string(url),
                                     corvane_core::item::sanitize_page_title((*statement)->column_text(2)),
                                     (*statement)->column_int(3)});
      if (entries.size() == limit) return entries;
    }
    // Fewer rows than asked for: the history is exhausted. Otherwise the rows the address filter dropped
    // are made up from where the cursor stopped.
    if (rows < limit) return entries;
  }
}

}  // namespace corvane_store::hub::history
