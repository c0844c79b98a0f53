#include "corvane_store/hub/favicons.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_base/temp_dir.hpp"
#include "corvane_store/migrations/families.hpp"
#include "corvane_store/schema_test_support.hpp"

namespace corvane_store::hub::favicons {
namespace {

using schema_test_support::query_int;

Raster raster_of(std::uint8_t fill, std::size_t size = kRasterBytes) {
  return Raster(size, fill);
}

// A profile database of the store's real schema in a temporary folder.
class FaviconTable : public ::testing::Test {
 protected:
  FaviconTable() : db_(schema_test_support::open_profile_file(dir_ / "profile.sqlite")) {
    schema_test_support::build_to(db_, migrations::profile_family(), migrations::kProfileVersion);
  }

  void exec(std::string_view sql) {
    auto done = db_.exec(sql);
    ASSERT_TRUE(done.has_value()) << done.error().message;
  }
  std::int64_t origins() { return query_int(db_, "SELECT count(*) FROM favicons"); }
  std::int64_t pages() { return query_int(db_, "SELECT count(*) FROM page_favicons"); }
  // Fills `favicons` with `count` origin rasters "https://o<i>.example", fetched at i.
  void fill_origins(int count) {
    exec("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < " +
         std::to_string(count) +
         ") INSERT INTO favicons(origin, content_type, icon, fetched_at) "
         "SELECT 'https://o' || i || '.example', 'application/x-corvane-rgba32', zeroblob(4096), i FROM n");
  }

