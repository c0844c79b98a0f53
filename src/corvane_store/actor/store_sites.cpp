// The zoom, chat and site-list operations: the bounds checked on the caller's thread, the call posted to
// the store thread (hub/sites.hpp does the SQL) and the failure value when no answer comes. The store thread
// checks the bounds again.
//
// Also the calls of the profile's small front-end documents (hub/tiro.hpp, hub/image_visibility.hpp):
// posted without waiting and answered once through their reply on the store thread. A call the queue
// refuses is dropped with its task, and its reply answers its dropped value, "unavailable".

#include <string_view>
#include <utility>

#include "corvane_base/log.hpp"
#include "corvane_store/actor/ops_call.hpp"
#include "corvane_store/actor/store.hpp"
#include "corvane_store/hub/image_visibility.hpp"
#include "corvane_store/hub/sites.hpp"
#include "corvane_store/hub/tiro.hpp"

namespace corvane_store::actor {

namespace {

using corvane_core::ids::ProfileId;
using corvane_core::permissions::page::PageOrigin;
namespace site_lists = corvane_core::site_lists;
namespace sites = hub::sites;
namespace ports = corvane_core::ports;

constexpr std::string_view kSitesLogTarget = "store";

// The answer, after logging its failure as `message` (the database's failures only: a profile the hub
// refuses never reaches the body, and is an ordinary answer).
template <class T>
corvane_base::Result<T, StoreError> sites_logged(corvane_base::Result<T, StoreError> result,
                                                 std::string_view message, const ProfileId& profile) {
  if (!result) {
    corvane_base::log::error(kSitesLogTarget, message,
                             {{"profile", profile.to_string()}, {"error", to_string(result.error())}});
  }
  return result;
}

}  // namespace

corvane_core::ports::store::Within2s<std::vector<site_lists::ZoomLevel>> SqliteStore::zoom_levels(
    ProfileId profile) {
  auto levels = ops_call<std::vector<site_lists::ZoomLevel>>(
      *this, profile, [](corvane_sqlite::Database& database) { return sites::zoom_levels(database); });
  return {levels ? std::move(*levels) : std::vector<site_lists::ZoomLevel>{}};
}

corvane_core::ports::store::Within2s<bool> SqliteStore::save_zoom_level(ProfileId profile, std::string site,
                                                                        std::optional<std::uint16_t> percent,
                                                                        std::int64_t set_at) {
  if (!site_lists::valid_zoom(site, percent)) return {false};
  auto stored = ops_call<bool>(
      *this, profile, [profile, site = std::move(site), percent, set_at](corvane_sqlite::Database& database) {
        return sites_logged(sites::save_zoom_level(database, site, percent, set_at),
                            "save_zoom_level failed for profile", profile);
      });
  return {stored.value_or(false)};
}

corvane_core::ports::store::Within2s<std::vector<site_lists::ChatSummary>> SqliteStore::chats(
    ProfileId profile, std::size_t limit) {
  if (limit == 0) return {{}};
  auto listed = ops_call<std::vector<site_lists::ChatSummary>>(
      *this, profile, [limit](corvane_sqlite::Database& database) { return sites::chats(database, limit); });
  return {listed ? std::move(*listed) : std::vector<site_lists::ChatSummary>{}};
}

corvane_core::ports::store::Within2s<std::optional<std::string>> SqliteStore::chat(ProfileId profile,
                                                                                   std::string_view id) {
  if (!site_lists::valid_chat_id(id)) return {std::nullopt};
  auto body = ops_call<std::optional<std::string>>(
      *this, profile,
      [id = std::string(id)](corvane_sqlite::Database& database) { return sites::chat(database, id); });
  return {body ? std::move(*body) : std::nullopt};
}

corvane_core::ports::store::Within2s<bool> SqliteStore::save_chat(ProfileId profile, std::string id,
                                                                  std::string space, std::string title,
                                                                  std::int64_t updated_ms, std::string body) {
  if (!site_lists::valid_chat_id(id) || !site_lists::chat_fits(space, title, body)) return {false};
  auto saved =
      ops_call<bool>(*this, profile,
                     [profile, id = std::move(id), space = std::move(space), title = std::move(title),
                      updated_ms, body = std::move(body)](corvane_sqlite::Database& database) {
                       return sites_logged(sites::save_chat(database, id, space, title, updated_ms, body),
                                           "save_chat failed for profile", profile);
                     });
  return {saved.value_or(false)};
}

corvane_core::ports::store::Within2s<bool> SqliteStore::delete_chat(ProfileId profile, std::string_view id) {
  if (!site_lists::valid_chat_id(id)) return {false};
  auto deleted =
      ops_call<bool>(*this, profile, [profile, id = std::string(id)](corvane_sqlite::Database& database) {
        return sites_logged(sites::delete_chat(database, id), "delete_chat failed for profile", profile);
      });
  return {deleted.value_or(false)};
}

corvane_core::ports::store::Within2s<std::optional<std::uint32_t>> SqliteStore::clear_chats_checked(
    ProfileId profile, std::optional<std::int64_t> since_seconds) {
  return {ops_value(
      ops_call<std::uint32_t>(*this, profile, [profile, since_seconds](corvane_sqlite::Database& database) {
        return sites_logged(sites::clear_chats(database, since_seconds), "clear_chats failed for profile",
                            profile);
      }))};
}

corvane_core::ports::store::Within2s<std::uint32_t> SqliteStore::clear_chats(
    ProfileId profile, std::optional<std::int64_t> since_seconds) {
  return {clear_chats_checked(profile, since_seconds).answer.value_or(0)};
}

corvane_core::ports::store::Within2s<std::optional<std::vector<PageOrigin>>> SqliteStore::popup_sites(
    ProfileId profile) {
  return {ops_value(
      ops_call<std::vector<PageOrigin>>(*this, profile, [profile](corvane_sqlite::Database& database) {
        return sites_logged(sites::popup_sites(database), "popup_sites failed for profile", profile);
      }))};
}

corvane_core::ports::store::Within2s<bool> SqliteStore::set_popup_site(ProfileId profile, PageOrigin origin,
                                                                       bool allowed) {
  auto stored = ops_call<bool>(
      *this, profile, [profile, origin = std::move(origin), allowed](corvane_sqlite::Database& database) {
        return sites_logged(sites::set_popup_site(database, origin, allowed),
                            "set_popup_site failed for profile", profile);
      });
  return {stored.value_or(false)};
}

corvane_core::ports::store::Within2s<std::optional<std::vector<std::pair<PageOrigin, std::string>>>>
SqliteStore::app_link_sites(ProfileId profile) {
  return {ops_value(ops_call<std::vector<std::pair<PageOrigin, std::string>>>(
      *this, profile, [profile](corvane_sqlite::Database& database) {
        return sites_logged(sites::app_link_sites(database), "app_link_sites failed for profile", profile);
      }))};
}

corvane_core::ports::store::Within2s<bool> SqliteStore::set_app_link_site(ProfileId profile,
                                                                          PageOrigin origin,
                                                                          std::string scheme, bool allowed) {
  auto stored =
      ops_call<bool>(*this, profile,
                     [profile, origin = std::move(origin), scheme = std::move(scheme),
                      allowed](corvane_sqlite::Database& database) {
                       return sites_logged(sites::set_app_link_site(database, origin, scheme, allowed),
                                           "set_app_link_site failed for profile", profile);
                     });
  return {stored.value_or(false)};
}

corvane_core::ports::store::Within2s<std::optional<std::vector<std::pair<PageOrigin, bool>>>>
SqliteStore::download_sites(ProfileId profile) {
  return {ops_value(ops_call<std::vector<std::pair<PageOrigin, bool>>>(
      *this, profile, [profile](corvane_sqlite::Database& database) {
        return sites_logged(sites::download_sites(database), "download_sites failed for profile", profile);
      }))};
}

corvane_core::ports::store::Within2s<bool> SqliteStore::set_download_site(ProfileId profile,
                                                                          PageOrigin origin,
                                                                          site_lists::SiteDecision decision) {
  auto stored = ops_call<bool>(
      *this, profile, [profile, origin = std::move(origin), decision](corvane_sqlite::Database& database) {
        return sites_logged(sites::set_download_site(database, origin, decision),
                            "set_download_site failed for profile", profile);
      });
  return {stored.value_or(false)};
}

// --- The front-end documents -----------------------------------------------------------------------------

void SqliteStore::tiro_call(ProfileId profile, corvane_core::tiro::TiroCall call,
                            ports::Reply<ports::store::TiroAnswer> reply) {
  static_cast<void>(
      post_task(HubTask{[profile, call = std::move(call), reply = std::move(reply)](hub::Hub& hub) mutable {
        std::move(reply).answer(hub::tiro::tiro_call(hub, profile, call));
      }}));
}

void SqliteStore::tiro_library_call(ProfileId profile, corvane_core::tiro_library::TiroLibraryCall call,
                                    ports::Reply<ports::store::TiroLibraryAnswer> reply) {
  static_cast<void>(
      post_task(HubTask{[profile, call = std::move(call), reply = std::move(reply)](hub::Hub& hub) mutable {
        std::move(reply).answer(hub::tiro::tiro_library_call(hub, profile, call));
      }}));
}

void SqliteStore::image_visibility_call(ProfileId profile,
                                        corvane_core::image_visibility::ImageVisibilityCall call,
                                        ports::Reply<ports::store::ImageVisibilityAnswer> reply) {
  static_cast<void>(
      post_task(HubTask{[profile, call = std::move(call), reply = std::move(reply)](hub::Hub& hub) mutable {
        std::move(reply).answer(hub::image_visibility::image_visibility_call(hub, profile, call));
      }}));
}

}  // namespace corvane_store::actor
