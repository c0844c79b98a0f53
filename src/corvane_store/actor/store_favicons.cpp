// The page-icon operations: the key and raster checks made on the caller's thread, the call posted to the
// store thread (hub/favicons.hpp does the SQL) and the failure value when no answer comes.

#include <set>
#include <string_view>
#include <utility>

#include "corvane_base/log.hpp"
#include "corvane_store/actor/ops_call.hpp"
#include "corvane_store/actor/store.hpp"
#include "corvane_store/hub/clock.hpp"
#include "corvane_store/hub/favicons.hpp"

namespace corvane_store::actor {

namespace {

using corvane_core::ids::ProfileId;
namespace favicons = hub::favicons;

constexpr std::string_view kFaviconLogTarget = "store";
constexpr std::chrono::seconds kFaviconImportWait{60};

using FaviconRaster = std::vector<std::uint8_t>;

// Runs a write that nobody waits for on the profile's connection (after the pending session, which may be
// the one that registers the profile); a refused profile does nothing and logs nothing, a failure of the
// write logs `message`.
void favicon_write(
    SqliteStore& store, const ProfileId& profile, std::string_view message,
    std::move_only_function<corvane_base::Result<void, StoreError>(corvane_sqlite::Database&)> write) {
  static_cast<void>(
      store.post_task(HubTask{[profile, message, write = std::move(write)](hub::Hub& hub) mutable {
        auto database = hub.connection_for(profile);
        if (!database) return;
        if (auto written = write(**database); !written) {
          corvane_base::log::error(kFaviconLogTarget, message, {{"error", to_string(written.error())}});
        }
      }}));
}

bool favicon_keys_ok(const std::vector<std::string>& keys) {
  if (keys.size() > favicons::kMaxBatchKeys) return false;
  std::set<std::string_view> seen;
  for (const auto& key : keys) {
    if (!favicons::icon_table(key) || !seen.insert(key).second) return false;
  }
  return true;
}

}  // namespace

corvane_core::ports::store::Within<std::optional<std::uint64_t>, 60> SqliteStore::import_favicons(
    ProfileId profile, std::vector<std::pair<std::string, FaviconRaster>> icons) {
  return {ops_value(ops_call<std::uint64_t>(
      *this, profile,
      [icons = std::move(icons)](corvane_sqlite::Database& database) {
        auto imported = favicons::import_favicons(database, icons, hub::unix_seconds_now());
        if (!imported) {
          corvane_base::log::error(kFaviconLogTarget, "import_favicons failed",
                                   {{"error", to_string(imported.error())}});
        }
        return imported;
      },
      kFaviconImportWait))};
}

corvane_core::ports::store::Within2s<std::optional<std::int64_t>> SqliteStore::favicon_age(
    ProfileId profile, std::string_view key) {
  if (!favicons::icon_table(key)) return {std::nullopt};
  auto age = ops_call<std::optional<std::int64_t>>(
      *this, profile, [key = std::string(key)](corvane_sqlite::Database& database) {
        return favicons::favicon_age(database, key, hub::unix_seconds_now());
      });
  return {age ? *age : std::nullopt};
}

void SqliteStore::save_favicon(ProfileId profile, std::string key, std::optional<std::string> source,
                               std::vector<std::uint8_t> raster) {
  static_cast<void>(source);  // where the icon came from is not kept
  if (!favicons::raster_content_type(key, raster.size())) return;
  favicon_write(*this, profile, "save_favicon failed",
                [key = std::move(key), raster = std::move(raster)](corvane_sqlite::Database& database) {
                  return favicons::save_favicon(database, key, raster, hub::unix_seconds_now());
                });
}

corvane_core::ports::store::Within2s<std::optional<std::pair<FaviconRaster, std::string>>>
SqliteStore::favicon_bytes(ProfileId profile, std::string_view key) {
  if (!favicons::icon_table(key)) return {std::nullopt};
  auto stored = ops_call<std::optional<favicons::StoredRaster>>(
      *this, profile, [key = std::string(key)](corvane_sqlite::Database& database) {
        return favicons::read_raster(database, key);
      });
  if (!stored || !*stored) return {std::nullopt};
  return {std::pair(std::move((*stored)->raster), std::move((*stored)->content_type))};
}

void SqliteStore::forget_page_favicon(ProfileId profile, std::string key) {
  if (!favicons::icon_table(key)) return;
  favicon_write(
      *this, profile, "forget_page_favicon failed",
      [key = std::move(key)](corvane_sqlite::Database& database) -> corvane_base::Result<void, StoreError> {
        TRY(favicons::forget_page_favicon(database, key));
        return {};
      });
}

corvane_core::ports::store::Within2s<std::optional<std::pair<FaviconRaster, std::int64_t>>>
SqliteStore::favicon_raster_with_age(ProfileId profile, std::string_view key) {
  if (!favicons::icon_table(key)) return {std::nullopt};
  auto raster = ops_call<std::optional<std::pair<FaviconRaster, std::int64_t>>>(
      *this, profile, [key = std::string(key)](corvane_sqlite::Database& database) {
        return favicons::raster_with_age(database, key, hub::unix_seconds_now());
      });
  return {raster ? std::move(*raster) : std::nullopt};
}

corvane_core::ports::store::Within2s<std::vector<std::pair<std::string, FaviconRaster>>>
SqliteStore::favicon_rasters(ProfileId profile, std::vector<std::string> keys) {
  using Rasters = std::vector<std::pair<std::string, FaviconRaster>>;
  if (!favicon_keys_ok(keys)) return {Rasters{}};
  auto rasters =
      ops_call<Rasters>(*this, profile, [keys = std::move(keys)](corvane_sqlite::Database& database) {
        return favicons::read_rasters(database, keys);
      });
  return {rasters ? std::move(*rasters) : Rasters{}};
}

}  // namespace corvane_store::actor