  corvane_base::TempDir dir_{"favicons"};
  corvane_sqlite::Database db_;
};

TEST(FaviconKeys, OriginKeysAndPageKeysSelectTheirTables) {
  const std::string long_path = "https://a.example/" + std::string(1024 - 18, 'p');
  ASSERT_EQ(long_path.size(), 1024u);
  struct Case {
    std::string key;
    std::optional<IconTable> table;
  };
  const std::vector<Case> cases = {
      {"https://example.com", IconTable::Origins},
      {"http://example.com:8080", IconTable::Origins},
      {"https://[::1]", IconTable::Origins},
      {"https://example.com/", IconTable::Pages},
      {"https://example.com/a/b", IconTable::Pages},
      {long_path, IconTable::Pages},
      {long_path + "p", std::nullopt},              // 1,025 bytes
      {"https://Example.com", std::nullopt},        // not the origin's exact form
      {"https://example.com:443", std::nullopt},    // the default port written out
      {"https://example.com/a?q=1", std::nullopt},  // a page key has no query
      {"https://example.com/a#f", std::nullopt},    // nor a fragment
      {"https://user@example.com", std::nullopt},   // nor credentials
      {"ftp://example.com", std::nullopt},
      {"data:text/plain,x", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(icon_table(c.key), c.table) << c.key;
    EXPECT_EQ(is_storable_icon_url(c.key), c.table == IconTable::Origins) << c.key;
    EXPECT_EQ(is_storable_page_key(c.key), c.table == IconTable::Pages) << c.key;
  }
  EXPECT_EQ(raster_content_type("https://example.com", 4096), kRasterContentType);
  EXPECT_EQ(raster_content_type("https://example.com/a", 4096), kRasterContentType);
  EXPECT_EQ(raster_content_type("https://example.com", 4095), std::nullopt);
  EXPECT_EQ(raster_content_type("https://example.com", 4097), std::nullopt);
  EXPECT_EQ(raster_content_type("https://Example.com", 4096), std::nullopt);
}

TEST_F(FaviconTable, APageAndItsOriginKeepAnIconEach) {
  ASSERT_TRUE(save_favicon(db_, "https://a.example/page", raster_of(1), 100).has_value());
  ASSERT_TRUE(save_favicon(db_, "https://a.example", raster_of(2), 100).has_value());
  EXPECT_EQ(origins(), 1);
  EXPECT_EQ(pages(), 1);
  EXPECT_EQ(read_raster(db_, "https://a.example/page").value(),
            std::optional<StoredRaster>(StoredRaster{raster_of(1), "application/x-corvane-rgba32"}));
  EXPECT_EQ(read_raster(db_, "https://a.example").value(),
            std::optional<StoredRaster>(StoredRaster{raster_of(2), "application/x-corvane-rgba32"}));
  EXPECT_EQ(read_raster(db_, "https://b.example").value(), std::nullopt);

  // A save refreshes the raster and the time its age counts from; a clock gone back gives a negative age.
  ASSERT_TRUE(save_favicon(db_, "https://a.example/page", raster_of(3), 200).has_value());
  EXPECT_EQ(favicon_age(db_, "https://a.example/page", 200).value(), std::optional<std::int64_t>(0));
  EXPECT_EQ(favicon_age(db_, "https://a.example", 190).value(), std::optional<std::int64_t>(90));
  EXPECT_EQ(favicon_age(db_, "https://a.example/page", 150).value(), std::optional<std::int64_t>(-50));
  EXPECT_EQ(favicon_age(db_, "https://b.example", 150).value(), std::nullopt);
  EXPECT_EQ(raster_with_age(db_, "https://a.example/page", 205).value(),
            std::optional(std::pair(raster_of(3), std::int64_t{5})));

  const std::vector<std::string> keys = {"https://b.example", "https://a.example", "https://a.example/page"};
  auto rasters = read_rasters(db_, keys);
  ASSERT_TRUE(rasters.has_value());
  EXPECT_EQ(*rasters, (std::vector<std::pair<std::string, Raster>>{
                          {"https://a.example", raster_of(2)}, {"https://a.example/page", raster_of(3)}}));

  // Only a page's icon is forgotten on its own.
  EXPECT_EQ(forget_page_favicon(db_, "https://a.example").value(), 0u);
  EXPECT_EQ(origins(), 1);
  EXPECT_EQ(forget_page_favicon(db_, "https://a.example/page").value(), 1u);
  EXPECT_EQ(pages(), 0);
}

TEST_F(FaviconTable, WhatIsNotARasterIsNeitherSavedNorRead) {
  for (std::size_t size : {std::size_t{4095}, std::size_t{4097}, std::size_t{0}}) {
    auto saved = save_favicon(db_, "https://a.example", raster_of(1, size), 1);
    EXPECT_EQ(schema_test_support::failure_text(saved), "invalid favicon") << size;
  }
  EXPECT_EQ(schema_test_support::failure_text(save_favicon(db_, "https://A.example", raster_of(1), 1)),
            "invalid favicon");
  EXPECT_EQ(origins(), 0);

  // Rows of earlier formats: read as absent, and gone at the next origin save.
  exec(
      "INSERT INTO favicons(origin, content_type, icon, fetched_at) VALUES "
      "('https://small.example', 'image/png', zeroblob(100), 1), "
      "('https://large.example', 'image/png', zeroblob(5000), 1)");
  EXPECT_EQ(read_raster(db_, "https://small.example").value(), std::nullopt);
  EXPECT_EQ(read_raster(db_, "https://large.example").value(), std::nullopt);
  EXPECT_EQ(raster_with_age(db_, "https://large.example", 5).value(), std::nullopt);
  EXPECT_EQ(favicon_age(db_, "https://large.example", 5).value(), std::optional<std::int64_t>(4));
  ASSERT_TRUE(save_favicon(db_, "https://a.example", raster_of(1), 2).has_value());
  EXPECT_EQ(query_int(db_, "SELECT count(*) FROM favicons WHERE length(icon) <> 4096"), 0);
  EXPECT_EQ(origins(), 1);
}

TEST_F(FaviconTable, SavesKeepTheMostRecentlySavedRows) {
  // 513 pages saved in the same second: the one inserted first goes first.
  for (int i = 0; i < 513; ++i) {
    ASSERT_TRUE(save_favicon(db_, "https://a.example/" + std::to_string(i), raster_of(1), 50).has_value());
  }
  EXPECT_EQ(pages(), 512);
  EXPECT_EQ(read_raster(db_, "https://a.example/0").value(), std::nullopt);
  EXPECT_NE(read_raster(db_, "https://a.example/1").value(), std::nullopt);
  // A later second outranks every earlier one: saving page 0 again evicts page 1.
  ASSERT_TRUE(save_favicon(db_, "https://a.example/0", raster_of(1), 51).has_value());
  EXPECT_EQ(pages(), 512);
  EXPECT_EQ(read_raster(db_, "https://a.example/1").value(), std::nullopt);
  EXPECT_NE(read_raster(db_, "https://a.example/0").value(), std::nullopt);

  fill_origins(1024);
  ASSERT_TRUE(save_favicon(db_, "https://new.example", raster_of(1), 5000).has_value());
  EXPECT_EQ(origins(), 1024);
  EXPECT_EQ(read_raster(db_, "https://o0.example").value(), std::nullopt);
  EXPECT_NE(read_raster(db_, "https://o1.example").value(), std::nullopt);
}

TEST_F(FaviconTable, ImportsFillOnlyTheRoomLeft) {
  std::vector<std::pair<std::string, Raster>> icons;
  for (int i = 0; i < 600; ++i)
    icons.emplace_back("https://n" + std::to_string(i) + ".example", raster_of(9));
  fill_origins(900);
  EXPECT_EQ(import_favicons(db_, icons, 7).value(), 124u);
  EXPECT_EQ(origins(), 1024);
  EXPECT_EQ(import_favicons(db_, icons, 7).value(), 0u);
  EXPECT_EQ(origins(), 1024);
}

TEST_F(FaviconTable, ImportsSkipPagesOtherSizesAndKnownOrigins) {
  ASSERT_TRUE(save_favicon(db_, "https://known.example", raster_of(1), 3).has_value());
  const std::vector<std::pair<std::string, Raster>> icons = {
      {"https://page.example/a", raster_of(2)}, {"https://small.example", raster_of(2, 4095)},
      {"https://known.example", raster_of(2)},  {"https://new.example", raster_of(2)},
      {"https://new.example", raster_of(3)},
  };
  EXPECT_EQ(import_favicons(db_, icons, 7).value(), 1u);
  EXPECT_EQ(pages(), 0);
  EXPECT_EQ(origins(), 2);
  EXPECT_EQ(read_raster(db_, "https://known.example").value()->raster, raster_of(1));
  EXPECT_EQ(read_raster(db_, "https://new.example").value()->raster, raster_of(2));
  EXPECT_EQ(favicon_age(db_, "https://new.example", 7).value(), std::optional<std::int64_t>(0));

  // 513 new origins: 512 at most per import.
  std::vector<std::pair<std::string, Raster>> many;
  for (int i = 0; i < 513; ++i) many.emplace_back("https://m" + std::to_string(i) + ".example", raster_of(4));
  EXPECT_EQ(import_favicons(db_, many, 8).value(), 512u);
}

}  // namespace
}  // namespace corvane_store::hub::favicons
