// The page-icon operations: an icon is kept per origin (key "https://example.com") in `favicons`, or per
// page (key "https://example.com/path") in `page_favicons`, always as a 32 x 32 RGBA raster.

#include <chrono>
#include <cstring>
#include <utility>

#include "corvane_core/icon.hpp"
#include "corvane_core/navigation.hpp"
#include "corvane_store/actor/store.hpp"
#include "corvane_url/url.hpp"

namespace corvane_store::actor {

namespace {

using corvane_core::ids::ProfileId;

constexpr std::size_t kIconOriginKeyLimit = 8192;
constexpr std::size_t kIconPageKeyLimit = 1024;
constexpr std::size_t kIconRasterBytes = 4096;
constexpr std::string_view kIconRasterMediaType = "application/x-corvane-rgba32";

enum class IconKeyKind { Origin, Page };

// Which table a key addresses; none for a key of neither form.
std::optional<IconKeyKind> icon_key_kind(std::string_view key) {
  if (key.size() <= kIconOriginKeyLimit && corvane_core::navigation::is_allowed_str(key)) {
    if (auto url = corvane_url::Url::parse(key); url && url->origin().serialize() == key)
      return IconKeyKind::Origin;
  }
  if (key.size() <= kIconPageKeyLimit && corvane_core::navigation::is_allowed_str(key) &&
      corvane_core::icon::is_page_key(key)) {
    return IconKeyKind::Page;
  }
  return std::nullopt;
}

std::int64_t icon_now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

struct StoredIcon {
  std::vector<std::uint8_t> bytes;
  std::string media_type;
  std::int64_t fetched_at = 0;
};

// The stored icon of the key, read on the store thread.
corvane_base::Result<std::optional<StoredIcon>, StoreError> icon_read(corvane_sqlite::Database& database,
                                                                      IconKeyKind kind,
                                                                      const std::string& key) {
  auto statement = TRY(database.cached(
      kind == IconKeyKind::Origin ? "SELECT icon, content_type, fetched_at FROM favicons WHERE origin = ?1"
                                  : "SELECT icon, NULL, fetched_at FROM page_favicons WHERE page = ?1"));
  TRY(statement->bind_text(1, key));
  const bool row = TRY(statement->step());
  if (!row) return std::optional<StoredIcon>();
  StoredIcon icon;
  const auto blob = statement->column_blob(0);
  icon.bytes.resize(blob.size());
  if (!blob.empty()) std::memcpy(icon.bytes.data(), blob.data(), blob.size());
  icon.media_type = statement->column_is_null(1) ? std::string(kIconRasterMediaType)
                                                 : std::string(statement->column_text(1));
  icon.fetched_at = statement->column_int(2);
  return std::optional<StoredIcon>(std::move(icon));
}

// Reads the key's icon through the store and waits for it.
std::optional<StoredIcon> icon_fetch(SqliteStore& store, const ProfileId& profile, std::string_view key) {
  const auto kind = icon_key_kind(key);
  if (!kind) return std::nullopt;
  auto [completion, reply] = corvane_base::make_reply<std::optional<StoredIcon>>();
  const bool queued = store.post_task(HubTask{[profile, kind = *kind, key = std::string(key),
                                               completion = std::move(completion)](hub::Hub& hub) mutable {
    corvane_sqlite::Database* database = hub.profile(profile);
    if (database == nullptr) return;  // the completion is abandoned: no answer
    auto icon = icon_read(*database, kind, key);
    std::move(completion).finish(icon ? std::move(*icon) : std::nullopt);
  }});
  if (!queued) return std::nullopt;
  auto answer = reply.wait_for(kReadWait);
  if (!answer) return std::nullopt;
  return std::move(*answer);
}

}  // namespace

corvane_core::ports::store::Within2s<std::optional<std::int64_t>> SqliteStore::favicon_age(
    ProfileId profile, std::string_view key) {
  auto icon = icon_fetch(*this, profile, key);
  if (!icon) return {std::nullopt};
  return {icon_now_seconds() - icon->fetched_at};
}

void SqliteStore::save_favicon(ProfileId profile, std::string key, std::optional<std::string> source,
                               std::vector<std::uint8_t> raster) {
  static_cast<void>(source);  // where the icon came from is not kept
  const auto kind = icon_key_kind(key);
  if (!kind || raster.size() != kIconRasterBytes) return;
  static_cast<void>(post_task(HubTask{[profile, kind = *kind, key = std::move(key),
                                       raster = std::move(raster),
                                       fetched_at = icon_now_seconds()](hub::Hub& hub) {
    corvane_sqlite::Database* database = hub.profile(profile);
    if (database == nullptr) return;
    auto statement = database->cached(
        kind == IconKeyKind::Origin
            ? "INSERT INTO favicons(origin, content_type, icon, fetched_at) VALUES(?1, ?2, ?3, ?4) "
              "ON CONFLICT(origin) DO UPDATE SET content_type = excluded.content_type, icon = excluded.icon, "
              "fetched_at = excluded.fetched_at"
            : "INSERT INTO page_favicons(page, icon, fetched_at) VALUES(?1, ?3, ?4) "
              "ON CONFLICT(page) DO UPDATE SET icon = excluded.icon, fetched_at = excluded.fetched_at");
    if (!statement) return;
    auto& bound = **statement;
    const auto bytes = std::as_bytes(std::span(raster));
    if (!bound.bind_text(1, key) ||
        (kind == IconKeyKind::Origin && !bound.bind_text(2, kIconRasterMediaType)) ||
        !bound.bind_blob(3, bytes) || !bound.bind_int(4, fetched_at)) {
      return;
    }
    static_cast<void>(bound.run());
  }}));
}

corvane_core::ports::store::Within2s<std::optional<std::pair<std::vector<std::uint8_t>, std::string>>>
SqliteStore::favicon_bytes(ProfileId profile, std::string_view key) {
  auto icon = icon_fetch(*this, profile, key);
  if (!icon) return {std::nullopt};
  return {std::pair(std::move(icon->bytes), std::move(icon->media_type))};
}

void SqliteStore::forget_page_favicon(ProfileId profile, std::string key) {
  const auto kind = icon_key_kind(key);
  if (!kind) return;
  static_cast<void>(post_task(HubTask{[profile, kind = *kind, key = std::move(key)](hub::Hub& hub) {
    corvane_sqlite::Database* database = hub.profile(profile);
    if (database == nullptr) return;
    auto statement =
        database->cached(kind == IconKeyKind::Origin ? "DELETE FROM favicons WHERE origin = ?1"
                                                     : "DELETE FROM page_favicons WHERE page = ?1");
    if (!statement || !(*statement)->bind_text(1, key)) return;
    static_cast<void>((*statement)->run());
  }}));
}

corvane_core::ports::store::Within2s<std::optional<std::pair<std::vector<std::uint8_t>, std::int64_t>>>
SqliteStore::favicon_raster_with_age(ProfileId profile, std::string_view key) {
  auto icon = icon_fetch(*this, profile, key);
  // Only a raster is answered: an icon kept in another form (an older release's image file) is not one.
  if (!icon || icon->bytes.size() != kIconRasterBytes || icon->media_type != kIconRasterMediaType) {
    return {std::nullopt};
  }
  return {std::pair(std::move(icon->bytes), icon_now_seconds() - icon->fetched_at)};
}

}  // namespace corvane_store::actor
