// The store's blocking port operations on a profile's tables: the checks made on the caller's thread, the
// call posted to the store thread and the failure value when no answer comes.

#include <functional>
#include <limits>
#include <utility>

#include "corvane_core/navigation.hpp"
#include "corvane_sqlite/transaction.hpp"
#include "corvane_store/actor/ops_call.hpp"
#include "corvane_store/actor/store.hpp"

namespace corvane_store::actor {

namespace {

using corvane_core::ids::ProfileId;
using corvane_core::permissions::page::PageOrigin;

constexpr std::size_t kOpsSiteLimit = 253;
constexpr std::uint16_t kOpsMinZoomPercent = 30;
constexpr std::uint16_t kOpsMaxZoomPercent = 300;
constexpr std::size_t kOpsChatIdLimit = 40;
constexpr std::size_t kOpsChatSpaceLimit = 128;
constexpr std::size_t kOpsChatTitleLimit = 200;
constexpr std::size_t kOpsChatBodyLimit = 524288;

bool ops_chat_id_ok(std::string_view id) {
  if (id.empty() || id.size() > kOpsChatIdLimit) return false;
  for (char c : id) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !digit && c != '-') return false;
  }
  return true;
}

}  // namespace

corvane_core::ports::store::Within2s<bool> SqliteStore::save_zoom_level(ProfileId profile, std::string site,
                                                                        std::optional<std::uint16_t> percent,
                                                                        std::int64_t set_at) {
  if (site.empty() || site.size() > kOpsSiteLimit) return {false};
  if (percent && (*percent < kOpsMinZoomPercent || *percent > kOpsMaxZoomPercent)) return {false};
  auto stored = ops_call<bool>(
      *this, profile,
      [site = std::move(site), percent,
       set_at](corvane_sqlite::Database& database) -> corvane_base::Result<bool, StoreError> {
        if (!percent) {
          auto statement = TRY(database.cached("DELETE FROM site_zoom WHERE site = ?1"));
          TRY(statement->bind_text(1, site));
          TRY(statement->run());
          return true;
        }
        auto statement = TRY(database.cached(
            "INSERT INTO site_zoom(site, percent, set_at) VALUES(?1, ?2, ?3) "
            "ON CONFLICT(site) DO UPDATE SET percent = excluded.percent, set_at = excluded.set_at"));
        TRY(statement->bind_text(1, site));
        TRY(statement->bind_int(2, *percent));
        TRY(statement->bind_int(3, set_at));
        TRY(statement->run());
        return true;
      });
  return {stored.value_or(false)};
}

corvane_core::ports::store::Within2s<std::optional<std::string>> SqliteStore::chat(ProfileId profile,
                                                                                   std::string_view id) {
  if (!ops_chat_id_ok(id)) return {std::nullopt};
  auto body = ops_call<std::optional<std::string>>(
      *this, profile,
      [id = std::string(id)](corvane_sqlite::Database& database)
          -> corvane_base::Result<std::optional<std::string>, StoreError> {
        auto statement = TRY(database.cached("SELECT body FROM chats WHERE id = ?1"));
        TRY(statement->bind_text(1, id));
        const bool row = TRY(statement->step());
        if (!row) return std::optional<std::string>();
        return std::optional<std::string>(std::string(statement->column_text(0)));
      });
  if (!body) return {std::nullopt};
  return {std::move(*body)};
}

corvane_core::ports::store::Within2s<bool> SqliteStore::save_chat(ProfileId profile, std::string id,
                                                                  std::string space, std::string title,
                                                                  std::int64_t updated_ms, std::string body) {
  if (!ops_chat_id_ok(id) || space.size() > kOpsChatSpaceLimit || title.size() > kOpsChatTitleLimit ||
      body.size() > kOpsChatBodyLimit) {
    return {false};
  }
  auto stored = ops_call<bool>(
      *this, profile,
      [id = std::move(id), space = std::move(space), title = std::move(title), updated_ms,
       body = std::move(body)](corvane_sqlite::Database& database) -> corvane_base::Result<bool, StoreError> {
        auto statement = TRY(database.cached(
            "INSERT INTO chats(id, space, title, updated_ms, body) VALUES(?1, ?2, ?3, ?4, ?5) "
            "ON CONFLICT(id) DO UPDATE SET space = excluded.space, title = excluded.title, "
            "updated_ms = excluded.updated_ms, body = excluded.body"));
        TRY(statement->bind_text(1, id));
        TRY(statement->bind_text(2, space));
        TRY(statement->bind_text(3, title));
        TRY(statement->bind_int(4, updated_ms));
        TRY(statement->bind_text(5, body));
        TRY(statement->run());
        return true;
      });
  return {stored.value_or(false)};
}

