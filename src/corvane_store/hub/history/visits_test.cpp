#include "corvane_store/hub/history/visits.hpp"

#include <gtest/gtest.h>

#include "corvane_store/actor/store_test_support.hpp"
#include "corvane_store/hub/history/history_test_support.hpp"

namespace corvane_store::hub::history {
namespace {

using corvane_core::history::ImportedVisit;
using corvane_core::ids::ProfileId;
using schema_test_support::failure_text;

using Visits = std::vector<std::pair<std::string, std::string>>;

TEST(HistoryVisits, FlushWritesEachProfileAtOneTimeAndDropsWhatHasNowhereToGo) {
  corvane_base::TempDir dir("corvane-history");
  const ProfileId known = ProfileId::generate();
  actor::register_test_profile(dir.path(), known);
  auto hub = Hub::open(dir.path(), HubSchema{actor::test_hub_schema().meta, current_schema().profile});
  ASSERT_TRUE(hub.has_value());

  PendingVisits pending;
  pending[{known, "https://a.example/"}] = "A\x01 title";
  pending[{known, "https://b.example/"}] = "B";
  pending[{known, "javascript:alert(1)"}] = "refused address";
  pending[{ProfileId::generate(), "https://c.example/"}] = "unknown profile";
  const std::int64_t before = unix_seconds_now();
  EXPECT_TRUE(write_visits(*hub, pending));
  EXPECT_TRUE(pending.empty());

  auto& db = *hub->profile(known);
  EXPECT_EQ(schema_test_support::query_int(db, "SELECT count(*) FROM history"), 2);
  EXPECT_EQ(schema_test_support::query_int(db, "SELECT count(DISTINCT visited_at) FROM history"), 1);
  EXPECT_GE(schema_test_support::query_int(db, "SELECT visited_at FROM history LIMIT 1"), before);
  // The title is sanitized again on the way in.
  EXPECT_EQ(schema_test_support::query_text(db, "SELECT title FROM history WHERE url = 'https://a.example/'"),
            "A title");
  EXPECT_EQ(schema_test_support::query_int(db, "SELECT bytes FROM history_usage"),
            schema_test_support::query_int(
                db, "SELECT sum(length(CAST(url AS BLOB)) + length(CAST(title AS BLOB))) FROM history"));
}

TEST(HistoryVisits, TheCountTrimRunsWhenWrittenIdsCrossAMultipleOf256) {
  HistoryDatabase h;
  h.bulk_visits(50'100, 1000);  // ids 1 ..= 50,100, the oldest first
  const Visits one = {{"https://new.example/0", "New"}};
  ASSERT_TRUE(write_profile_visits(h.db, one, 2'000'000));  // id 50,101: no multiple of 256 crossed
  EXPECT_EQ(h.count("SELECT count(*) FROM history"), 50'101);

  Visits more;
  for (int i = 1; i <= 75; ++i) more.emplace_back("https://new.example/" + std::to_string(i), "New");
  ASSERT_TRUE(write_profile_visits(h.db, more, 2'000'001));  // ids up to 50,176 = 196 x 256
  EXPECT_EQ(h.count("SELECT count(*) FROM history"), 50'000);
  // The oldest visits went: the newest 50,000 by time remain, the new ones among them.
  EXPECT_EQ(h.count("SELECT min(id) FROM history"), 177);
  EXPECT_EQ(h.count("SELECT count(*) FROM history WHERE url LIKE 'https://new.example/%'"), 76);
}

TEST(HistoryVisits, TheByteBudgetDeletesOldestRoundsOrFailsTheWholeWrite) {
  struct Case {
    std::string name;
    std::int64_t rows;
    std::int64_t usage;  // set before the write
    std::string failure;
    std::int64_t rows_after;
  };
  const std::vector<Case> cases = {
      {"one round", 3000, kMaxHistoryBytes, "(success)", 3000 + 1 - 2048},
      {"nothing left to delete", 0, kMaxHistoryBytes + 1, "history byte accounting cannot be reconciled", 0},
  };
  for (const auto& c : cases) {
    HistoryDatabase h;
    if (c.rows > 0) h.bulk_visits(c.rows, 1000);
    h.exec("UPDATE history_usage SET bytes = " + std::to_string(c.usage));
    const Visits one = {{"https://new.example/", "New"}};
    EXPECT_EQ(failure_text(write_profile_visits(h.db, one, 2'000'000)), c.failure) << c.name;
    EXPECT_EQ(h.count("SELECT count(*) FROM history"), c.rows_after) << c.name;
    if (c.failure == "(success)") {
      EXPECT_EQ(h.count("SELECT min(id) FROM history"), 2049) << c.name;
      EXPECT_LE(h.count("SELECT bytes FROM history_usage"), kMaxHistoryBytes) << c.name;
    } else {
      // Rolled back: the usage row is as it was.
      EXPECT_EQ(h.count("SELECT bytes FROM history_usage"), c.usage) << c.name;
    }
  }
}

TEST(HistoryVisits, ImportSkipsRepeatsBadTimesAndAddressesAndLooksAtTheFirst50000) {
  HistoryDatabase h;
  const std::vector<ImportedVisit> visits = {
      {"https://a.example/", "A\x07", 100},
      {"https://a.example/", "A again", 100},  // same address and second: once
      {"https://a.example/", "A later", 101},
      {"https://zero.example/", "Z", 0},
      {"https://negative.example/", "N", -5},
      {"javascript:void(0)", "J", 100},
  };
  EXPECT_EQ(import_history(h.db, visits), std::uint32_t{2});
  EXPECT_EQ(import_history(h.db, visits), std::uint32_t{0});
  EXPECT_EQ(schema_test_support::query_text(h.db, "SELECT title FROM history WHERE visited_at = 100"), "A");

  HistoryDatabase big;
  std::vector<ImportedVisit> many;
  for (int i = 1; i <= 50'001; ++i) many.push_back({"https://m.example/" + std::to_string(i), "M", i});
  EXPECT_EQ(import_history(big.db, many), std::uint32_t{50'000});
  EXPECT_EQ(big.count("SELECT count(*) FROM history WHERE url = 'https://m.example/50001'"), 0);
}

TEST(HistoryVisits, AmendReachesOnlyTheNewestVisitOfTheLastMinute) {
  HistoryDatabase h;
  const std::int64_t now = 10'000;
  const auto stale = h.visit("https://old.example/", "Old", now - 61);
  const auto older = h.visit("https://two.example/", "First", now - 30);
  const auto newer = h.visit("https://two.example/", "Second", now - 10);
  ASSERT_TRUE(amend_visit_title(h.db, "https://old.example/", "Changed", now));
  ASSERT_TRUE(amend_visit_title(h.db, "https://two.example/", "Changed\x1b", now));
  auto title = [&](std::int64_t id) {
    return schema_test_support::query_text(h.db,
                                           "SELECT title FROM history WHERE id = " + std::to_string(id));
  };
  EXPECT_EQ(title(stale), "Old");
  EXPECT_EQ(title(older), "First");
  EXPECT_EQ(title(newer), "Changed");
}

}  // namespace
}  // namespace corvane_store::hub::history
