#include "corvane_store/hub/favicons.hpp"

#include <chrono>
#include <cstring>
#include <limits>

#include "corvane_core/navigation.hpp"
#include "corvane_sqlite/transaction.hpp"
#include "corvane_store/hub/clock.hpp"
#include "corvane_url/url.hpp"

namespace corvane_store::hub::favicons {

namespace {

// The statements of each table, so that no table or column name is ever formatted into SQL.
struct FaviconStatements {
  std::string_view bounded_icon;  // ?1 key, ?2 the raster size
  std::string_view fetched_at;    // ?1 key
  std::string_view bounded_icon_with_time;
};

constexpr FaviconStatements kOriginStatements{
    "SELECT CASE WHEN length(icon) <= ?2 THEN icon END FROM favicons WHERE origin = ?1",
    "SELECT fetched_at FROM favicons WHERE origin = ?1",
    "SELECT CASE WHEN length(icon) <= ?2 THEN icon END, fetched_at FROM favicons WHERE origin = ?1",
};

constexpr FaviconStatements kPageStatements{
    "SELECT CASE WHEN length(icon) <= ?2 THEN icon END FROM page_favicons WHERE page = ?1",
    "SELECT fetched_at FROM page_favicons WHERE page = ?1",
    "SELECT CASE WHEN length(icon) <= ?2 THEN icon END, fetched_at FROM page_favicons WHERE page = ?1",
};

const FaviconStatements& favicon_statements(IconTable table) {
  return table == IconTable::Origins ? kOriginStatements : kPageStatements;
}

std::span<const std::byte> favicon_bytes(std::span<const std::uint8_t> raster) {
  return std::as_bytes(raster);
}

// The blob of a column as a raster, when it is exactly one; a NULL (an icon over the bound) or a blob of
// another size is none.
std::optional<Raster> favicon_raster_column(corvane_sqlite::Statement& statement, int column) {
  if (statement.column_is_null(column)) return std::nullopt;
  const auto blob = statement.column_blob(column);
  if (blob.size() != kRasterBytes) return std::nullopt;
  Raster raster(kRasterBytes);
  std::memcpy(raster.data(), blob.data(), kRasterBytes);
  return raster;
}

// now - then, held at the 64-bit limits.
std::int64_t favicon_age_between(std::int64_t now, std::int64_t then) {
  std::int64_t age = 0;
  if (__builtin_sub_overflow(now, then, &age)) {
    return then < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  }
  return age;
}

}  // namespace

bool is_storable_icon_url(std::string_view key) {
  if (key.size() > kMaxOriginKeyBytes || !corvane_core::navigation::is_allowed_str(key)) return false;
  auto url = corvane_url::Url::parse(key);
  if (!url) return false;
  const auto origin = url->origin();
  return !origin.is_opaque() && origin.serialize() == key;
}

bool is_storable_page_key(std::string_view key) {
  return key.size() <= kMaxPageKeyBytes && corvane_core::navigation::is_allowed_str(key) &&
         corvane_core::icon::is_page_key(key);
}

std::optional<IconTable> icon_table(std::string_view key) {
  if (is_storable_icon_url(key)) return IconTable::Origins;
  if (is_storable_page_key(key)) return IconTable::Pages;
  return std::nullopt;
}

std::optional<std::string_view> raster_content_type(std::string_view key, std::size_t raster_bytes) {
  if (raster_bytes != kRasterBytes || !icon_table(key)) return std::nullopt;
  return kRasterContentType;
}

corvane_base::Result<void, StoreError> save_favicon(corvane_sqlite::Database& db, std::string_view key,
                                                    std::span<const std::uint8_t> raster, std::int64_t now) {
  const auto table = icon_table(key);
  if (!table || !raster_content_type(key, raster.size())) {
    return std::unexpected(StoreError::message("invalid favicon"));
  }
  auto transaction = TRY(corvane_sqlite::Transaction::begin(db));
  if (*table == IconTable::Pages) {
    {
      auto upsert =
          TRY(db.cached("INSERT INTO page_favicons(page, icon, fetched_at) VALUES (?1, ?2, ?3) "
                        "ON CONFLICT(page) DO UPDATE SET icon = ?2, fetched_at = ?3"));
      TRY(upsert->bind_text(1, key));
      TRY(upsert->bind_blob(2, favicon_bytes(raster)));
      TRY(upsert->bind_int(3, now));
      TRY(upsert->run());
    }
    auto trim =
        TRY(db.cached("DELETE FROM page_favicons WHERE page IN (SELECT page FROM page_favicons "
                      "ORDER BY fetched_at DESC, rowid DESC LIMIT -1 OFFSET ?1)"));
    TRY(trim->bind_int(1, kMaxPageIcons));
    TRY(trim->run());
  } else {
    {
      auto upsert = TRY(
          db.cached("INSERT INTO favicons(origin, content_type, icon, fetched_at) VALUES (?1, ?2, ?3, ?4) "
                    "ON CONFLICT(origin) DO UPDATE SET content_type = ?2, icon = ?3, fetched_at = ?4"));
      TRY(upsert->bind_text(1, key));
      TRY(upsert->bind_text(2, kRasterContentType));
      TRY(upsert->bind_blob(3, favicon_bytes(raster)));
      TRY(upsert->bind_int(4, now));
      TRY(upsert->run());
    }
    {
      // Rows left by earlier icon formats are not rasters; they go at every origin save.
      auto other_sizes = TRY(db.cached("DELETE FROM favicons WHERE length(icon) <> ?1"));
      TRY(other_sizes->bind_int(1, static_cast<std::int64_t>(kRasterBytes)));
      TRY(other_sizes->run());
    }
    auto trim =
        TRY(db.cached("DELETE FROM favicons WHERE origin IN (SELECT origin FROM favicons "
                      "ORDER BY fetched_at DESC, origin LIMIT -1 OFFSET ?1)"));
    TRY(trim->bind_int(1, kMaxOriginIcons));
    TRY(trim->run());
  }
  TRY(transaction.commit());
  return {};
}

corvane_base::Result<std::optional<StoredRaster>, StoreError> read_raster(corvane_sqlite::Database& db,
                                                                          std::string_view key) {
  const auto table = icon_table(key);
  if (!table) return std::optional<StoredRaster>();
  auto query = TRY(db.cached(favicon_statements(*table).bounded_icon));
  TRY(query->bind_text(1, key));
  TRY(query->bind_int(2, static_cast<std::int64_t>(kRasterBytes)));
  if (!TRY(query->step())) return std::optional<StoredRaster>();
  auto raster = favicon_raster_column(*query, 0);
  if (!raster) return std::optional<StoredRaster>();
  return std::optional<StoredRaster>(StoredRaster{std::move(*raster), std::string(kRasterContentType)});
}

corvane_base::Result<std::optional<std::int64_t>, StoreError> favicon_age(corvane_sqlite::Database& db,
                                                                          std::string_view key,
                                                                          std::int64_t now) {
  const auto table = icon_table(key);
  if (!table) return std::optional<std::int64_t>();
  auto query = TRY(db.cached(favicon_statements(*table).fetched_at));
  TRY(query->bind_text(1, key));
  if (!TRY(query->step())) return std::optional<std::int64_t>();
  return std::optional<std::int64_t>(favicon_age_between(now, query->column_int(0)));
}

corvane_base::Result<std::optional<std::pair<Raster, std::int64_t>>, StoreError> raster_with_age(
    corvane_sqlite::Database& db, std::string_view key, std::int64_t now) {
  using Answer = std::optional<std::pair<Raster, std::int64_t>>;
  const auto table = icon_table(key);
  if (!table) return Answer();
  auto query = TRY(db.cached(favicon_statements(*table).bounded_icon_with_time));
  TRY(query->bind_text(1, key));
  TRY(query->bind_int(2, static_cast<std::int64_t>(kRasterBytes)));
  if (!TRY(query->step())) return Answer();
  auto raster = favicon_raster_column(*query, 0);
  if (!raster) return Answer();
  return Answer(std::pair(std::move(*raster), favicon_age_between(now, query->column_int(1))));
}

corvane_base::Result<std::vector<std::pair<std::string, Raster>>, StoreError> read_rasters(
    corvane_sqlite::Database& db, std::span<const std::string> keys) {
  std::vector<std::pair<std::string, Raster>> found;
  for (const auto& key : keys) {
    auto stored = TRY(read_raster(db, key));
    if (stored) found.emplace_back(key, std::move(stored->raster));
  }
  return found;
}

corvane_base::Result<std::uint64_t, StoreError> forget_page_favicon(corvane_sqlite::Database& db,
                                                                    std::string_view key) {
  if (icon_table(key) != IconTable::Pages) return 0;
  auto statement = TRY(db.cached("DELETE FROM page_favicons WHERE page = ?1"));
  TRY(statement->bind_text(1, key));
  TRY(statement->run());
  return static_cast<std::uint64_t>(db.changes());
}

corvane_base::Result<std::uint64_t, StoreError> import_favicons(
    corvane_sqlite::Database& db, std::span<const std::pair<std::string, Raster>> icons, std::int64_t now) {
  auto transaction = TRY(corvane_sqlite::Transaction::begin(db));
  std::int64_t stored = 0;
  {
    auto count = TRY(db.cached("SELECT count(*) FROM favicons"));
    TRY(count->step());
    stored = count->column_int(0);
  }
  const std::int64_t room = stored <= kMaxOriginIcons ? kMaxOriginIcons - stored : 0;
  const auto quota = static_cast<std::uint64_t>(std::min(room, kMaxImportedIcons));
  std::uint64_t imported = 0;
  for (const auto& [key, raster] : icons) {
    if (imported >= quota) break;
    if (raster.size() != kRasterBytes || !is_storable_icon_url(key)) continue;
    auto insert =
        TRY(db.cached("INSERT INTO favicons(origin, content_type, icon, fetched_at) VALUES (?1, ?2, ?3, ?4) "
                      "ON CONFLICT(origin) DO NOTHING"));
    TRY(insert->bind_text(1, key));
    TRY(insert->bind_text(2, kRasterContentType));
    TRY(insert->bind_blob(3, favicon_bytes(raster)));
    TRY(insert->bind_int(4, now));
    TRY(insert->run());
    imported += static_cast<std::uint64_t>(db.changes());
  }
  TRY(transaction.commit());
  return imported;
}

}  // namespace corvane_store::hub::favicons
