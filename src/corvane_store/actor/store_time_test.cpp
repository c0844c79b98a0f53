#include <future>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_store/actor/activity_test_support.hpp"
#include "corvane_store/actor/store.hpp"

namespace corvane_store::actor {
namespace {

using namespace std::chrono_literals;
using corvane_core::time::FocusDayTotal;
using corvane_core::time::TimeQuery;
using corvane_core::time::TimeReport;
using corvane_core::time::TimeSplit;

// A reply whose answer the test waits for.
template <class T>
struct TimeAnswer {
  std::promise<T> promise;
  std::future<T> future = promise.get_future();
  corvane_core::ports::Reply<T> reply(T dropped) {
    return corvane_core::ports::Reply<T>([this](T value) { promise.set_value(std::move(value)); },
                                         std::move(dropped));
  }
};

struct TimeStore : RealStoreFixture {
  std::optional<TimeReport> report(TimeQuery query) {
    TimeAnswer<std::optional<TimeReport>> answer;
    EXPECT_TRUE(store->time_report(profile, std::move(query), answer.reply(std::nullopt)));
    return answer.future.get();
  }
  bool exec_on_profile(std::string sql) {
    std::promise<bool> done;
    auto future = done.get_future();
    EXPECT_TRUE(store->post_task(HubTask{[&](hub::Hub& hub) {
      auto database = hub.connection_for(profile);
      done.set_value(database && (*database)->exec(sql).has_value());
    }}));
    return future.get();
  }
};

TEST(StoreTimeReports, AReportSeesTheTimeHandedOverBeforeIt) {
  TimeStore t;
  ASSERT_TRUE(t.store);
  ASSERT_TRUE(t.store->record_time(t.profile, {{"a.example", 10, 1000, 1}, {std::nullopt, 10, 200, 0}}, 0));
  auto report = t.report(TimeQuery{std::nullopt, 10, 1, 2});
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(report->buckets, (std::vector<TimeSplit>{{1000, 200}, {0, 0}}));
  EXPECT_EQ(t.report(TimeQuery{std::nullopt, 10, 12, 2}), std::nullopt);  // not a valid query

  // A batch that keeps failing holds its key: the report answers none rather than stale totals.
  ASSERT_TRUE(t.exec_on_profile("ALTER TABLE time_spent RENAME TO time_away"));
  ASSERT_TRUE(t.store->record_time(t.profile, {{"a.example", 11, 1000, 1}}, 0));
  EXPECT_FALSE(t.store->flush());
  EXPECT_FALSE(t.store->record_time(t.profile, {{"a.example", 12, 1, 1}}, 0));  // held: no new batch
  ASSERT_TRUE(t.exec_on_profile("ALTER TABLE time_away RENAME TO time_spent"));
  EXPECT_EQ(t.report(TimeQuery{std::nullopt, 10, 1, 2}), std::nullopt);
  EXPECT_TRUE(t.store->flush());
  report = t.report(TimeQuery{std::nullopt, 10, 1, 2});
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(report->buckets, (std::vector<TimeSplit>{{1000, 200}, {1000, 0}}));
}

TEST(StoreTimeReports, ALockedDatabaseIsAPassingFailure) {
  TimeStore t;
  ASSERT_TRUE(t.store);
  // Another process's writer holds the profile database; the store's write waits out its busy timeout, so
  // the lock is taken only for the one write it should fail.
  auto other = hub::open_writable(t.dir.path() / hub::profile_file_name(t.profile), true);
  ASSERT_TRUE(other.has_value());
  ASSERT_TRUE(t.exec_on_profile("PRAGMA busy_timeout=0"));
  ASSERT_TRUE(other->exec("BEGIN IMMEDIATE"));
  ASSERT_TRUE(t.store->record_time(t.profile, {{"a.example", 10, 1000, 1}}, 0));
  EXPECT_FALSE(t.store->flush());
  // Not held: the key still takes batches, and the next forced write goes through once the lock is gone.
  EXPECT_TRUE(t.store->record_time(t.profile, {{"a.example", 10, 500, 0}}, 0));
  ASSERT_TRUE(other->exec("ROLLBACK"));
  EXPECT_TRUE(t.store->flush());
  auto report = t.report(TimeQuery{std::nullopt, 10, 1, 1});
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(report->buckets, (std::vector<TimeSplit>{{1500, 0}}));
}

TEST(StoreFocusDays, AnswersTheDaysAndRefusesAfterShutdown) {
  TimeStore t;
  ASSERT_TRUE(t.store);
  ASSERT_TRUE(t.store->record_focus({1000, 2000, 600, 1}, 20, true));
  ASSERT_TRUE(t.store->record_focus({3000, 4000, 400, 1}, 21, false));
  TimeAnswer<std::optional<std::vector<FocusDayTotal>>> days;
  ASSERT_TRUE(t.store->focus_days(20, 7, days.reply(std::nullopt)));
  EXPECT_EQ(days.future.get(), (std::vector<FocusDayTotal>{{20, 600, 1, 1}, {21, 400, 1, 0}}));
  TimeAnswer<std::optional<std::vector<FocusDayTotal>>> none;
  ASSERT_TRUE(t.store->focus_days(20, 32, none.reply(std::nullopt)));
  EXPECT_EQ(none.future.get(), std::nullopt);

  ASSERT_EQ(t.store->shutdown_until(corvane_base::deadline_after(10s)), ShutdownOutcome::Proven);
  // Refused at once; the reply hears its dropped value.
  TimeAnswer<std::optional<std::vector<FocusDayTotal>>> refused;
  EXPECT_FALSE(t.store->focus_days(20, 7, refused.reply(std::nullopt)));
  EXPECT_EQ(refused.future.get(), std::nullopt);
  TimeAnswer<std::optional<TimeReport>> report;
  EXPECT_FALSE(t.store->time_report(t.profile, TimeQuery{std::nullopt, 0, 1, 1}, report.reply(std::nullopt)));
  EXPECT_EQ(report.future.get(), std::nullopt);
}

}  // namespace
}  // namespace corvane_store::actor
