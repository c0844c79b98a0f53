#include "corvane_store/hub/history/visits.hpp"

#include <algorithm>
#include <chrono>
#include <limits>
#include <set>

#include "corvane_base/log.hpp"
#include "corvane_core/icon.hpp"
#include "corvane_core/item.hpp"
#include "corvane_core/navigation.hpp"
#include "corvane_sqlite/transaction.hpp"
#include "corvane_store/hub/clock.hpp"
#include "corvane_url/url.hpp"

namespace corvane_store::hub::history {

namespace {

using corvane_core::ids::ProfileId;

constexpr std::string_view kVisitsLogTarget = "store";

constexpr std::string_view kInsertVisitSql =
    "INSERT INTO history(url, title, visited_at) VALUES (?1, ?2, ?3)";

corvane_base::Result<std::int64_t, StoreError> visits_usage_bytes(corvane_sqlite::Database& database) {
  auto statement = TRY(database.cached("SELECT bytes FROM history_usage WHERE id = 1"));
  if (!TRY(statement->step())) {
    return std::unexpected(StoreError::message("Query returned no rows"));
  }
  return statement->column_int(0);
}

}  // namespace

corvane_base::Result<void, StoreError> trim_visit_count(corvane_sqlite::Database& database) {
  auto statement = TRY(database.cached(
      "DELETE FROM history WHERE id IN (SELECT id FROM history ORDER BY visited_at DESC, id DESC "
      "LIMIT -1 OFFSET 50000)"));
  TRY(statement->run());
  return {};
}

corvane_base::Result<void, StoreError> enforce_byte_budget(corvane_sqlite::Database& database) {
  for (int round = 0; round < kBudgetRounds; ++round) {
    if (TRY(visits_usage_bytes(database)) <= kMaxHistoryBytes) return {};
    auto statement = TRY(database.cached(
        "DELETE FROM history WHERE id IN (SELECT id FROM history ORDER BY visited_at, id LIMIT ?1)"));
    TRY(statement->bind_int(1, kBudgetRoundVisits));
    TRY(statement->run());
    if (database.changes() == 0) {
      return std::unexpected(StoreError::message("history byte accounting cannot be reconciled"));
    }
  }
  if (TRY(visits_usage_bytes(database)) > kMaxHistoryBytes) {
    return std::unexpected(StoreError::message("history exceeds bounded pruning work"));
  }
  return {};
}

corvane_base::Result<void, StoreError> ensure_secure_delete(corvane_sqlite::Database& database) {
  // The index keeps the setting in its own configuration row, so turning it on changes no schema.
  auto current = TRY(database.cached("SELECT v FROM history_fts_config WHERE k = 'secure-delete'"));
  if (TRY(current->step()) && current->column_int(0) == 1) return {};
  auto enable =
      TRY(database.cached("INSERT INTO history_fts(history_fts, rank) VALUES ('secure-delete', 1)"));
  TRY(enable->run());
  return {};
}

corvane_base::Result<void, StoreError> reconcile_history(corvane_sqlite::Database& database) {
  // The common case reads one row and writes nothing.
  if (TRY(visits_usage_bytes(database)) <= kMaxHistoryBytes) return {};
  auto transaction = TRY(corvane_sqlite::Transaction::begin(database));
  TRY(ensure_secure_delete(database));
  TRY(enforce_byte_budget(database));
  TRY(transaction.commit());
  return {};
}

corvane_base::Result<void, StoreError> write_profile_visits(
    corvane_sqlite::Database& database, std::span<const std::pair<std::string, std::string>> visits,
    std::int64_t visited_at, bool trim) {
  if (visits.empty()) return {};
  auto transaction = TRY(corvane_sqlite::Transaction::begin(database));
  {
    auto insert = TRY(database.cached(kInsertVisitSql));
    for (const auto& [url, title] : visits) {
      insert->reset();
      TRY(insert->bind_text(1, url));
      TRY(insert->bind_text(2, title));
      TRY(insert->bind_int(3, visited_at));
      TRY(insert->run());
    }
  }
  if (trim) TRY(trim_visit_count(database));
  TRY(enforce_byte_budget(database));
  TRY(transaction.commit());
  return {};
}

bool write_visits(Hub& hub, PendingVisits& visits) {
  if (visits.empty()) return true;
  // Recovery mode writes nothing: the visits wait for a store that may write again.
  if (hub.in_recovery()) return false;
  // A visit of a profile not yet registered may belong to the one the pending session creates: the
  // session is written first (once per such profile), and a profile still unknown after it, or degraded,
  // has nowhere to keep its visits.
  std::map<ProfileId, bool> usable;
  std::map<ProfileId, std::vector<std::pair<std::string, std::string>>> groups;
  for (auto& [key, title] : visits) {
    const auto& profile = key.first;
    auto known = usable.find(profile);
    if (known == usable.end()) {
      const bool ok = hub.registered_for_request(profile) && !hub.degraded_profiles().contains(profile);
      known = usable.emplace(profile, ok).first;
    }
    if (!known->second || !corvane_core::navigation::is_allowed_str(key.second)) continue;
    groups[profile].emplace_back(key.second, corvane_core::item::sanitize_page_title(title));
  }
  const std::int64_t now = unix_seconds_now();
  std::set<ProfileId> failed;
  for (const auto& [profile, group] : groups) {
    auto& inserts = hub.history_inserts[profile];
    const std::uint64_t grown = std::uint64_t{inserts} + group.size();
    inserts =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(grown, std::numeric_limits<std::uint32_t>::max()));
    const bool trim = inserts >= kTrimEvery;
    auto database = hub.connection_for(profile);
    corvane_base::Result<void, StoreError> written =
        database ? write_profile_visits(**database, group, now, trim)
                 : corvane_base::Result<void, StoreError>(std::unexpected(database.error()));
    if (!written) {
      corvane_base::log::error(kVisitsLogTarget, "record_visits failed",
                               {{"profile", profile.to_string()}, {"error", to_string(written.error())}});
      failed.insert(profile);
      continue;
    }
    if (trim) inserts = 0;
  }
  // What was written, and what has nowhere to go, leaves the queue; a failed profile's visits stay.
  std::erase_if(visits, [&](const auto& entry) { return !failed.contains(entry.first.first); });
  return failed.empty();
}

