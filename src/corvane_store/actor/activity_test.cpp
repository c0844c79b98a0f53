#include "corvane_store/actor/activity.hpp"

#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_base/temp_dir.hpp"
#include "corvane_store/actor/activity_test_support.hpp"
#include "corvane_store/actor/store.hpp"

namespace corvane_store::actor::activity {
namespace {

using namespace std::chrono_literals;
using corvane_core::ids::ProfileId;

TEST(ActivityRegistry, AdmitsWithinEveryBoundAndReturnsSharesOnDrop) {
  auto registry = ActivityRegistry::create();
  const ActivityKey a{false, ProfileId::generate()};
  const ActivityKey focus{true, std::nullopt};
  std::vector<ActivityWritePermit> held;
  for (std::uint64_t i = 0; i < kMaxWritesPerKey; ++i) {
    auto permit = registry->try_admit(a, 1, 10, false);
    ASSERT_TRUE(permit.has_value()) << i;
    held.push_back(std::move(*permit));
  }
  struct Case {
    std::string name;
    ActivityKey key;
    std::uint64_t entries;
    std::uint64_t bytes;
    bool is_clear;
    bool admitted;
  };
  const std::vector<Case> cases = {
      {"17th of a key", a, 0, 0, true, false},
      {"entries beyond all", focus, kMaxPendingEntries - kMaxWritesPerKey + 1, 0, false, false},
      {"site bytes beyond all", focus, 0, kMaxPendingSiteBytes - 16 * 10 + 1, false, false},
      {"exactly the rest", focus, kMaxPendingEntries - kMaxWritesPerKey, kMaxPendingSiteBytes - 16 * 10,
       false, true},
      {"no entries left", focus, 1, 0, false, false},
  };
  for (const auto& c : cases) {
    auto permit = registry->try_admit(c.key, c.entries, c.bytes, c.is_clear);
    EXPECT_EQ(permit.has_value(), c.admitted) << c.name;
    if (permit) held.push_back(std::move(*permit));
  }
  EXPECT_EQ(registry->counts(), (ActivityRegistry::Counts{17, kMaxPendingEntries, kMaxPendingSiteBytes}));
  held.clear();
  EXPECT_EQ(registry->counts(), ActivityRegistry::Counts{});
  EXPECT_EQ(registry->writes_for(a), 0u);

  // 64 batches in all, over many keys.
  for (std::uint64_t i = 0; i < kMaxPendingBatches; ++i) {
    auto permit = registry->try_admit(ActivityKey{false, ProfileId::generate()}, 0, 0, false);
    ASSERT_TRUE(permit.has_value()) << i;
    held.push_back(std::move(*permit));
  }
  EXPECT_FALSE(registry->try_admit(focus, 0, 0, false).has_value());
  held.clear();

  // A failing key takes only clears until it is written.
  registry->set_failing(a, true);
  EXPECT_FALSE(registry->try_admit(a, 1, 0, false).has_value());
  EXPECT_TRUE(registry->try_admit(a, 0, 0, true).has_value());
  registry->set_failing(a, false);
  EXPECT_TRUE(registry->try_admit(a, 1, 0, false).has_value());
}

struct ActivityFixture : RealStoreFixture {
  std::int64_t query(bool meta, std::string sql) {
    std::promise<std::int64_t> result;
    auto future = result.get_future();
    EXPECT_TRUE(store->post_task(HubTask{[&](hub::Hub& hub) {
      auto* database = meta ? &hub.meta() : *hub.connection_for(profile);
      auto statement = database->prepare(sql);
      std::int64_t value = -1;
      if (statement && statement->step().value_or(false)) value = statement->column_int(0);
      result.set_value(value);
    }}));
    return future.get();
  }

