#include "corvane_store/hub/sites.hpp"

#include <algorithm>
#include <limits>

#include "corvane_core/navigation.hpp"
#include "corvane_sqlite/transaction.hpp"

namespace corvane_store::hub::sites {

namespace {

namespace site_lists = corvane_core::site_lists;

// The statements of one site list. The key is the origin (?1) and, for application links, the scheme (?2).
struct SiteListStatements {
  std::string_view count_and_present;
  std::string_view add;
  std::string_view remove;
};

constexpr SiteListStatements kPopupStatements{
    "SELECT count(*), EXISTS(SELECT 1 FROM popup_sites WHERE origin = ?1) FROM popup_sites",
    "INSERT OR IGNORE INTO popup_sites(origin) VALUES (?1)",
    "DELETE FROM popup_sites WHERE origin = ?1",
};

constexpr SiteListStatements kAppLinkStatements{
    "SELECT count(*), EXISTS(SELECT 1 FROM app_link_sites WHERE origin = ?1 AND scheme = ?2) "
    "FROM app_link_sites",
    "INSERT OR IGNORE INTO app_link_sites(origin, scheme) VALUES (?1, ?2)",
    "DELETE FROM app_link_sites WHERE origin = ?1 AND scheme = ?2",
};

constexpr SiteListStatements kDownloadStatements{
    "SELECT count(*), EXISTS(SELECT 1 FROM download_sites WHERE origin = ?1) FROM download_sites",
    "INSERT INTO download_sites(origin, allowed) VALUES (?1, ?2) "
    "ON CONFLICT(origin) DO UPDATE SET allowed = excluded.allowed",
    "DELETE FROM download_sites WHERE origin = ?1",
};

// The key of one entry, bound as ?1 and ?2 where the statement has them; `allowed` is bound as ?2 of a
// download decision.
struct SiteListEntry {
  std::string_view origin;
  std::optional<std::string_view> scheme;
  std::optional<bool> allowed;
};

corvane_base::Result<void, StoreError> site_list_bind(corvane_sqlite::Statement& statement,
                                                      const SiteListEntry& entry, bool with_value) {
  TRY(statement.bind_text(1, entry.origin));
  if (entry.scheme) TRY(statement.bind_text(2, *entry.scheme));
  if (with_value && entry.allowed) TRY(statement.bind_int(2, *entry.allowed ? 1 : 0));
  return {};
}

// Adds or changes an entry in one transaction, unless the list already holds 512 entries and the key is
// new: then false, and nothing changed.
corvane_base::Result<bool, StoreError> site_list_add(corvane_sqlite::Database& db,
                                                     const SiteListStatements& statements,
                                                     const SiteListEntry& entry) {
  auto transaction = TRY(corvane_sqlite::Transaction::begin(db));
  {
    auto count = TRY(db.cached(statements.count_and_present));
    TRY(site_list_bind(*count, entry, false));
    TRY(count->step());
    const bool present = count->column_int(1) != 0;
    if (count->column_int(0) >= kMaxSiteListEntries && !present) return false;
  }
  {
    auto add = TRY(db.cached(statements.add));
    TRY(site_list_bind(*add, entry, true));
    TRY(add->run());
  }
  TRY(transaction.commit());
  return true;
}

// Removes an entry as a single statement: true also when nothing was there.
corvane_base::Result<bool, StoreError> site_list_remove(corvane_sqlite::Database& db,
                                                        const SiteListStatements& statements,
                                                        const SiteListEntry& entry) {
  auto remove = TRY(db.cached(statements.remove));
  TRY(site_list_bind(*remove, entry, false));
  TRY(remove->run());
  return true;
}

// Seconds to milliseconds, held at the 64-bit limits rather than wrapping.
std::int64_t sites_seconds_to_ms(std::int64_t seconds) {
  std::int64_t ms = 0;
  if (__builtin_mul_overflow(seconds, std::int64_t{1000}, &ms)) {
    return seconds < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
  }
  return ms;
}

}  // namespace

corvane_base::Result<std::vector<ChatSummary>, StoreError> chats(corvane_sqlite::Database& db,
                                                                 std::size_t limit) {
  std::vector<ChatSummary> listed;
  const auto capped = std::min<std::size_t>(limit, kMaxChats);
  if (capped == 0) return listed;
  auto query = TRY(
      db.cached("SELECT id, space, title, updated_ms FROM chats ORDER BY updated_ms DESC, id DESC LIMIT ?1"));
  TRY(query->bind_int(1, static_cast<std::int64_t>(capped)));
  while (TRY(query->step())) {
    listed.push_back(ChatSummary{std::string(query->column_text(0)), std::string(query->column_text(1)),
                                 std::string(query->column_text(2)), query->column_int(3)});
  }
  return listed;
}

corvane_base::Result<std::optional<std::string>, StoreError> chat(corvane_sqlite::Database& db,
                                                                  std::string_view id) {
  if (!site_lists::valid_chat_id(id)) return std::optional<std::string>();
  auto query = TRY(db.cached("SELECT body FROM chats WHERE id = ?1"));
  TRY(query->bind_text(1, id));
  if (!TRY(query->step())) return std::optional<std::string>();
  return std::optional<std::string>(std::string(query->column_text(0)));
}

corvane_base::Result<bool, StoreError> save_chat(corvane_sqlite::Database& db, std::string_view id,
                                                 std::string_view space, std::string_view title,
                                                 std::int64_t updated_ms, std::string_view body) {
  if (!site_lists::valid_chat_id(id) || !site_lists::chat_fits(space, title, body)) return false;
  auto transaction = TRY(corvane_sqlite::Transaction::begin(db));
  {
    auto upsert =
        TRY(db.cached("INSERT INTO chats(id, space, title, updated_ms, body) VALUES (?1, ?2, ?3, ?4, ?5) "
                      "ON CONFLICT(id) DO UPDATE SET space = excluded.space, title = excluded.title, "
                      "updated_ms = excluded.updated_ms, body = excluded.body"));
    TRY(upsert->bind_text(1, id));
    TRY(upsert->bind_text(2, space));
    TRY(upsert->bind_text(3, title));
    TRY(upsert->bind_int(4, updated_ms));
    TRY(upsert->bind_text(5, body));
    TRY(upsert->run());
  }
  {
    auto trim =
        TRY(db.cached("DELETE FROM chats WHERE id IN (SELECT id FROM chats "
                      "ORDER BY updated_ms DESC, id DESC LIMIT -1 OFFSET ?1)"));
    TRY(trim->bind_int(1, kMaxChats));
    TRY(trim->run());
  }
  bool kept = false;
  {
    auto exists = TRY(db.cached("SELECT EXISTS(SELECT 1 FROM chats WHERE id = ?1)"));
    TRY(exists->bind_text(1, id));
    TRY(exists->step());
    kept = exists->column_int(0) != 0;
  }
  TRY(transaction.commit());
  return kept;
}

corvane_base::Result<bool, StoreError> delete_chat(corvane_sqlite::Database& db, std::string_view id) {
  if (!site_lists::valid_chat_id(id)) return false;
  auto statement = TRY(db.cached("DELETE FROM chats WHERE id = ?1"));
  TRY(statement->bind_text(1, id));
  TRY(statement->run());
  return db.changes() > 0;
}

corvane_base::Result<std::uint32_t, StoreError> clear_chats(corvane_sqlite::Database& db,
                                                            std::optional<std::int64_t> since_seconds) {
  if (since_seconds) {
    auto statement = TRY(db.cached("DELETE FROM chats WHERE updated_ms >= ?1"));
    TRY(statement->bind_int(1, sites_seconds_to_ms(*since_seconds)));
    TRY(statement->run());
  } else {
    auto statement = TRY(db.cached("DELETE FROM chats"));
    TRY(statement->run());
  }
  return static_cast<std::uint32_t>(
      std::min<std::int64_t>(db.changes(), std::numeric_limits<std::uint32_t>::max()));
}

corvane_base::Result<std::vector<ZoomLevel>, StoreError> zoom_levels(corvane_sqlite::Database& db) {
  auto query =
      TRY(db.cached("SELECT site, percent, set_at FROM site_zoom ORDER BY set_at DESC, rowid DESC LIMIT ?1"));
  TRY(query->bind_int(1, kMaxZoomLevels));
  std::vector<ZoomLevel> levels;
  while (TRY(query->step())) {
    levels.push_back(ZoomLevel{std::string(query->column_text(0)),
                               static_cast<std::uint16_t>(query->column_int(1)), query->column_int(2)});
  }
  return levels;
}

corvane_base::Result<bool, StoreError> save_zoom_level(corvane_sqlite::Database& db, std::string_view site,
                                                       std::optional<std::uint16_t> percent,
                                                       std::int64_t set_at) {
  if (!site_lists::valid_zoom(site, percent)) return false;
  auto transaction = TRY(corvane_sqlite::Transaction::begin(db));
  if (percent) {
    {
      auto upsert =
          TRY(db.cached("INSERT INTO site_zoom(site, percent, set_at) VALUES (?1, ?2, ?3) "
                        "ON CONFLICT(site) DO UPDATE SET percent = ?2, set_at = ?3"));
      TRY(upsert->bind_text(1, site));
      TRY(upsert->bind_int(2, *percent));
      TRY(upsert->bind_int(3, set_at));
      TRY(upsert->run());
    }
    auto trim =
        TRY(db.cached("DELETE FROM site_zoom WHERE site IN (SELECT site FROM site_zoom "
                      "ORDER BY set_at DESC, rowid DESC LIMIT -1 OFFSET ?1)"));
    TRY(trim->bind_int(1, kMaxZoomLevels));
    TRY(trim->run());
  } else {
    auto remove = TRY(db.cached("DELETE FROM site_zoom WHERE site = ?1"));
    TRY(remove->bind_text(1, site));
    TRY(remove->run());
  }
  TRY(transaction.commit());
  return true;
}

corvane_base::Result<std::vector<PageOrigin>, StoreError> popup_sites(corvane_sqlite::Database& db) {
  auto query = TRY(db.cached("SELECT origin FROM popup_sites ORDER BY origin LIMIT ?1"));
  TRY(query->bind_int(1, kMaxSiteListEntries));
  std::vector<PageOrigin> origins;
  while (TRY(query->step())) {
    if (auto origin = PageOrigin::parse_exact(query->column_text(0))) origins.push_back(std::move(*origin));
  }
  return origins;
}

corvane_base::Result<bool, StoreError> set_popup_site(corvane_sqlite::Database& db, const PageOrigin& origin,
                                                      bool allowed) {
  const SiteListEntry entry{origin.as_str(), std::nullopt, std::nullopt};
  return allowed ? site_list_add(db, kPopupStatements, entry) : site_list_remove(db, kPopupStatements, entry);
}

corvane_base::Result<std::vector<std::pair<PageOrigin, std::string>>, StoreError> app_link_sites(
    corvane_sqlite::Database& db) {
  auto query = TRY(db.cached("SELECT origin, scheme FROM app_link_sites ORDER BY origin, scheme LIMIT ?1"));
  TRY(query->bind_int(1, kMaxSiteListEntries));
  std::vector<std::pair<PageOrigin, std::string>> sites;
  while (TRY(query->step())) {
    const auto scheme = query->column_text(1);
    if (!corvane_core::navigation::app_link_scheme(scheme)) continue;
    if (auto origin = PageOrigin::parse_exact(query->column_text(0))) {
      sites.emplace_back(std::move(*origin), std::string(scheme));
    }
  }
  return sites;
}

corvane_base::Result<bool, StoreError> set_app_link_site(corvane_sqlite::Database& db,
                                                         const PageOrigin& origin, std::string_view scheme,
                                                         bool allowed) {
  if (!corvane_core::navigation::app_link_scheme(scheme)) return false;
  const SiteListEntry entry{origin.as_str(), scheme, std::nullopt};
  return allowed ? site_list_add(db, kAppLinkStatements, entry)
                 : site_list_remove(db, kAppLinkStatements, entry);
}

corvane_base::Result<std::vector<std::pair<PageOrigin, bool>>, StoreError> download_sites(
    corvane_sqlite::Database& db) {
  auto query = TRY(db.cached("SELECT origin, allowed FROM download_sites ORDER BY origin LIMIT ?1"));
  TRY(query->bind_int(1, kMaxSiteListEntries));
  std::vector<std::pair<PageOrigin, bool>> sites;
  while (TRY(query->step())) {
    if (auto origin = PageOrigin::parse_exact(query->column_text(0))) {
      sites.emplace_back(std::move(*origin), query->column_int(1) != 0);
    }
  }
  return sites;
}

corvane_base::Result<bool, StoreError> set_download_site(corvane_sqlite::Database& db,
                                                         const PageOrigin& origin, SiteDecision decision) {
  if (decision == SiteDecision::Remove) {
    return site_list_remove(db, kDownloadStatements, {origin.as_str(), std::nullopt, std::nullopt});
  }
  return site_list_add(db, kDownloadStatements,
                       {origin.as_str(), std::nullopt, decision == SiteDecision::Allow});
}

}  // namespace corvane_store::hub::sites