corvane_base::Result<std::uint32_t, StoreError> import_history(
    corvane_sqlite::Database& database, std::span<const corvane_core::history::ImportedVisit> visits) {
  auto transaction = TRY(corvane_sqlite::Transaction::begin(database));
  std::uint64_t inserted = 0;
  {
    auto insert =
        TRY(database.cached("INSERT INTO history(url, title, visited_at) SELECT ?1, ?2, ?3 "
                            "WHERE NOT EXISTS (SELECT 1 FROM history WHERE visited_at = ?3 AND url = ?1)"));
    const auto considered = visits.first(std::min(visits.size(), kMaxImportedVisits));
    for (const auto& visit : considered) {
      if (visit.visited_at <= 0 || !corvane_core::navigation::is_allowed_str(visit.url)) continue;
      insert->reset();
      TRY(insert->bind_text(1, visit.url));
      TRY(insert->bind_text(2, corvane_core::item::sanitize_page_title(visit.title)));
      TRY(insert->bind_int(3, visit.visited_at));
      TRY(insert->run());
      inserted += static_cast<std::uint64_t>(database.changes());
    }
  }
  TRY(trim_visit_count(database));
  TRY(enforce_byte_budget(database));
  TRY(transaction.commit());
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(inserted, std::numeric_limits<std::uint32_t>::max()));
}

corvane_base::Result<void, StoreError> amend_visit_title(corvane_sqlite::Database& database,
                                                         std::string_view url, std::string_view title,
                                                         std::int64_t now) {
  auto update = TRY(database.cached(
      "UPDATE history SET title = ?3 WHERE id = (SELECT id FROM history WHERE url = ?1 AND visited_at >= ?2 "
      "ORDER BY id DESC LIMIT 1)"));
  TRY(update->bind_text(1, url));
  TRY(update->bind_int(2, now - kAmendWindowSeconds));
  TRY(update->bind_text(3, corvane_core::item::sanitize_page_title(title)));
  TRY(update->run());
  return {};
}

// --- Deletions
// ----------------------------------------------------------------------------------------------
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