corvane_core::ports::store::Within2s<bool> SqliteStore::delete_chat(ProfileId profile, std::string_view id) {
  if (!ops_chat_id_ok(id)) return {false};
  auto deleted = ops_call<bool>(
      *this, profile,
      [id = std::string(id)](corvane_sqlite::Database& database) -> corvane_base::Result<bool, StoreError> {
        auto statement = TRY(database.cached("DELETE FROM chats WHERE id = ?1"));
        TRY(statement->bind_text(1, id));
        TRY(statement->run());
        return database.changes() > 0;
      });
  return {deleted.value_or(false)};
}

corvane_core::ports::store::Within2s<std::uint64_t> SqliteStore::clear_chats(
    ProfileId profile, std::optional<std::int64_t> since_seconds) {
  auto removed = ops_call<std::uint64_t>(*this, profile, [since_seconds](corvane_sqlite::Database& database) {
    if (!since_seconds) return ops_changes(database, "DELETE FROM chats", std::nullopt);
    // Seconds to milliseconds, saturating: a bound past the representable range clears nothing rather
    // than wrapping into the past.
    constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max() / 1000;
    const std::int64_t since_ms = *since_seconds > kLimit    ? std::numeric_limits<std::int64_t>::max()
                                  : *since_seconds < -kLimit ? std::numeric_limits<std::int64_t>::min()
                                                             : *since_seconds * 1000;
    return ops_changes(database, "DELETE FROM chats WHERE updated_ms >= ?1", since_ms);
  });
  return {removed.value_or(0)};
}

corvane_core::ports::store::Within2s<std::optional<std::vector<PageOrigin>>> SqliteStore::popup_sites(
    ProfileId profile) {
  return {ops_value(ops_call<std::vector<PageOrigin>>(
      *this, profile,
      [](corvane_sqlite::Database& database) -> corvane_base::Result<std::vector<PageOrigin>, StoreError> {
        auto statement = TRY(database.cached("SELECT origin FROM popup_sites ORDER BY origin"));
        std::vector<PageOrigin> origins;
        while (TRY(statement->step())) {
          // A row that is not an origin's exact form is left out: it cannot be granted to any page.
          if (auto origin = PageOrigin::parse_exact(statement->column_text(0))) origins.push_back(*origin);
        }
        return origins;
      }))};
}

corvane_core::ports::store::Within2s<bool> SqliteStore::set_popup_site(ProfileId profile, PageOrigin origin,
                                                                       bool allowed) {
  auto stored = ops_call<bool>(
      *this, profile,
      [origin = std::move(origin),
       allowed](corvane_sqlite::Database& database) -> corvane_base::Result<bool, StoreError> {
        auto statement = TRY(database.cached(allowed ? "INSERT OR IGNORE INTO popup_sites(origin) VALUES(?1)"
                                                     : "DELETE FROM popup_sites WHERE origin = ?1"));
        TRY(statement->bind_text(1, origin.as_str()));
        TRY(statement->run());
        return true;
      });
  return {stored.value_or(false)};
}

corvane_core::ports::store::Within2s<std::optional<std::vector<std::pair<PageOrigin, std::string>>>>
SqliteStore::app_link_sites(ProfileId profile) {
  using Sites = std::vector<std::pair<PageOrigin, std::string>>;
  return {ops_value(ops_call<Sites>(
      *this, profile, [](corvane_sqlite::Database& database) -> corvane_base::Result<Sites, StoreError> {
        auto statement =
            TRY(database.cached("SELECT origin, scheme FROM app_link_sites ORDER BY origin, scheme"));
        Sites sites;
        while (TRY(statement->step())) {
          if (auto origin = PageOrigin::parse_exact(statement->column_text(0))) {
            sites.emplace_back(*origin, std::string(statement->column_text(1)));
          }
        }
        return sites;
      }))};
}

corvane_core::ports::store::Within2s<bool> SqliteStore::set_app_link_site(ProfileId profile,
                                                                          PageOrigin origin,
                                                                          std::string scheme, bool allowed) {
  auto stored = ops_call<bool>(
      *this, profile,
      [origin = std::move(origin), scheme = std::move(scheme),
       allowed](corvane_sqlite::Database& database) -> corvane_base::Result<bool, StoreError> {
        auto statement = TRY(
            database.cached(allowed ? "INSERT OR IGNORE INTO app_link_sites(origin, scheme) VALUES(?1, ?2)"
                                    : "DELETE FROM app_link_sites WHERE origin = ?1 AND scheme = ?2"));
        TRY(statement->bind_text(1, origin.as_str()));
        TRY(statement->bind_text(2, scheme));
        TRY(statement->run());
        return true;
      });
  return {stored.value_or(false)};
}

}  // namespace corvane_store::actor
