#include "corvane_credentials/turn.hpp"

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace corvane_credentials {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(KeychainTurn, AZeroTimeoutTakesAFreeTurnAndFailsOnAHeldOne) {
  {
    auto turn = turn_within(seconds(0));
    ASSERT_TRUE(turn);
    std::future<bool> other =
        std::async(std::launch::async, [] { return turn_within(seconds(0)).has_value(); });
    EXPECT_FALSE(other.get());
    const auto again = turn_within(seconds(0));
    ASSERT_FALSE(again) << "not re-entrant";
    EXPECT_EQ(again.error(), CredentialError::TimedOut);
    EXPECT_EQ(to_string(again.error()), "timed out");
  }
  EXPECT_TRUE(turn_within(seconds(0))) << "released when the guard went out of scope";
}

TEST(KeychainTurn, TheSameThreadAskingAgainTimesOut) {
  auto turn = turn_within(seconds(4));
  ASSERT_TRUE(turn);
  EXPECT_EQ(turn_within(milliseconds(20)).error(), CredentialError::TimedOut);
}

TEST(KeychainTurn, AWaiterGetsTheTurnWhenItIsReleased) {
  std::optional<Turn> held(*turn_within(seconds(4)));
  std::promise<void> waiting;
  std::future<bool> waiter = std::async(std::launch::async, [&] {
    waiting.set_value();
    return turn_within(seconds(4)).has_value();
  });
  waiting.get_future().wait();
  held.reset();
  EXPECT_TRUE(waiter.get());
}

TEST(KeychainTurn, AMovedTurnIsReleasedOnce) {
  auto first = turn_within(seconds(0));
  ASSERT_TRUE(first);
  Turn moved = std::move(*first);
  first = std::unexpected(CredentialError::TimedOut);  // destroys the moved-from guard: no release
  EXPECT_FALSE(turn_within(seconds(0)));
  { Turn gone = std::move(moved); }
  EXPECT_TRUE(turn_within(seconds(0)));
}

TEST(KeychainTurn, HoldersNeverOverlap) {
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  std::atomic<int> taken{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        auto turn = turn_within(seconds(30));
        if (!turn) continue;
        if (inside.fetch_add(1) != 0) overlaps.fetch_add(1);
        std::this_thread::yield();
        inside.fetch_sub(1);
        taken.fetch_add(1);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_EQ(taken.load(), 6 * 200);
}

}  // namespace
}  // namespace corvane_credentials
