#pragma once
// Page icons of a profile, kept as fixed 32 x 32 RGBA rasters of 4,096 bytes in two tables: `favicons`,
// under an origin key ("https://example.com", shared by every page of the site, at most 1,024 rows), and
// `page_favicons`, under a page key ("https://example.com/path", one page, at most 512 rows). A save keeps
// only the most recently saved rows of its table; a raster of any other size is never stored, imported or
// answered, and a stored one of another size reads as absent.
//
//   TRY(save_favicon(db, "https://example.com", raster, unix_seconds_now()));
//   auto icon = TRY(read_raster(db, "https://example.com/path"));   // none when there is none

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvane_base/error.hpp"
#include "corvane_core/icon.hpp"
#include "corvane_sqlite/database.hpp"
#include "corvane_store/error.hpp"
#include "corvane_store/hub/clock.hpp"

namespace corvane_store::hub::favicons {

inline constexpr std::size_t kMaxOriginKeyBytes = 8192;
inline constexpr std::size_t kMaxPageKeyBytes = corvane_core::icon::kMaxPageKeyBytes;
inline constexpr std::size_t kRasterBytes = corvane_core::icon::kBitmapBytes;
inline constexpr std::string_view kRasterContentType = "application/x-corvane-rgba32";
inline constexpr std::int64_t kMaxOriginIcons = 1024;
inline constexpr std::int64_t kMaxPageIcons = 512;
// At most this many new origin icons per import, and this many keys per batch read.
inline constexpr std::int64_t kMaxImportedIcons = 512;
inline constexpr std::size_t kMaxBatchKeys = 512;

using Raster = std::vector<std::uint8_t>;

// A stored raster with its content type.
struct StoredRaster {
  Raster raster;
  std::string content_type;

  bool operator==(const StoredRaster&) const = default;
};

// An origin key: at most 8,192 bytes, allowed by the navigation rules, and byte for byte the ASCII
// serialisation of the tuple origin of the URL it parses as.
bool is_storable_icon_url(std::string_view key);
// A page key: at most 1,024 bytes, allowed by the navigation rules, and exactly the page key of itself.
bool is_storable_page_key(std::string_view key);

// The table a key selects. A serialised origin has no path, so no key is of both kinds; the origin test
// comes first all the same.
enum class IconTable { Origins, Pages };
std::optional<IconTable> icon_table(std::string_view key);

// "application/x-corvane-rgba32" for a key of either kind and a raster of exactly 4,096 bytes; none for
// anything else.
std::optional<std::string_view> raster_content_type(std::string_view key, std::size_t raster_bytes);

// Stores the raster under the key, `fetched_at` = `now`, and trims the key's table to its newest rows (an
// origin save also drops every origin row whose icon is not 4,096 bytes), in one transaction. A key of
// neither kind or a raster of another size is refused with "invalid favicon" and changes nothing.
corvane_base::Result<void, StoreError> save_favicon(corvane_sqlite::Database& db, std::string_view key,
                                                    std::span<const std::uint8_t> raster, std::int64_t now);

// The raster stored under the key with its content type; none for no row, a key of neither kind or a stored
// icon of another size (one larger than the raster is not even read into memory).
corvane_base::Result<std::optional<StoredRaster>, StoreError> read_raster(corvane_sqlite::Database& db,
                                                                          std::string_view key);

// How many seconds before `now` the key's icon was saved (negative when the clock went back); none without
// a row.
corvane_base::Result<std::optional<std::int64_t>, StoreError> favicon_age(corvane_sqlite::Database& db,
                                                                          std::string_view key,
                                                                          std::int64_t now);

// The raster with its age as favicon_age counts it; none unless a raster of exactly 4,096 bytes is stored.
corvane_base::Result<std::optional<std::pair<Raster, std::int64_t>>, StoreError> raster_with_age(
    corvane_sqlite::Database& db, std::string_view key, std::int64_t now);

// read_raster for each key in order: the keys that have a raster, with it.
corvane_base::Result<std::vector<std::pair<std::string, Raster>>, StoreError> read_rasters(
    corvane_sqlite::Database& db, std::span<const std::string> keys);

// Deletes the page icon of a page key; an origin key (or any other text) changes nothing, since origin
// icons are not forgotten one by one. The number of rows deleted.
corvane_base::Result<std::uint64_t, StoreError> forget_page_favicon(corvane_sqlite::Database& db,
                                                                    std::string_view key);

// Imports origin icons from another browser, in order, in one transaction: at most 512, and no more than
// leave the table at 1,024 rows. Entries with a page key, another key or a raster of another size are
// skipped; an origin that already has an icon keeps it and does not count. The number imported.
corvane_base::Result<std::uint64_t, StoreError> import_favicons(
    corvane_sqlite::Database& db, std::span<const std::pair<std::string, Raster>> icons, std::int64_t now);

}  // namespace corvane_store::hub::favicons
