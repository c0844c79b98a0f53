#include "corvane_store/hub/history/extension.hpp"

#include <algorithm>
#include <cctype>
#include <limits>
#include <set>

#include "corvane_base/text.hpp"
#include "corvane_core/item.hpp"
#include "corvane_core/navigation.hpp"
#include "corvane_json/record.hpp"
#include "corvane_sqlite/transaction.hpp"
#include "corvane_store/hub/history/removal.hpp"
#include "corvane_store/hub/history/visits.hpp"
#include "corvane_store/text_filters.hpp"

namespace corvane_store::hub::history {

namespace {

using corvane_core::history::ExtensionHistoryItem;
using corvane_core::history::ExtensionHistoryReply;
using corvane_core::history::ExtensionHistoryRequest;
using Call = corvane_core::history::ExtensionHistoryRequest;

// The items of the picked addresses: first visit id, the newest visit's title, latest time and visit count
// over each address's whole history (one scan of the history for all of them), by rank, then newest id.
#define CORVANE_EXTENSION_ITEMS_TAIL                                                                  \
  "g AS (SELECT h.url AS url, MIN(h.id) AS first, MAX(h.id) AS newest, MAX(h.visited_at) AS latest, " \
  "COUNT(*) AS visits FROM history h WHERE h.url IN (SELECT url FROM picked) GROUP BY h.url) "        \
  "SELECT g.first, g.url, t.title, g.latest, g.visits FROM g JOIN picked p ON p.url = g.url "         \
  "JOIN history t ON t.id = g.newest ORDER BY p.rank DESC, g.newest DESC"

constexpr std::string_view kExtensionSearchSql =
    "WITH picked AS (SELECT url, MAX(visited_at) AS rank FROM history WHERE visited_at >= ?1 "
    "AND visited_at < ?2 AND length(CAST(url AS BLOB)) <= ?4 AND ?5 = '' GROUP BY url "
    "ORDER BY rank DESC LIMIT ?3), " CORVANE_EXTENSION_ITEMS_TAIL;

constexpr std::string_view kExtensionSearchMatchSql =
    "WITH picked AS (SELECT url, MAX(visited_at) AS rank FROM history WHERE visited_at >= ?1 "
    "AND visited_at < ?2 AND length(CAST(url AS BLOB)) <= ?4 "
    "AND id IN (SELECT rowid FROM history_fts WHERE history_fts MATCH ?5) GROUP BY url "
    "ORDER BY rank DESC LIMIT ?3), " CORVANE_EXTENSION_ITEMS_TAIL;

constexpr std::string_view kExtensionLookupSql =
    "WITH picked AS (SELECT ?1 AS url, 0 AS rank WHERE length(CAST(?1 AS BLOB)) <= "
    "?2), " CORVANE_EXTENSION_ITEMS_TAIL;

#undef CORVANE_EXTENSION_ITEMS_TAIL

constexpr std::string_view kTopSitesSql =
    "SELECT g.url, t.title FROM (SELECT url, COUNT(*) AS visits, MAX(id) AS newest FROM history "
    "WHERE visited_at >= ?1 AND length(CAST(url AS BLOB)) <= ?3 "
    "AND (substr(url, 1, 8) = 'https://' OR substr(url, 1, 7) = 'http://') GROUP BY url "
    "ORDER BY visits DESC, newest DESC LIMIT ?2) g JOIN history t ON t.id = g.newest "
    "ORDER BY g.visits DESC, g.newest DESC";

std::uint32_t extension_capped(std::uint64_t count) {
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(count, std::numeric_limits<std::uint32_t>::max()));
}

corvane_base::Result<ExtensionHistoryReply, StoreError> extension_items(
    corvane_sqlite::Statement& statement) {
  ExtensionHistoryReply::Items items;
  while (TRY(statement.step())) {
    const auto url = statement.column_text(1);
    if (!corvane_core::navigation::is_allowed_str(url)) continue;
    items.items.push_back(
        ExtensionHistoryItem{statement.column_int(0), std::string(url),
                             corvane_core::item::sanitize_page_title(statement.column_text(2)),
                             statement.column_int(3), static_cast<std::uint64_t>(statement.column_int(4))});
  }
  return ExtensionHistoryReply{std::move(items)};
}

corvane_base::Result<ExtensionHistoryReply, StoreError> extension_search(corvane_sqlite::Database& database,
                                                                         const Call::Search& search) {
  const auto trimmed = corvane_base::text::trim_white_space(search.text);
  std::string expression;
  if (!trimmed.empty()) {
    auto built = text_filters::history_search_query(trimmed);
    if (!built) return ExtensionHistoryReply{ExtensionHistoryReply::Items{}};
    expression = std::move(*built);
  }
  auto statement = TRY(database.cached(expression.empty() ? kExtensionSearchSql : kExtensionSearchMatchSql));
  TRY(statement->bind_int(1, search.start));
  TRY(statement->bind_int(2, search.end));
  TRY(statement->bind_int(3, std::min(search.max_results, kMaxExtensionItems)));
  TRY(statement->bind_int(4, kMaxReadUrlBytes));
  TRY(statement->bind_text(5, expression));
  return extension_items(*statement);
}

corvane_base::Result<ExtensionHistoryReply, StoreError> extension_lookup(corvane_sqlite::Database& database,
                                                                         std::string_view url) {
  auto statement = TRY(database.cached(kExtensionLookupSql));
  TRY(statement->bind_text(1, url));
  TRY(statement->bind_int(2, kMaxReadUrlBytes));
  return extension_items(*statement);
}

corvane_base::Result<ExtensionHistoryReply, StoreError> extension_visits(corvane_sqlite::Database& database,
                                                                         std::string_view url) {
  ExtensionHistoryReply::Visits visits;
  std::int64_t first = 0;
  {
    auto statement = TRY(database.cached("SELECT MIN(id) FROM history WHERE url = ?1"));
    TRY(statement->bind_text(1, url));
    if (!TRY(statement->step()) || statement->column_is_null(0)) return ExtensionHistoryReply{visits};
    first = statement->column_int(0);
  }
  auto statement =
      TRY(database.cached("SELECT id, visited_at FROM history WHERE url = ?1 ORDER BY id DESC LIMIT ?2"));
  TRY(statement->bind_text(1, url));
  TRY(statement->bind_int(2, kMaxExtensionVisits));
  while (TRY(statement->step())) {
    visits.visits.push_back({first, statement->column_int(0), statement->column_int(1)});
  }
  std::reverse(visits.visits.begin(), visits.visits.end());
  return ExtensionHistoryReply{std::move(visits)};
}

corvane_base::Result<ExtensionHistoryReply, StoreError> extension_top_sites(
    corvane_sqlite::Database& database, std::uint32_t count, std::int64_t now) {
  const std::uint32_t wanted = std::min(count, kMaxTopSites);
  ExtensionHistoryReply::TopSites sites;
  auto statement = TRY(database.cached(kTopSitesSql));
  TRY(statement->bind_int(1, now - kTopSitesWindowSeconds));
  TRY(statement->bind_int(2, 2 * static_cast<std::int64_t>(wanted)));
  TRY(statement->bind_int(3, kMaxReadUrlBytes));
  while (sites.sites.size() < wanted && TRY(statement->step())) {
    const auto url = statement->column_text(0);
    if (!corvane_core::navigation::is_allowed_str(url)) continue;
    sites.sites.emplace_back(std::string(url),
                             corvane_core::item::sanitize_page_title(statement->column_text(1)));
  }
  return ExtensionHistoryReply{std::move(sites)};
}

corvane_base::Result<ExtensionHistoryReply, StoreError> extension_delete_url(
    corvane_sqlite::Database& database, const std::string& url) {
  auto transaction = TRY(corvane_sqlite::Transaction::begin(database));
  TRY(ensure_secure_delete(database));
  std::uint64_t count = 0;
  {
    auto statement = TRY(database.cached("DELETE FROM history WHERE url = ?1"));
    TRY(statement->bind_text(1, url));
    TRY(statement->run());
    count = static_cast<std::uint64_t>(database.changes());
  }
  TRY(forget_page_icons(database, std::span<const std::string>(&url, 1)));
  TRY(transaction.commit());
  ExtensionHistoryReply::Removed removed;
  if (count > 0) removed.urls.push_back(url);
  removed.count = extension_capped(count);
  return ExtensionHistoryReply{std::move(removed)};
}

corvane_base::Result<ExtensionHistoryReply, StoreError> extension_delete_range(
    corvane_sqlite::Database& database, std::int64_t start, std::int64_t end) {
  auto transaction = TRY(corvane_sqlite::Transaction::begin(database));
  TRY(ensure_secure_delete(database));
  std::vector<std::string> touched;
  {
    auto statement = TRY(database.cached(
        "SELECT DISTINCT url FROM history WHERE visited_at >= ?1 AND visited_at < ?2 LIMIT ?3"));
    TRY(statement->bind_int(1, start));
    TRY(statement->bind_int(2, end));
    TRY(statement->bind_int(3, kMaxRangeUrls + 1));
    while (TRY(statement->step())) touched.emplace_back(statement->column_text(0));
  }
  ExtensionHistoryReply::Removed removed;
  {
    auto statement = TRY(database.cached("DELETE FROM history WHERE visited_at >= ?1 AND visited_at < ?2"));
    TRY(statement->bind_int(1, start));
    TRY(statement->bind_int(2, end));
    TRY(statement->run());
    removed.count = extension_capped(static_cast<std::uint64_t>(database.changes()));
  }
  {
    auto statement =
        TRY(database.cached("DELETE FROM search_queries WHERE last_used >= ?1 AND last_used < ?2"));
    TRY(statement->bind_int(1, start));
    TRY(statement->bind_int(2, end));
    TRY(statement->run());
  }
  if (static_cast<std::int64_t>(touched.size()) > kMaxRangeUrls) {
    removed.all_history = true;
  } else if (!touched.empty()) {
    std::set<std::string, std::less<>> still_visited;
    auto statement = TRY(
        database.cached("SELECT DISTINCT url FROM history WHERE url IN (SELECT value FROM json_each(?1))"));
    TRY(statement->bind_text(1, corvane_json::to_json(touched)));
    while (TRY(statement->step())) still_visited.emplace(statement->column_text(0));
    for (auto& url : touched) {
      if (!still_visited.contains(url)) removed.urls.push_back(std::move(url));
    }
    TRY(forget_page_icons(database, removed.urls));
  }
  TRY(transaction.commit());
  return ExtensionHistoryReply{std::move(removed)};
}

corvane_base::Result<ExtensionHistoryReply, StoreError> extension_delete_all(
    corvane_sqlite::Database& database) {
  auto transaction = TRY(corvane_sqlite::Transaction::begin(database));
  TRY(ensure_secure_delete(database));
  ExtensionHistoryReply::Removed removed;
  removed.all_history = true;
  {
    auto statement = TRY(database.cached("DELETE FROM history"));
    TRY(statement->run());
    removed.count = extension_capped(static_cast<std::uint64_t>(database.changes()));
  }
  TRY(database.exec("DELETE FROM search_queries; DELETE FROM page_favicons;"));
  TRY(transaction.commit());
  return ExtensionHistoryReply{std::move(removed)};
}

// Each maximal run of ASCII letters and digits of the site, quoted; whole words, no prefix.
std::string site_origin_terms(std::string_view site) {
  std::string terms;
  std::string word;
  auto flush = [&] {
    if (word.empty()) return;
    if (!terms.empty()) terms += ' ';
    terms += '"' + word + '"';
    word.clear();
  };
  for (const char c : site) {
    if (std::isalnum(static_cast<unsigned char>(c)) != 0 && static_cast<unsigned char>(c) < 0x80) {
      word += c;
    } else {
      flush();
    }
  }
  flush();
  return terms;
}

}  // namespace

