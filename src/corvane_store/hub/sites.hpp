#pragma once
// Five small per-profile stores kept beside the history: the page assistant's past chats (`chats`, at most
// 200, the newest by `updated_ms` then id), the zoom chosen for a site (`site_zoom`, at most 512, the newest
// by `set_at` then insertion), and three lists of per-origin decisions (`popup_sites`, `app_link_sites`,
// `download_sites`, at most 512 entries each). A save trims the oldest chats and zooms at once; a list that
// is full refuses a new entry instead, while an entry already listed can still change. Every list read is one
// bounded statement; the origins read back are kept only when they still read as exact page origins.
//
//   bool saved = TRY(save_chat(db, "chat-1", "space", "Title", updated_ms, body));
//   auto levels = TRY(zoom_levels(db));

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvane_base/error.hpp"
#include "corvane_core/permissions/page/origin.hpp"
#include "corvane_core/site_lists.hpp"
#include "corvane_sqlite/database.hpp"
#include "corvane_store/error.hpp"

namespace corvane_store::hub::sites {

inline constexpr std::int64_t kMaxChats = 200;
inline constexpr std::int64_t kMaxZoomLevels = 512;
inline constexpr std::int64_t kMaxSiteListEntries = 512;

using corvane_core::permissions::page::PageOrigin;
using corvane_core::site_lists::ChatSummary;
using corvane_core::site_lists::SiteDecision;
using corvane_core::site_lists::ZoomLevel;

// --- Chats
// ---------------------------------------------------------------------------------------------------

// The newest `limit` chats (at most 200), newest first; a tie in `updated_ms` lists the greater id first.
corvane_base::Result<std::vector<ChatSummary>, StoreError> chats(corvane_sqlite::Database& db,
                                                                 std::size_t limit);
// A chat's body; none without a chat of that id (or for a text that is not a chat id).
corvane_base::Result<std::optional<std::string>, StoreError> chat(corvane_sqlite::Database& db,
                                                                  std::string_view id);
// Inserts or replaces a chat and trims the table to the newest 200, in one transaction: true when the chat
// is still there afterwards, so a chat older than the 200 newest is accepted, trimmed at once and answered
// false. An id or text out of its bounds answers false without writing.
corvane_base::Result<bool, StoreError> save_chat(corvane_sqlite::Database& db, std::string_view id,
                                                 std::string_view space, std::string_view title,
                                                 std::int64_t updated_ms, std::string_view body);
// True when a chat of that id was there and is gone.
corvane_base::Result<bool, StoreError> delete_chat(corvane_sqlite::Database& db, std::string_view id);
// Deletes the chats updated from `since_seconds` (Unix time) on, or all of them: how many went, held at
// the 32-bit limit. Also the chats' part of clearing browsing data.
corvane_base::Result<std::uint32_t, StoreError> clear_chats(corvane_sqlite::Database& db,
                                                            std::optional<std::int64_t> since_seconds);

// --- Site zoom
// -----------------------------------------------------------------------------------------------

// Every stored zoom (at most 512), the most recently set first.
corvane_base::Result<std::vector<ZoomLevel>, StoreError> zoom_levels(corvane_sqlite::Database& db);
// Stores a site's zoom and trims to the newest 512; without a percent the site goes back to the default
// zoom and its entry is removed (true also when there was none). A site or percent out of bounds answers
// false without writing.
corvane_base::Result<bool, StoreError> save_zoom_level(corvane_sqlite::Database& db, std::string_view site,
                                                       std::optional<std::uint16_t> percent,
                                                       std::int64_t set_at);

// --- Site lists
// ----------------------------------------------------------------------------------------------

// The origins allowed to open pop-up windows, in order.
corvane_base::Result<std::vector<PageOrigin>, StoreError> popup_sites(corvane_sqlite::Database& db);
// Allows (adds) or forgets (removes) an origin; false when the list is full and the origin is new.
corvane_base::Result<bool, StoreError> set_popup_site(corvane_sqlite::Database& db, const PageOrigin& origin,
                                                      bool allowed);

// The (origin, scheme) pairs allowed to open an outside application, in order; a stored scheme that is no
// longer an application-link scheme is left out.
corvane_base::Result<std::vector<std::pair<PageOrigin, std::string>>, StoreError> app_link_sites(
    corvane_sqlite::Database& db);
// As set_popup_site for a pair; false without touching the table for a scheme that is not an
// application-link scheme.
corvane_base::Result<bool, StoreError> set_app_link_site(corvane_sqlite::Database& db,
                                                         const PageOrigin& origin, std::string_view scheme,
                                                         bool allowed);

// The origins with a download decision (true: allowed), in order.
corvane_base::Result<std::vector<std::pair<PageOrigin, bool>>, StoreError> download_sites(
    corvane_sqlite::Database& db);
// Sets (deny, allow) or removes an origin's decision; false when the list is full and the origin is new.
corvane_base::Result<bool, StoreError> set_download_site(corvane_sqlite::Database& db,
                                                         const PageOrigin& origin, SiteDecision decision);

}  // namespace corvane_store::hub::sites
