#include "corvane_store/legacy/history.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_base/temp_dir.hpp"

namespace corvane_store::legacy {
namespace {

// The old browser's one database, with the history table as it kept it.
class LegacyHistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = corvane_sqlite::Database::open(dir_ / "default.sqlite", {});
    ASSERT_TRUE(opened.has_value());
    db_.emplace(std::move(*opened));
    ASSERT_TRUE(
        db_->exec("CREATE TABLE history (id INTEGER PRIMARY KEY, url TEXT, title TEXT, visited_at INTEGER)"));
  }

  void add(std::int64_t id, std::string_view url, std::string_view title, std::int64_t visited_at) {
    auto insert = db_->prepare("INSERT INTO history (id, url, title, visited_at) VALUES (?1, ?2, ?3, ?4)");
    ASSERT_TRUE(insert.has_value());
    ASSERT_TRUE(insert->bind_int(1, id));
    ASSERT_TRUE(insert->bind_text(2, url));
    ASSERT_TRUE(insert->bind_text(3, title));
    ASSERT_TRUE(insert->bind_int(4, visited_at));
    ASSERT_TRUE(insert->run());
  }

  corvane_base::TempDir dir_{"legacy-history"};
  std::optional<corvane_sqlite::Database> db_;
};

TEST_F(LegacyHistoryTest, ReturnsAllowedVisitsOldestFirstWithSanitisedTitles) {
  add(1, "https://a.example/", "A", 300);
  add(2, "https://b.example/", "", 100);
  add(3, "javascript:alert(1)", "script", 200);
  add(4, "https://user:pw@c.example/", "credentials", 250);
  add(5, "https://d.example/", "Tab\tTitle\u202E", 400);
  add(6, "https://e.example/", "Same time, lower id", 200);
  add(7, "https://f.example/", "Same time, higher id", 200);
  add(8, "about:blank", "Blank", 50);

  const std::vector<LegacyVisit> expected = {
      {"about:blank", "Blank", 50},
      {"https://b.example/", "Untitled", 100},
      {"https://e.example/", "Same time, lower id", 200},
      {"https://f.example/", "Same time, higher id", 200},
      {"https://a.example/", "A", 300},
      {"https://d.example/", "TabTitle", 400},
  };
  EXPECT_EQ(read_legacy_history(*db_), expected);
}

TEST_F(LegacyHistoryTest, LeavesOutRowsOverTheLengthLimitsAndRowsThatCannotBeRead) {
  const std::string prefix = "https://long.example/";
  add(1, prefix + std::string(8192 - prefix.size(), 'u'), "longest URL", 1);
  add(2, prefix + std::string(8193 - prefix.size(), 'u'), "URL too long", 2);
  add(3, "https://t.example/", std::string(4096, 't'), 3);
  add(4, "https://t.example/too", std::string(4097, 't'), 4);
  ASSERT_TRUE(
      db_->exec("INSERT INTO history VALUES (5, 'https://n.example/', NULL, 5);"
                "INSERT INTO history VALUES (6, NULL, 'no url', 6);"
                "INSERT INTO history VALUES (7, 'https://s.example/', 'text time', 'yesterday');"
                "INSERT INTO history VALUES (8, CAST('https://b.example/' AS BLOB), 'blob url', 8);"
                "INSERT INTO history VALUES (9, 'https://x.example/', CAST(X'C328' AS TEXT), 9);"));

  const auto visits = read_legacy_history(*db_);
  ASSERT_EQ(visits.size(), 2u);
  EXPECT_EQ(visits[0].url.size(), 8192u);
  EXPECT_EQ(visits[0].title, "longest URL");
  EXPECT_EQ(visits[1].url, "https://t.example/");
  EXPECT_EQ(visits[1].title, std::string(512, 't'));
}

TEST_F(LegacyHistoryTest, KeepsTheNewest50000Visits) {
  ASSERT_TRUE(
      db_->exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60000) "
                "INSERT INTO history SELECT i, 'https://h.example/' || i, 'visit ' || i, i * 10 FROM n"));
  const auto visits = read_legacy_history(*db_);
  ASSERT_EQ(visits.size(), 50'000u);
  EXPECT_EQ(visits.front(), (LegacyVisit{"https://h.example/10001", "visit 10001", 100'010}));
  EXPECT_EQ(visits.back(), (LegacyVisit{"https://h.example/60000", "visit 60000", 600'000}));
}

TEST_F(LegacyHistoryTest, StopsAtTheTextBudgetAndSkippedRowsDoNotCount) {
  // Every row brings an 8,192-byte URL and a title that sanitises to 512 four-byte characters: 10,240
  // bytes, so 6,553 rows fit in 64 MiB and the 6,554th does not. Rows that are not allowed for navigation
  // are interleaved and cost nothing.
  ASSERT_TRUE(db_->exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 6600) "
      "INSERT INTO history SELECT i, 'https://example.com/' || hex(zeroblob(4086)), "
      "replace(hex(zeroblob(600)), '00', '\U0001F600'), i FROM n;"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 6600) "
      "INSERT INTO history SELECT 100000 + i, 'file:///' || hex(zeroblob(4000)), 'local', i FROM n;"));
  const auto visits = read_legacy_history(*db_);
  ASSERT_EQ(visits.size(), 6553u);
  EXPECT_EQ(visits.front().visited_at, 6600 - 6553 + 1);
  EXPECT_EQ(visits.back().visited_at, 6600);
  EXPECT_EQ(visits.back().url.size(), 8192u);
  EXPECT_EQ(visits.back().title.size(), 2048u);
}

TEST_F(LegacyHistoryTest, GivesNothingWithoutAHistoryTable) {
  ASSERT_TRUE(db_->exec("DROP TABLE history; CREATE TABLE history (id INTEGER PRIMARY KEY, url TEXT)"));
  EXPECT_TRUE(read_legacy_history(*db_).empty());
  ASSERT_TRUE(db_->exec("DROP TABLE history"));
  EXPECT_TRUE(read_legacy_history(*db_).empty());
}

TEST_F(LegacyHistoryTest, NeverWritesToTheOldDatabase) {
  add(1, "https://a.example/", "A", 1);
  db_.reset();
  auto read_only = corvane_sqlite::Database::open(dir_ / "default.sqlite", {.read_only = true});
  ASSERT_TRUE(read_only.has_value());
  EXPECT_EQ(read_legacy_history(*read_only), (std::vector<LegacyVisit>{{"https://a.example/", "A", 1}}));
}

}  // namespace
}  // namespace corvane_store::legacy