corvane_base::Result<ExtensionHistoryReply, StoreError> extension_history(
    corvane_sqlite::Database& database, const ExtensionHistoryRequest& request, std::int64_t now) {
  return std::visit(
      [&](const auto& call) -> corvane_base::Result<ExtensionHistoryReply, StoreError> {
        using T = std::decay_t<decltype(call)>;
        if constexpr (std::is_same_v<T, Call::Search>) {
          return extension_search(database, call);
        } else if constexpr (std::is_same_v<T, Call::GetVisits>) {
          return extension_visits(database, call.url);
        } else if constexpr (std::is_same_v<T, Call::AddressQuery>) {
          return extension_lookup(database, call.url);
        } else if constexpr (std::is_same_v<T, Call::TopSites>) {
          return extension_top_sites(database, call.count, now);
        } else if constexpr (std::is_same_v<T, Call::AddUrl>) {
          return ExtensionHistoryReply{ExtensionHistoryReply::Unavailable{}};
        } else if constexpr (std::is_same_v<T, Call::DeleteUrl>) {
          return extension_delete_url(database, call.url);
        } else if constexpr (std::is_same_v<T, Call::DeleteRange>) {
          return extension_delete_range(database, call.start, call.end);
        } else {
          return extension_delete_all(database);
        }
      },
      request.value);
}