  bool exec(std::string sql) {
    std::promise<bool> result;
    auto future = result.get_future();
    EXPECT_TRUE(store->post_task(HubTask{
        [&](hub::Hub& hub) { result.set_value((*hub.connection_for(profile))->exec(sql).has_value()); }}));
    return future.get();
  }
};

std::vector<corvane_core::time::LedgerEntry> ledger(std::int64_t hour, std::int64_t spent_ms) {
  return {{std::string("example.com"), hour, spent_ms, 1}, {std::nullopt, hour, spent_ms, 0}};
}

TEST(StoreActivity, TimeAndFocusReachTheirTables) {
  ActivityFixture f;
  ASSERT_TRUE(f.store);
  EXPECT_TRUE(f.store->record_time(f.profile, ledger(100, 1000), 0));
  EXPECT_TRUE(f.store->record_time(f.profile, ledger(100, 500), 0));
  EXPECT_TRUE(f.store->record_time(f.profile, ledger(200, 7), 150));
  EXPECT_TRUE(f.store->record_focus({1000, 5000, 3000, 2}, 19000, false));
  ASSERT_TRUE(f.store->flush());
  EXPECT_EQ(f.query(false, "SELECT count(*) FROM time_spent WHERE hour < 150"), 0);
  EXPECT_EQ(f.query(false, "SELECT spent_ms FROM time_spent WHERE hour = 200 AND place = 'example.com'"), 7);
  EXPECT_EQ(f.query(true, "SELECT focused_ms FROM focus_sessions WHERE day = 19000"), 3000);
  EXPECT_TRUE(f.store->clear_time(f.profile, std::nullopt));
  ASSERT_TRUE(f.store->flush());
  EXPECT_EQ(f.query(false, "SELECT count(*) FROM time_spent"), 0);
  // A site name beyond 253 bytes refuses the batch on the caller's side.
  EXPECT_FALSE(f.store->record_time(f.profile, {{std::string(254, 's'), 1, 1, 1}}, 0));
}

TEST(StoreActivity, AFailedBatchHoldsItsKeyUntilWritten) {
  ActivityFixture f;
  ASSERT_TRUE(f.store);
  ASSERT_TRUE(f.exec("ALTER TABLE time_spent RENAME TO time_away"));
  EXPECT_TRUE(f.store->record_time(f.profile, ledger(1, 1), 0));
  EXPECT_FALSE(f.store->flush());
  EXPECT_FALSE(f.store->record_time(f.profile, ledger(2, 1), 0));
  EXPECT_TRUE(f.store->record_focus({1, 2, 1, 1}, 1, false));
  ASSERT_TRUE(f.exec("ALTER TABLE time_away RENAME TO time_spent"));
  EXPECT_TRUE(f.store->flush());
  EXPECT_TRUE(f.store->record_time(f.profile, ledger(2, 1), 0));
  EXPECT_TRUE(f.store->flush());
  EXPECT_EQ(f.query(false, "SELECT count(*) FROM time_spent"), 4);
}

TEST(StoreActivity, RefusedAtOnceWhileAShutdownHoldsTheStore) {
  ActivityFixture f;
  ASSERT_TRUE(f.store);
  std::promise<void> release;
  std::promise<void> entered;
  auto inside = entered.get_future();
  ASSERT_TRUE(f.store->post_task(HubTask{[&entered, held = release.get_future().share()](hub::Hub&) {
    entered.set_value();
    held.wait();
  }}));
  inside.wait();
  auto shutdown = std::async(std::launch::async,
                             [&] { return f.store->shutdown_until(corvane_base::deadline_after(60s)); });
  while (f.store->queued() < 1) std::this_thread::yield();
  // The shutdown request is queued under the lifecycle's write lock: the try gate answers at once.
  EXPECT_FALSE(f.store->record_time(f.profile, ledger(1, 1), 0));
  EXPECT_FALSE(f.store->record_focus({1, 2, 1, 1}, 1, false));
  EXPECT_FALSE(f.store->clear_time(f.profile, std::nullopt));
  release.set_value();
  EXPECT_EQ(shutdown.get(), ShutdownOutcome::Proven);
  EXPECT_FALSE(f.store->record_time(f.profile, ledger(1, 1), 0));
}

}  // namespace
}  // namespace corvane_store::actor::activity
