#include "corvane_store/hub/time/activity.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_store/actor/activity_test_support.hpp"
#include "corvane_store/schema_test_support.hpp"

namespace corvane_store::hub::time {
namespace {

using corvane_core::time::LedgerEntry;

struct TimeTables : actor::RealHubFixture {
  std::int64_t spent(std::int64_t hour, std::string_view place) {
    return schema_test_support::query_optional_int(
               profile_db(), "SELECT spent_ms FROM time_spent WHERE hour = " + std::to_string(hour) +
                                 " AND place = '" + std::string(place) + "'")
        .value_or(-1);
  }
  std::int64_t rows() {
    return schema_test_support::query_int(profile_db(), "SELECT count(*) FROM time_spent");
  }
};

TEST(TimeBatchTable, AReplayedBatchCountsOnceAndAnAlteredOneIsRefused) {
  TimeTables t;
  TimeBatch batch{t.profile, {{"a.example", 10, 1000, 2}, {std::nullopt, 10, 500, 0}}, 0};
  ASSERT_TRUE(write_activity(*t.hub, batch));
  ASSERT_TRUE(write_activity(*t.hub, batch));  // its outcome was lost and it came again
  EXPECT_EQ(t.spent(10, "a.example"), 1000);
  EXPECT_EQ(t.spent(10, ""), 500);  // time on no site is kept under the empty place
  EXPECT_EQ(schema_test_support::query_int(t.profile_db(),
                                           "SELECT opens FROM time_spent WHERE place = 'a.example'"),
            2);
  EXPECT_EQ(schema_test_support::query_int(t.profile_db(), "SELECT count(*) FROM time_batch_receipts"), 1);

  TimeBatch altered = batch;
  altered.entries[0].spent_ms = 1001;
  EXPECT_EQ(schema_test_support::failure_text(write_activity(*t.hub, altered)), kBatchReceiptConflict);
  EXPECT_EQ(t.spent(10, "a.example"), 1000);

  // A fresh batch of the same tallies is a new one.
  ASSERT_TRUE(write_activity(*t.hub, TimeBatch{t.profile, batch.entries, 0}));
  EXPECT_EQ(t.spent(10, "a.example"), 2000);
}

TEST(TimeBatchTable, RowsStayWithinAnHourAndAboveTheFloor) {
  TimeTables t;
  ASSERT_TRUE(write_activity(*t.hub, TimeBatch{t.profile, {{"a.example", 5, 3'000'000, 1}}, 0}));
  ASSERT_TRUE(write_activity(*t.hub, TimeBatch{t.profile, {{"a.example", 5, 3'000'000, 1}}, 0}));
  EXPECT_EQ(t.spent(5, "a.example"), 3'600'000);
  EXPECT_EQ(schema_test_support::query_int(t.profile_db(), "SELECT opens FROM time_spent"), 2);
  // A negative tally adds nothing, one beyond an hour adds an hour.
  ASSERT_TRUE(write_activity(
      *t.hub, TimeBatch{t.profile, {{"b.example", 6, -5, 0}, {"c.example", 6, 9'000'000, 0}}, 0}));
  EXPECT_EQ(t.spent(6, "b.example"), 0);
  EXPECT_EQ(t.spent(6, "c.example"), 3'600'000);

  // The floor: an entry below it is not written, and every row below it goes.
  TimeBatch floored{t.profile, {{"a.example", 6, 10, 0}, {"a.example", 7, 20, 0}}, 7};
  ASSERT_TRUE(write_activity(*t.hub, floored));
  EXPECT_EQ(t.rows(), 1);
  EXPECT_EQ(t.spent(7, "a.example"), 20);
  // The entry below the floor still counts in the digest.
  TimeBatch without_it = floored;
  without_it.entries.erase(without_it.entries.begin());
  EXPECT_NE(batch_digest(floored), batch_digest(without_it));
}

TEST(TimeBatchTable, RefusesWhatItCannotHold) {
  TimeTables t;
  std::vector<LedgerEntry> many(kMaxBatchEntries + 1, LedgerEntry{"a.example", 1, 1, 0});
  EXPECT_EQ(schema_test_support::failure_text(write_activity(*t.hub, TimeBatch{t.profile, many, 0})),
            kBatchOverCapacity);
  EXPECT_EQ(schema_test_support::failure_text(
                write_activity(*t.hub, TimeBatch{t.profile, {{std::string(254, 'a'), 1, 1, 0}}, 0})),
            kBatchSiteOverCapacity);
  EXPECT_TRUE(write_activity(*t.hub, TimeBatch{t.profile, {{std::string(253, 'a'), 1, 1, 0}}, 0}));
  const auto stranger = corvane_core::ids::ProfileId::generate();
  EXPECT_EQ(schema_test_support::failure_text(
                write_activity(*t.hub, TimeBatch{stranger, {{"a.example", 1, 1, 0}}, 0})),
            kTimeProfileUnavailable);
  EXPECT_EQ(schema_test_support::failure_text(write_activity(*t.hub, TimeClear{stranger, std::nullopt})),
            kTimeProfileUnavailable);
  EXPECT_EQ(schema_test_support::query_int(t.profile_db(), "SELECT count(*) FROM time_batch_receipts"), 1);
}

TEST(TimeBatchTable, TheDigestFollowsTheBatchFieldByField) {
  const auto profile = *corvane_core::ids::ProfileId::parse("01ARZ3NDEKTSV4RRFFQ69G5FAV");
  TimeBatch batch{profile, {{"a.example", 3, 60'000, 1}, {std::nullopt, 3, 5, 0}}, 2};
  // The same bytes, written out by hand.
  corvane_base::fingerprint::Fingerprint expected("corvane:time-batch:v1");
  expected.u128_be(profile.value()).u64_be(2).u64_be(2);
  expected.u64_be(3).u32_be(9).bytes("a.example").u64_be(60'000).u32_be(1);
  expected.u64_be(3).u32_be(0).u64_be(5).u32_be(0);
  EXPECT_EQ(batch_digest(batch), std::move(expected).finish());
  // The batch id is not part of it: a replay under another id would not be one.
  TimeBatch other = batch;
  other.batch_id = corvane_core::Ulid::generate();
  EXPECT_EQ(batch_digest(other), batch_digest(batch));
}

TEST(TimeClearTable, ClearsFromAnHourOrEverything) {
  TimeTables t;
  ASSERT_TRUE(write_activity(
      *t.hub,
      TimeBatch{t.profile, {{"a.example", 1, 1, 0}, {"a.example", 2, 1, 0}, {"a.example", 3, 1, 0}}, 0}));
  ASSERT_TRUE(write_activity(*t.hub, TimeClear{t.profile, 2}));
  EXPECT_EQ(t.rows(), 1);
  ASSERT_TRUE(write_activity(*t.hub, TimeClear{t.profile, std::nullopt}));
  EXPECT_EQ(t.rows(), 0);
}

TEST(FocusTable, AnUpdatedSessionKeepsItsFirstDayAndTheNewestSessionsStay) {
  TimeTables t;
  auto& meta = t.hub->meta();
  ASSERT_TRUE(write_activity(*t.hub, FocusRecord{{1000, 5000, 3000, 1}, 20, false}));
  ASSERT_TRUE(write_activity(*t.hub, FocusRecord{{1000, 500, -7, 2}, 21, true}));
  EXPECT_EQ(schema_test_support::query_int(meta, "SELECT day FROM focus_sessions"), 20);
  EXPECT_EQ(schema_test_support::query_int(meta, "SELECT ended_ms FROM focus_sessions"),
            1000);  // raised to the start
  EXPECT_EQ(schema_test_support::query_int(meta, "SELECT focused_ms FROM focus_sessions"), 0);
  EXPECT_EQ(schema_test_support::query_int(meta, "SELECT rounds FROM focus_sessions"), 2);
  EXPECT_EQ(schema_test_support::query_int(meta, "SELECT completed FROM focus_sessions"), 1);

  // 4,096 sessions, then one more: the oldest goes.
  ASSERT_TRUE(
      meta.exec("WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i + 1 FROM n WHERE i < 4096) "
                "INSERT INTO focus_sessions SELECT i * 1000, i * 1000, 1, 0, 0, 0 FROM n"));
  EXPECT_EQ(schema_test_support::query_int(meta, "SELECT count(*) FROM focus_sessions"), 4096);
  ASSERT_TRUE(write_activity(*t.hub, FocusRecord{{5'000'000, 5'000'001, 1, 1}, 30, true}));
  EXPECT_EQ(schema_test_support::query_int(meta, "SELECT count(*) FROM focus_sessions"), 4096);
  EXPECT_EQ(schema_test_support::query_int(meta, "SELECT min(started_ms) FROM focus_sessions"), 2000);
}

TEST(FocusTable, NothingIsWrittenInSessionRecoveryMode) {
  corvane_base::TempDir dir("corvane-activity-recovery");
  const auto profile = corvane_core::ids::ProfileId::generate();
  actor::register_real_profiles(dir.path(), {profile});
  {
    auto meta = hub::open_writable(dir.path() / hub::kMetaFileName, false);
    ASSERT_TRUE(meta.has_value());
    ASSERT_TRUE(meta->exec("INSERT INTO session_recovery(id, detected_at, reason) VALUES(1, 0, 'test')"));
  }
  auto hub = hub::Hub::open(dir.path(), hub::current_schema());
  ASSERT_TRUE(hub.has_value());
  EXPECT_EQ(schema_test_support::failure_text(write_activity(*hub, FocusRecord{{1, 2, 1, 1}, 1, false})),
            kFocusUnavailable);
  EXPECT_EQ(schema_test_support::failure_text(
                write_activity(*hub, TimeBatch{profile, {{"a.example", 1, 1, 0}}, 0})),
            kTimeProfileUnavailable);
}

}  // namespace
}  // namespace corvane_store::hub::time