bool collect_site_origins(corvane_sqlite::Statement& statement, std::int64_t row_cap, std::string_view site,
                          corvane_base::Deadline deadline, std::vector<std::string>& origins) {
  std::int64_t rows = 0;
  while (true) {
    if (corvane_base::Clock::now() >= deadline ||
        origins.size() >= corvane_core::browsing_data::kMaxSiteOrigins) {
      return false;
    }
    auto row = statement.step();
    if (!row) return false;
    if (!*row) break;
    ++rows;
    if (statement.column_type(0) != corvane_sqlite::ColumnType::Text) continue;
    auto origin = corvane_core::browsing_data::site_origin(statement.column_text(0), site);
    if (origin && std::find(origins.begin(), origins.end(), *origin) == origins.end()) {
      origins.push_back(std::move(*origin));
    }
  }
  return rows < row_cap;
}

corvane_core::browsing_data::GatheredOrigins site_origins(corvane_sqlite::Database& database,
                                                          std::string_view site) {
  corvane_core::browsing_data::GatheredOrigins gathered;
  gathered.complete = false;
  if (!corvane_core::browsing_data::is_site_name(site)) return gathered;
  const auto deadline = corvane_base::deadline_after(kSiteOriginsBudget);
  const std::string terms = site_origin_terms(site);
  bool complete = !terms.empty();
  if (!terms.empty()) {
    auto statement = database.cached(
        "SELECT h.url FROM history_fts JOIN history h ON h.id = history_fts.rowid WHERE history_fts MATCH ?1 "
        "AND length(CAST(h.url AS BLOB)) <= ?2 ORDER BY h.id DESC LIMIT ?3");
    complete = statement && (*statement)->bind_text(1, terms) &&
               (*statement)->bind_int(2, kMaxReadUrlBytes) && (*statement)->bind_int(3, kSiteHistoryRows) &&
               collect_site_origins(**statement, kSiteHistoryRows, site, deadline, gathered.origins);
  }
  for (const std::string_view sql : {"SELECT origin FROM favicons ORDER BY fetched_at DESC LIMIT ?1",
                                     "SELECT page FROM page_favicons ORDER BY fetched_at DESC LIMIT ?1"}) {
    auto statement = database.cached(sql);
    const bool scanned = statement && (*statement)->bind_int(1, kSiteIconRows) &&
                         collect_site_origins(**statement, kSiteIconRows, site, deadline, gathered.origins);
    complete = complete && scanned;
  }
  gathered.complete = complete;
  return gathered;
}

}  // namespace corvane_store::hub::history
