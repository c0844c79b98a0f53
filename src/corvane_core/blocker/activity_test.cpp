#include "corvane_core/blocker/activity.hpp"

#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace corvane_core::blocker::activity {
namespace {

using std::chrono::milliseconds;

TEST(PageActivity, QuietForFollowsLoadsAndMarks) {
  PageActivity activity;
  const Clock::time_point epoch = process_epoch();
  EXPECT_EQ(activity.quiet_for(epoch), Clock::duration::max());

  activity.load_started();
  EXPECT_EQ(activity.quiet_for(epoch + milliseconds(10)), std::nullopt);
  activity.load_finished();
  activity.load_finished();  // an unmatched end does not wrap the count
  EXPECT_EQ(activity.in_flight(), 0u);

  activity.mark_active_at(epoch + milliseconds(1500));
  EXPECT_EQ(activity.last_active(), 1501u);
  EXPECT_EQ(activity.quiet_for(epoch + milliseconds(4000)), milliseconds(2500));
  EXPECT_EQ(activity.quiet_for(epoch + milliseconds(1000)), Clock::duration::zero());

  activity.mark_active_at(epoch + milliseconds(900));  // a late writer never moves it back
  EXPECT_EQ(activity.last_active(), 1501u);
  activity.mark_active_at(epoch - milliseconds(5));  // before the epoch counts as the epoch
  EXPECT_EQ(activity.last_active(), 1501u);

  PageActivity fresh;
  fresh.mark_active_at(epoch - milliseconds(5));
  EXPECT_EQ(fresh.last_active(), 1u);
}

TEST(PageActivity, MarkActiveNowIsNearZeroQuiet) {
  PageActivity activity;
  mark_active_now(activity);
  const auto quiet = activity.quiet_for(Clock::now());
  ASSERT_TRUE(quiet.has_value());
  EXPECT_LT(*quiet, std::chrono::hours(1));  // bounded, never the "never active" maximum
  EXPECT_GT(activity.last_active(), 0u);
}

TEST(PageActivity, SharedIsOneRecord) {
  EXPECT_EQ(PageActivity::shared().get(), PageActivity::shared().get());
}

TEST(PageActivity, ConcurrentLoadsAndMarksKeepTheirTotals) {
  PageActivity activity;
  const Clock::time_point epoch = process_epoch();
  constexpr int kThreads = 4;
  constexpr int kRounds = 2000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        activity.load_started();
        activity.mark_active_at(epoch + milliseconds(t * kRounds + i));
        (void)activity.quiet_for(epoch);
        activity.load_finished();
      }
    });
  }
  // A reader racing the writers only ever sees a stamp that some writer stored.
  std::thread reader([&] {
    for (int i = 0; i < kRounds; ++i) EXPECT_LE(activity.last_active(), std::uint64_t{kThreads * kRounds});
  });
  for (auto& thread : threads) thread.join();
  reader.join();
  EXPECT_EQ(activity.in_flight(), 0u);
  EXPECT_EQ(activity.last_active(), std::uint64_t{kThreads * kRounds});  // the maximum, (n - 1) + 1
}

}  // namespace
}  // namespace corvane_core::blocker::activity
