#include "corvane_store/hub/history/removal.hpp"

#include "corvane_core/icon.hpp"
#include "corvane_sqlite/transaction.hpp"
#include "corvane_store/hub/history/visits.hpp"
#include "corvane_url/url.hpp"

namespace corvane_store::hub::history {

namespace {

// Runs a constant statement with `since` bound as ?1 when there is one: the rows it changed.
corvane_base::Result<std::uint64_t, StoreError> removal_run(corvane_sqlite::Database& database,
                                                            std::string_view sql,
                                                            std::optional<std::int64_t> since) {
  auto statement = TRY(database.cached(sql));
  if (since) TRY(statement->bind_int(1, *since));
  TRY(statement->run());
  return static_cast<std::uint64_t>(database.changes());
}

}  // namespace

corvane_base::Result<void, StoreError> forget_page_icons(corvane_sqlite::Database& database,
                                                         std::span<const std::string> urls) {
  auto statement = TRY(database.cached("DELETE FROM page_favicons WHERE page = ?1"));
  for (const auto& url : urls) {
    auto parsed = corvane_url::Url::parse(url);
    if (!parsed) continue;
    auto key = corvane_core::icon::page_key(*parsed);
    if (!key) continue;
    statement->reset();
    TRY(statement->bind_text(1, *key));
    TRY(statement->run());
  }
  return {};
}

corvane_base::Result<std::uint64_t, StoreError> forget_history_urls(corvane_sqlite::Database& database,
                                                                    std::span<const std::string> urls) {
  auto transaction = TRY(corvane_sqlite::Transaction::begin(database));
  TRY(ensure_secure_delete(database));
  std::uint64_t removed = 0;
  for (const auto& url : urls) {
    {
      auto statement = TRY(database.cached("DELETE FROM history WHERE url = ?1"));
      TRY(statement->bind_text(1, url));
      TRY(statement->run());
      removed += static_cast<std::uint64_t>(database.changes());
    }
    TRY(forget_page_icons(database, std::span<const std::string>(&url, 1)));
  }
  TRY(transaction.commit());
  return removed;
}

corvane_base::Result<std::uint64_t, StoreError> clear_history(corvane_sqlite::Database& database,
                                                              std::optional<std::int64_t> since) {
  auto transaction = TRY(corvane_sqlite::Transaction::begin(database));
  TRY(ensure_secure_delete(database));
  std::uint64_t removed = 0;
  if (since) {
    removed = TRY(removal_run(database, "DELETE FROM history WHERE visited_at >= ?1", since));
    TRY(removal_run(database, "DELETE FROM search_queries WHERE last_used >= ?1", since));
    TRY(removal_run(database, "DELETE FROM page_favicons WHERE fetched_at >= ?1", since));
    TRY(removal_run(database, "DELETE FROM site_zoom WHERE set_at >= ?1", since));
  } else {
    removed = TRY(removal_run(database, "DELETE FROM history", std::nullopt));
    TRY(removal_run(database, "DELETE FROM search_queries", std::nullopt));
    TRY(removal_run(database, "DELETE FROM page_favicons", std::nullopt));
    TRY(removal_run(database, "DELETE FROM site_zoom", std::nullopt));
  }
  TRY(removal_run(database, "DELETE FROM blocker_statistics", std::nullopt));
  TRY(transaction.commit());
  return removed;
}

}  // namespace corvane_store::hub::history
