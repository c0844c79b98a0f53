#include "corvane_store/hub/blocker/readers.hpp"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "corvane_base/temp_dir.hpp"
#include "corvane_json/record.hpp"

namespace corvane_store::hub::blocker {
namespace {

namespace sites = corvane_core::blocker::sites;
using corvane_core::blocker::statistics::BlockerStatistics;

std::string preferences(std::string_view paused = "[]", std::string_view hides = "[]",
                        std::string_view version = "1", std::string_view next_hide_id = "3",
                        std::string_view revision = "2") {
  return R"({"version":)" + std::string(version) + R"(,"revision":)" + std::string(revision) +
         R"(,"next_hide_id":)" + std::string(next_hide_id) + R"(,"paused":)" + std::string(paused) +
         R"(,"hides":)" + std::string(hides) + "}";
}

std::string many_sites(int count) {
  std::string out = "[";
  for (int i = 0; i < count; ++i)
    out += (i ? ",\"" : "\"") + std::string("s") + std::to_string(i) + ".example\"";
  return out + "]";
}

TEST(StoredBlockerStatistics, DecodesSevenDays) {
  auto statistics = decode_blocker_statistics(R"({"day":-1,"days":[0,0,0,0,0,0,0]})");
  ASSERT_TRUE(statistics.has_value()) << statistics.error().display();
  EXPECT_EQ(*statistics, (BlockerStatistics{-1, {0, 0, 0, 0, 0, 0, 0}}));

  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {R"({"day":2147483648,"days":[0,0,0,0,0,0,0]})", "invalid value: integer `2147483648`, expected i32"},
      {R"({"day":1,"days":[0,0,0,0,0,0]})", "invalid length 6, expected an array of length 7"},
      {R"({"day":1,"days":[0,0,0,0,0,0,0,0]})", "trailing characters"},
      {R"({"day":1,"days":[0,0,0,0,0,0,-1]})", "invalid value: integer `-1`, expected u64"},
      {R"({"day":1})", "missing field `days`"},
      {R"({"day":1,"days":[0,0,0,0,0,0,0],"total":0})", "unknown field `total`, expected `day` or `days`"},
  };
  for (const auto& c : cases) {
    auto decoded = decode_blocker_statistics(c.text);
    ASSERT_FALSE(decoded.has_value()) << c.text;
    EXPECT_EQ(decoded.error().message(), c.message) << c.text;
  }
}

TEST(StoredSitePreferences, DecodesTheWireFormIntoCheckedPreferences) {
  auto decoded = decode_blocker_site_preferences(preferences(
      R"(["b.example","a.example","b.example"])",
      R"([{"id":2,"site":"a.example","selector":".ad","label":"Ad","enabled":true},[1,"b.example","#x","X",false]])"));
  ASSERT_TRUE(decoded.has_value()) << decoded.error().display();
  ASSERT_EQ(decoded->wire().paused.size(), 2u);
  EXPECT_EQ(decoded->wire().paused[0].text(), "a.example");
  EXPECT_EQ(decoded->wire().paused[1].text(), "b.example");
  ASSERT_EQ(decoded->wire().hides.size(), 2u);
  EXPECT_EQ(decoded->wire().hides[0].id, 2u);  // hides keep their order
  EXPECT_EQ(decoded->wire().hides[1].selector, "#x");
  EXPECT_EQ(decoded->revision(), 2u);

  auto empty = decode_blocker_site_preferences(preferences());
  ASSERT_TRUE(empty.has_value()) << empty.error().display();
  EXPECT_TRUE(empty->wire().hides.empty());

  // What the core writes reads back as it was.
  EXPECT_EQ(decode_blocker_site_preferences(corvane_json::to_json(*decoded)), *decoded);
}

TEST(StoredSitePreferences, RefusesWithTheReadersMessageOrTheRefusalsName) {
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {preferences(R"(["A.example"])"), "InvalidSite"},
      {preferences(R"(["https://a.example/"])"), "InvalidSite"},
      {preferences("[]", R"([{"id":1,"site":"Example.com","selector":"a","label":"b","enabled":true}])"),
       "InvalidSite"},
      {preferences("[]", "[]", "2"), "InvalidRule"},
      {preferences("[]", "[]", "1", "0"), "InvalidRule"},
      {preferences("[]", "[]", "1", "1", "0"), "InvalidRule"},
      {preferences("[]", R"([{"id":3,"site":"a.example","selector":"a","label":"b","enabled":true}])"),
       "InvalidRule"},  // a hide id not below the next one
      {preferences(many_sites(257)), "ResourceLimit"},
      {preferences("[]", R"([{"id":1,"site":"a.example","selector":"a","label":"b"}])"),
       "missing field `enabled`"},
      {preferences("[]", R"([{"id":-1,"site":"a.example","selector":"a","label":"b","enabled":true}])"),
       "invalid value: integer `-1`, expected u64"},
      {preferences("[]", R"([{"id":1,"site":"a.example","selector":"a","label":"b","enabled":true,"x":1}])"),
       "unknown field `x`, expected one of `id`, `site`, `selector`, `label`, `enabled`"},
      {R"({"version":1,"revision":1,"next_hide_id":1,"paused":[]})", "missing field `hides`"},
      {R"({"version":1,"Revision":1})",
       "unknown field `Revision`, expected one of `version`, `revision`, `next_hide_id`, `paused`, `hides`"},
      {"[1,1,1,[]]", "invalid length 4, expected struct SitePreferencesWire with 5 elements"},
  };
  for (const auto& c : cases) {
    auto decoded = decode_blocker_site_preferences(c.text);
    ASSERT_FALSE(decoded.has_value()) << c.text.substr(0, 120);
    EXPECT_EQ(decoded.error().message(), c.message) << c.text.substr(0, 120);
  }
  // 256 paused sites, with a repeat on top, stay within the limit: the repeat is kept once.
  std::string with_repeat = many_sites(256);
  with_repeat.insert(with_repeat.size() - 1, R"(,"s0.example")");
  EXPECT_TRUE(decode_blocker_site_preferences(preferences(with_repeat)).has_value());
}

class StoredBlockerDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto meta = corvane_sqlite::Database::open(dir_ / "meta.sqlite", {});
    auto profile = corvane_sqlite::Database::open(dir_ / "profile.sqlite", {});
    ASSERT_TRUE(meta.has_value() && profile.has_value());
    meta_.emplace(std::move(*meta));
    profile_.emplace(std::move(*profile));
    // The two tables with the columns the schema gives them. The revision column keeps no range check here,
    // so that the reader's own check of a negative revision can be reached.
    ASSERT_TRUE(
        meta_->exec("CREATE TABLE profile_blocker_sites (profile_id TEXT PRIMARY KEY, "
                    "revision INTEGER NOT NULL, payload TEXT NOT NULL) STRICT"));
    ASSERT_TRUE(profile_->exec(
        "CREATE TABLE blocker_statistics (id INTEGER PRIMARY KEY CHECK (id = 1), "
        "payload TEXT NOT NULL CHECK (length(CAST(payload AS BLOB)) BETWEEN 1 AND 512)) STRICT"));
  }

  void store_sites(std::int64_t revision, std::string_view payload) {
    auto insert = meta_->prepare("INSERT OR REPLACE INTO profile_blocker_sites VALUES (?1, ?2, ?3)");
    ASSERT_TRUE(insert.has_value());
    ASSERT_TRUE(insert->bind_text(1, profile_id_.to_string()));
    ASSERT_TRUE(insert->bind_int(2, revision));
    ASSERT_TRUE(insert->bind_text(3, payload));
    ASSERT_TRUE(insert->run());
  }

  corvane_base::TempDir dir_{"stored-blocker"};
  std::optional<corvane_sqlite::Database> meta_;
  std::optional<corvane_sqlite::Database> profile_;
  corvane_core::ids::ProfileId profile_id_ =
      *corvane_core::ids::ProfileId::parse("01ARZ3NDEKTSV4RRFFQ69G5FAV");
};

TEST_F(StoredBlockerDatabaseTest, ReadsTheStatisticsRow) {
  EXPECT_EQ(read_blocker_statistics(*profile_), std::nullopt);
  const BlockerStatistics statistics{20'000, {1, 2, 3, 4, 5, 6, 7}};
  ASSERT_TRUE(profile_->exec("INSERT INTO blocker_statistics VALUES (1, '" +
                             corvane_json::to_json(statistics) + "')"));
  EXPECT_EQ(read_blocker_statistics(*profile_), statistics);
  ASSERT_TRUE(profile_->exec(R"(UPDATE blocker_statistics SET payload = '{"day":1,"days":[1]}')"));
  auto refused = read_blocker_statistics(*profile_);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(to_string(refused.error()), kInvalidBlockerStatistics);
}

TEST_F(StoredBlockerDatabaseTest, ReadsTheSitePreferencesOfTheProfile) {
  EXPECT_EQ(read_blocker_site_preferences(*meta_, profile_id_), std::nullopt);
  // The seed payload of a profile that existed when the table was made.
  store_sites(1, R"({"version":1,"revision":1,"next_hide_id":1,"paused":[],"hides":[]})");
  auto seeded = read_blocker_site_preferences(*meta_, profile_id_);
  ASSERT_TRUE(seeded.has_value()) << to_string(seeded.error());
  EXPECT_EQ(*seeded, sites::BlockerSitePreferences());

  const auto other = *corvane_core::ids::ProfileId::parse("01BX5ZZKBKACTAV9WEVGEMMVRZ");
  EXPECT_EQ(read_blocker_site_preferences(*meta_, other), std::nullopt);
}

TEST_F(StoredBlockerDatabaseTest, RefusesRowsInTheReadersOrder) {
  std::string largest = preferences(R"(["a.example"])");
  largest.append(kMaxSitePreferencesBytes - largest.size(), ' ');
  store_sites(2, largest);
  EXPECT_TRUE(read_blocker_site_preferences(*meta_, profile_id_).has_value());

  struct Case {
    std::int64_t revision;
    std::string payload;
    std::string_view message;
  };
  const Case cases[] = {
      {2, "", kSitePreferencesOverBudget},
      {2, largest + " ", kSitePreferencesOverBudget},
      {-1, largest + " ", kSitePreferencesOverBudget},
      {2, preferences(R"(["A.example"])"), kInvalidSitePreferences},
      {-1, preferences("[]", "[]", "2"), kInvalidSitePreferences},
      {-1, preferences(), kInvalidSiteRevision},
      {3, preferences(), kUnboundSiteRevision},
  };
  for (const auto& c : cases) {
    store_sites(c.revision, c.payload);
    auto result = read_blocker_site_preferences(*meta_, profile_id_);
    ASSERT_FALSE(result.has_value()) << c.revision << " " << c.payload.substr(0, 80);
    EXPECT_EQ(to_string(result.error()), c.message) << c.revision << " " << c.payload.substr(0, 80);
  }
}

}  // namespace
}  // namespace corvane_store::hub::blocker
