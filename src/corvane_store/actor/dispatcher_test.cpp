// The store loop: when queued writes run, how a failed one is retried, and what a flush, a shutdown and the
// closing of the queue do with what is left. The timing rules are checked on the schedule functions with
// chosen instants; the loop itself runs on real database files through the real store.

#include "corvane_store/actor/dispatcher.hpp"

#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "corvane_base/log.hpp"
#include "corvane_store/actor/store_test_support.hpp"
#include "corvane_store/schema_test_support.hpp"

namespace corvane_store::actor {
namespace {

using namespace std::chrono_literals;
using corvane_base::Clock;
using corvane_core::ids::ProfileId;
using schema_test_support::failure_text;

// Runs `body` on the store thread (after the queued writes unless `flush_first` is false) and returns what
// it gives.
template <class T>
T dispatch_on_thread(SqliteStore& store, std::function<T(hub::Hub&)> body, bool flush_first = true) {
  std::promise<T> result;
  auto future = result.get_future();
  EXPECT_TRUE(store.post_task(HubTask{[&](hub::Hub& hub) { result.set_value(body(hub)); }, flush_first}));
  return future.get();
}

bool dispatch_exec(SqliteStore& store, const ProfileId* profile, std::string sql) {
  return dispatch_on_thread<bool>(
      store,
      [profile, sql](hub::Hub& hub) {
        auto* database = profile ? *hub.connection_for(*profile) : &hub.meta();
        return database->exec(sql).has_value();
      },
      false);
}

std::int64_t dispatch_count(SqliteStore& store, const ProfileId* profile, std::string sql) {
  return dispatch_on_thread<std::int64_t>(
      store,
      [profile, sql](hub::Hub& hub) {
        auto* database = profile ? *hub.connection_for(*profile) : &hub.meta();
        return schema_test_support::query_int(*database, sql);
      },
      false);
}

corvane_core::session::SessionState dispatch_session(const ProfileId& profile, std::string_view name) {
  corvane_core::session::SessionState session;
  session.profiles.push_back({profile, std::string(name), corvane_core::profiles::ProfileKind::Default});
  return session;
}

TEST(RetrySchedule, WaitsOneTwoFourEightSixteenThenThirtySeconds) {
  const auto now = Clock::time_point{} + 1h;
  RetrySchedule schedule;
  EXPECT_FALSE(schedule.waiting(now));
  for (const std::int64_t seconds : {1, 2, 4, 8, 16, 30, 30, 30}) {
    schedule.failed(now);
    ASSERT_TRUE(schedule.retry_at.has_value());
    EXPECT_EQ(*schedule.retry_at - now, std::chrono::seconds(seconds));
    EXPECT_TRUE(schedule.waiting(now));
    EXPECT_FALSE(schedule.waiting(*schedule.retry_at));
  }
  EXPECT_EQ(schedule.attempts, 8u);
  schedule.clear();
  EXPECT_EQ(schedule.retry_at, std::nullopt);
  EXPECT_EQ(schedule.attempts, 0u);
  schedule.attempts = std::numeric_limits<std::uint32_t>::max();
  schedule.failed(now);
  EXPECT_EQ(schedule.attempts, std::numeric_limits<std::uint32_t>::max());
  EXPECT_EQ(*schedule.retry_at - now, 30s);
}

TEST(PendingSessionSchedule, QuietFourHundredMillisecondsButNoLaterThanTwoSeconds) {
  const auto start = Clock::time_point{} + 1h;
  struct Case {
    std::string name;
    std::vector<std::chrono::milliseconds> saves;
    std::chrono::milliseconds due;
  };
  std::vector<std::chrono::milliseconds> ten;
  for (int i = 0; i < 10; ++i) ten.emplace_back(i * 100);
  std::vector<std::chrono::milliseconds> stream;
  for (int i = 0; i < 20; ++i) stream.emplace_back(i * 100);
  const std::vector<Case> cases = {
      {"one save", {0ms}, 400ms},
      {"ten saves 100 ms apart", ten, 1300ms},
      {"saves every 100 ms without pause", stream, 2000ms},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<PendingSession> pending;
    for (auto at : c.saves) adopt_session(pending, dispatch_session(ProfileId::generate(), "P"), start + at);
    ASSERT_TRUE(pending.has_value());
    EXPECT_EQ(pending_session_deadline(*pending) - start, c.due);
  }

  // Failed writes: the retry deadline rules, and a newer snapshot keeps the retry state.
  std::optional<PendingSession> pending;
  adopt_session(pending, dispatch_session(ProfileId::generate(), "P"), start);
  for (const std::int64_t seconds : {1, 2, 4, 8, 16, 30, 30}) {
    const auto failed_at = start + 1min;
    session_write_failed(*pending, failed_at);
    EXPECT_EQ(pending_session_deadline(*pending) - failed_at, std::chrono::seconds(seconds));
  }
  const auto retry = pending->retry_at;
  adopt_session(pending, dispatch_session(ProfileId::generate(), "Newer"), start + 2min);
  EXPECT_EQ(pending->snapshot.profiles[0].name, "Newer");
  EXPECT_EQ(pending->first_received, start);
  EXPECT_EQ(pending->last_received, start + 2min);
  EXPECT_EQ(pending->retry_at, retry);
  EXPECT_EQ(pending->attempts, 7u);
}

TEST(StoreLoop, OnlyTasksThatAskForItSkipTheQueuedWrites) {
  StoreFixture fixture;
  auto& store = *fixture.store;
  std::promise<std::int64_t> skipped;
  std::promise<std::int64_t> flushed;
  auto count = [](hub::Hub& hub) {
    return schema_test_support::query_int(hub.meta(), "SELECT count(*) FROM settings WHERE key = 'k'");
  };
  {
    Wedge wedge(store);
    // Accepted from the store thread itself, its wake-up queues behind both reads.
    ASSERT_TRUE(store.post_task(HubTask{[&](hub::Hub&) { EXPECT_TRUE(store.set_app_setting("k", "v")); }}));
    ASSERT_TRUE(store.post_task(HubTask{[&](hub::Hub& hub) { skipped.set_value(count(hub)); }, false}));
    ASSERT_TRUE(store.post_task(HubTask{[&](hub::Hub& hub) { flushed.set_value(count(hub)); }}));
  }
  EXPECT_EQ(skipped.get_future().get(), 0);
  EXPECT_EQ(flushed.get_future().get(), 1);
}

TEST(StoreLoop, AFlushWritesAFailingSessionAgainAndSkipsTheVisitsUntilItIsWritten) {
  StoreFixture fixture;
  auto& store = *fixture.store;
  const ProfileId profile = fixture.profile;
  corvane_base::log::Capture capture;
  ASSERT_TRUE(dispatch_exec(store, nullptr, "ALTER TABLE session_snapshot RENAME TO session_away"));
  const auto session = dispatch_session(profile, "Work");
  store.save_session(session);
  // Each flush writes the session whatever its retry deadline; five failures put the next retry 16 s
  // ahead.
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(store.flush());
  EXPECT_EQ(capture.events("save failed").size(), 5u);
  // While the session waits for its retry, visits wait too: the profile they name may be the one it
  // registers. A flush whose session write fails again skips them.
  store.record_visit(profile, "https://example.com/", "Example");
  EXPECT_FALSE(store.flush());
  EXPECT_EQ(capture.events("save failed").size(), 6u);
  EXPECT_EQ(dispatch_count(store, &profile, "SELECT count(*) FROM history"), 0);

  ASSERT_TRUE(dispatch_exec(store, nullptr, "ALTER TABLE session_away RENAME TO session_snapshot"));
  EXPECT_TRUE(store.flush());
  EXPECT_EQ(dispatch_count(store, &profile, "SELECT count(*) FROM history"), 1);
  EXPECT_EQ(dispatch_on_thread<std::string>(store,
                                            [](hub::Hub& hub) {
                                              return schema_test_support::query_text(
                                                  hub.meta(),
                                                  "SELECT data FROM session_snapshot WHERE id = 1");
                                            }),
            corvane_core::session::to_json(session));
}

TEST(StoreLoop, AShutdownPassesOverHeldTimeRecordsButNotAHeldClear) {
  const std::vector<corvane_core::time::LedgerEntry> entries = {{"example.com", 100, 60'000, 1}};
  {
    StoreFixture fixture;
    auto& store = *fixture.store;
    corvane_base::log::Capture capture;
    ASSERT_TRUE(dispatch_exec(store, &fixture.profile, "ALTER TABLE time_spent RENAME TO time_away"));
    ASSERT_TRUE(store.record_time(fixture.profile, entries, 0));
    EXPECT_FALSE(store.flush());
    EXPECT_FALSE(capture.events("an activity write failed and is held until the next flush").empty());
    // Held: the port takes no further batch of the profile.
    EXPECT_FALSE(store.record_time(fixture.profile, entries, 0));
    EXPECT_EQ(store.shutdown_until(corvane_base::deadline_after(60s)), ShutdownOutcome::Proven);
    EXPECT_EQ(capture.events("shutting down with time or focus records that keep failing").size(), 1u);
  }
  StoreFixture fixture;
  auto& store = *fixture.store;
  corvane_base::log::Capture capture;
  ASSERT_TRUE(dispatch_exec(store, &fixture.profile, "ALTER TABLE time_spent RENAME TO time_away"));
  ASSERT_TRUE(store.clear_time(fixture.profile, std::nullopt));
  EXPECT_EQ(store.shutdown_until(corvane_base::deadline_after(60s)), ShutdownOutcome::Rejected);
  EXPECT_TRUE(capture.events("shutting down with time or focus records that keep failing").empty());
  // The store keeps serving; once the clear can be written, the shutdown goes through.
  EXPECT_TRUE(store.set_app_setting("after", "1"));
  ASSERT_TRUE(dispatch_exec(store, &fixture.profile, "ALTER TABLE time_away RENAME TO time_spent"));
  EXPECT_EQ(store.shutdown_until(corvane_base::deadline_after(60s)), ShutdownOutcome::Proven);
}

TEST(StoreLoop, ClosingTheQueueWritesThePendingSession) {
  StoreFixture fixture;
  const auto session = dispatch_session(fixture.profile, "Closing");
  fixture.store->save_session(session);
  fixture.store.reset();
  auto meta = hub::open_read_only(fixture.dir / hub::kMetaFileName);
  ASSERT_TRUE(meta.has_value());
  EXPECT_EQ(schema_test_support::query_text(*meta, "SELECT data FROM session_snapshot WHERE id = 1"),
            corvane_core::session::to_json(session));
}

TEST(StoreLoop, RecoveryModeRefusesProfilesAndKeepsSettingsPending) {
  corvane_base::TempDir dir("corvane-store");
  const ProfileId profile = ProfileId::generate();
  register_test_profile(dir.path(), profile);
  {
    auto meta = hub::open_writable(dir / hub::kMetaFileName, false);
    ASSERT_TRUE(meta.has_value());
    ASSERT_TRUE(meta->exec("INSERT INTO session_recovery(id, detected_at, reason) VALUES(1, 1, 'damaged')")
                    .has_value());
  }
  auto opened = SqliteStore::open(StoreConfig{dir.path(), test_hub_schema()});
  ASSERT_TRUE(opened.has_value()) << failure_text(opened);
  auto& store = **opened;
  corvane_base::log::Capture capture;
  EXPECT_EQ(dispatch_on_thread<std::string>(
                store, [&](hub::Hub& hub) { return failure_text(hub.request_connection(profile)); }),
            "session recovery mode is read-only");
  EXPECT_EQ(store.popup_sites(profile).answer, std::nullopt);
  EXPECT_TRUE(store.set_app_setting("k", "v"));
  EXPECT_FALSE(store.flush());
  auto failures = capture.events("application-setting write failed");
  ASSERT_FALSE(failures.empty());
  EXPECT_EQ(failures[0].field("error"), "session recovery mode is read-only");
  // Reads still work; the value stays pending.
  auto readback = store.app_setting_readback("k").answer;
  ASSERT_TRUE(readback.has_value());
  EXPECT_EQ(*readback, std::nullopt);
  EXPECT_EQ(store.shutdown_until(corvane_base::deadline_after(60s)), ShutdownOutcome::Rejected);
}

TEST(StoreLoop, OnlyFailuresThatMayPassByThemselvesAreRetried) {
  struct Case {
    StoreError error;
    bool passing;
  };
  const std::vector<Case> cases = {
      {corvane_sqlite::error_with(SQLITE_BUSY, "database is locked"), true},
      {corvane_sqlite::error_with(SQLITE_IOERR_WRITE, "disk I/O error"), true},
      {corvane_sqlite::error_with(SQLITE_FULL, "database or disk is full"), true},
      {corvane_sqlite::error_with(SQLITE_ERROR, "no such table: time_spent"), false},
      {corvane_sqlite::error_with(SQLITE_CONSTRAINT_CHECK, "CHECK constraint failed"), false},
      {StoreError::message("time batch exceeds tally capacity"), false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_passing_failure(c.error), c.passing) << to_string(c.error);
}

}  // namespace
}  // namespace corvane_store::actor
