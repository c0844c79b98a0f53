#include "corvane_store/actor/activity_queue.hpp"

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_base/log.hpp"
#include "corvane_store/actor/activity_test_support.hpp"
#include "corvane_store/schema_test_support.hpp"

namespace corvane_store::actor {
namespace {

using namespace std::chrono_literals;
using corvane_core::ids::ProfileId;

struct TestHost : ActivityHost {
  std::set<ProfileId> unresolved;
  SessionStep step;
  int settles = 0;

  bool deletion_unresolved(const ProfileId& profile) override { return unresolved.contains(profile); }
  SessionStep settle_session_for(const ProfileId&, bool) override {
    ++settles;
    return step;
  }
};

struct QueueFixture : RealHubFixture {
  std::shared_ptr<activity::ActivityRegistry> registry = activity::ActivityRegistry::create();
  TestHost host;
  ActivityQueues queues{registry, host};
  activity::ActivityKey time_key{false, profile};
  activity::ActivityKey focus_key{true, std::nullopt};

  ActivityWrite admitted(hub::time::ActivityRecord record) {
    const auto owner = hub::time::record_profile(record);
    const bool is_clear = std::holds_alternative<hub::time::TimeClear>(record);
    auto permit = registry->try_admit(activity::ActivityKey{!owner.has_value(), owner}, 1, 0, is_clear);
    if (!permit) std::abort();  // every test admits within the bounds
    return ActivityWrite{std::move(*permit), std::move(record)};
  }
  bool enqueue_batch(std::int64_t hour, std::int64_t ms) {
    return queues.enqueue(admitted(hub::time::TimeBatch{profile, {{"a.example", hour, ms, 1}}, 0}), *hub);
  }
  std::int64_t rows() {
    return schema_test_support::query_int(profile_db(), "SELECT count(*) FROM time_spent");
  }
  bool admits_batch() { return registry->try_admit(time_key, 1, 0, false).has_value(); }
};

TEST(ActivityRetryDelay, DoublesUpToThirtySeconds) {
  const std::pair<std::uint32_t, std::int64_t> cases[] = {{0, 1},  {1, 2},  {2, 4},  {3, 8},
                                                          {4, 16}, {5, 30}, {40, 30}};
  for (const auto& [attempts, seconds] : cases) EXPECT_EQ(activity_retry_delay(attempts).count(), seconds);
}

TEST(ActivityQueues, ALockedDatabaseIsRetriedLaterWithoutHoldingTheKey) {
  QueueFixture f;
  ASSERT_TRUE(f.profile_db().set_busy_timeout(0ms));
  auto other = hub::open_writable(f.dir.path() / hub::profile_file_name(f.profile), true);
  ASSERT_TRUE(other.has_value());
  ASSERT_TRUE(other->exec("BEGIN IMMEDIATE"));  // another writer holds the file

  const auto before = corvane_base::Clock::now();
  EXPECT_FALSE(f.enqueue_batch(1, 100));
  EXPECT_EQ(f.queues.queued(f.time_key), 1u);
  EXPECT_FALSE(f.queues.held(f.time_key));
  ASSERT_TRUE(f.queues.next_retry().has_value());
  EXPECT_GE(*f.queues.next_retry(), before + 1s);
  EXPECT_TRUE(f.admits_batch());                // a passing failure does not stop new batches
  EXPECT_FALSE(f.queues.flush(*f.hub, false));  // not due yet: untouched
  EXPECT_EQ(f.queues.queued(f.time_key), 1u);

  ASSERT_TRUE(other->exec("ROLLBACK"));
  EXPECT_TRUE(f.queues.flush(*f.hub, true));
  EXPECT_TRUE(f.queues.empty());
  EXPECT_EQ(f.rows(), 1);
  EXPECT_EQ(f.registry->counts(), activity::ActivityRegistry::Counts{});
}

TEST(ActivityQueues, ALastingFailureHoldsOnlyItsKeyUntilAForcedFlush) {
  QueueFixture f;
  corvane_base::log::Capture capture;
  ASSERT_TRUE(f.profile_db().exec("ALTER TABLE time_spent RENAME TO time_away"));
  EXPECT_FALSE(f.enqueue_batch(1, 100));
  EXPECT_TRUE(f.queues.held(f.time_key));
  EXPECT_FALSE(f.queues.next_retry().has_value());
  EXPECT_FALSE(f.admits_batch());
  ASSERT_EQ(capture.events().size(), 1u);
  EXPECT_EQ(capture.events()[0].target, "store");
  EXPECT_EQ(capture.events()[0].message, "an activity write failed and is held until the next flush");

  // Another key is written meanwhile.
  EXPECT_FALSE(f.queues.enqueue(f.admitted(hub::time::FocusRecord{{1, 2, 1, 1}, 1, true}), *f.hub));
  EXPECT_EQ(f.queues.queued(f.focus_key), 0u);
  EXPECT_EQ(schema_test_support::query_int(f.hub->meta(), "SELECT count(*) FROM focus_sessions"), 1);

  ASSERT_TRUE(f.profile_db().exec("ALTER TABLE time_away RENAME TO time_spent"));
  EXPECT_FALSE(f.queues.flush(*f.hub, false));  // held: only a forced flush tries again
  EXPECT_TRUE(f.queues.flush(*f.hub, true));
  EXPECT_FALSE(f.queues.held(f.time_key));
  EXPECT_TRUE(f.admits_batch());
  EXPECT_EQ(f.rows(), 1);
}

TEST(ActivityQueues, AFullClearDropsTheQueuedBatchesAndTheHold) {
  QueueFixture f;
  ASSERT_TRUE(f.enqueue_batch(1, 100));
  ASSERT_TRUE(f.profile_db().exec("ALTER TABLE time_spent RENAME TO time_away"));
  EXPECT_FALSE(f.enqueue_batch(2, 100));
  EXPECT_FALSE(f.admits_batch());  // held: no further batch
  ASSERT_TRUE(f.profile_db().exec("ALTER TABLE time_away RENAME TO time_spent"));

  // A clear from an hour goes in behind the held batch: the batch is written, then cleared from that hour.
  EXPECT_FALSE(f.queues.enqueue(f.admitted(hub::time::TimeClear{f.profile, 2}), *f.hub));
  EXPECT_EQ(f.queues.queued(f.time_key), 2u);
  EXPECT_TRUE(f.queues.flush(*f.hub, true));
  EXPECT_EQ(f.rows(), 1);

  // A clear of everything drops the held batch instead of writing it.
  ASSERT_TRUE(f.profile_db().exec("ALTER TABLE time_spent RENAME TO time_away"));
  EXPECT_FALSE(f.enqueue_batch(4, 100));
  ASSERT_TRUE(f.profile_db().exec("ALTER TABLE time_away RENAME TO time_spent"));
  EXPECT_TRUE(f.queues.enqueue(f.admitted(hub::time::TimeClear{f.profile, std::nullopt}), *f.hub));
  EXPECT_EQ(f.rows(), 0);
  EXPECT_FALSE(f.queues.held(f.time_key));
  EXPECT_EQ(f.registry->counts(), activity::ActivityRegistry::Counts{});
}

TEST(ActivityQueues, TimeWaitsForAnUnresolvedDeletionAndAnUnknownProfileForItsSession) {
  QueueFixture f;
  f.host.unresolved.insert(f.profile);
  EXPECT_FALSE(f.enqueue_batch(1, 100));
  EXPECT_FALSE(f.queues.flush(*f.hub, true));
  EXPECT_EQ(f.rows(), 0);
  f.host.unresolved.clear();
  EXPECT_TRUE(f.queues.flush(*f.hub, false));
  EXPECT_EQ(f.rows(), 1);

  // A profile the registry does not list: its session is settled first; still unknown, the record goes.
  const auto stranger = ProfileId::generate();
  const activity::ActivityKey stranger_key{false, stranger};
  const auto due = corvane_base::Clock::now() + 5s;
  f.host.step = {ActivityHost::SessionStep::Kind::Waiting, due};
  EXPECT_FALSE(f.queues.enqueue(f.admitted(hub::time::TimeClear{stranger, std::nullopt}), *f.hub));
  EXPECT_EQ(f.queues.next_retry(), due);
  f.host.step = {ActivityHost::SessionStep::Kind::Failed, std::nullopt};
  EXPECT_FALSE(f.queues.flush(*f.hub, true));
  EXPECT_EQ(f.queues.queued(stranger_key), 1u);
  f.host.step = {};
  EXPECT_TRUE(f.queues.flush(*f.hub, true));
  EXPECT_EQ(f.host.settles, 3);
  EXPECT_EQ(f.registry->counts(), activity::ActivityRegistry::Counts{});
}

TEST(ActivityQueues, AShutdownAbandonsOnlyHeldRecordsWithoutAClear) {
  QueueFixture f;
  corvane_base::log::Capture capture;
  EXPECT_TRUE(f.queues.may_abandon_at_shutdown());  // nothing left
  EXPECT_TRUE(capture.events().empty());
  ASSERT_TRUE(f.profile_db().exec("ALTER TABLE time_spent RENAME TO time_away"));
  EXPECT_FALSE(f.enqueue_batch(1, 100));
  EXPECT_TRUE(f.queues.may_abandon_at_shutdown());
  ASSERT_FALSE(capture.events().empty());
  EXPECT_EQ(capture.events().back().message, "shutting down with time or focus records that keep failing");
  EXPECT_FALSE(f.queues.enqueue(f.admitted(hub::time::TimeClear{f.profile, 1}), *f.hub));
  EXPECT_FALSE(f.queues.may_abandon_at_shutdown());

  // Forgetting the profile (it is being deleted) drops its records and its hold.
  f.queues.forget_profile(f.profile);
  EXPECT_TRUE(f.queues.empty());
  EXPECT_TRUE(f.admits_batch());
  EXPECT_EQ(f.registry->counts(), activity::ActivityRegistry::Counts{});
}

TEST(ActivityQueues, TheStoreThreadsTasksFindTheirQueues) {
  EXPECT_EQ(ActivityQueues::on_this_thread(), nullptr);
  {
    QueueFixture f;
    EXPECT_EQ(ActivityQueues::on_this_thread(), &f.queues);
  }
  EXPECT_EQ(ActivityQueues::on_this_thread(), nullptr);
}

}  // namespace
}  // namespace corvane_store::actor
