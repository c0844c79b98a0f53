#include "corvane_base/guarded.hpp"

#include <latch>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_base/error.hpp"

namespace corvane_base {
namespace {

using GuardedInts = Guarded<std::vector<int>>;

static_assert(DisplayError<LockError>);
static_assert(DisplayError<PoisonError<GuardedInts::Guard>>);
static_assert(DisplayError<TryLockError<GuardedInts::Guard>>);

// Threads add under the lock; nothing is lost.
TEST(GuardedTest, ExcludesConcurrentHolders) {
  Guarded<long> counter(0L);
  constexpr int kThreads = 4;
  constexpr int kIncrements = 10000;
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      start.arrive_and_wait();
      for (int i = 0; i < kIncrements; ++i) {
        auto guard = counter.lock();
        ASSERT_TRUE(guard);
        ++**guard;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(*counter.lock_ignoring_poison(), long{kThreads} * kIncrements);
}

TEST(GuardedTest, TryLockFailsWhileHeld) {
  GuardedInts items(std::vector<int>{1, 2});
  {
    auto held = items.lock();
    ASSERT_TRUE(held);
    EXPECT_EQ((*held)->size(), 2u);
    // Another thread, since std::mutex must not be tried by its holder.
    std::thread([&] {
      auto attempt = items.try_lock();
      ASSERT_FALSE(attempt);
      EXPECT_EQ(attempt.error().kind(), LockError::WouldBlock);
      EXPECT_EQ(to_string(attempt.error()), "would block");
    }).join();
  }
  EXPECT_TRUE(items.try_lock());
}

TEST(GuardedTest, ExceptionThrownWhileHeldPoisons) {
  GuardedInts items;
  EXPECT_THROW(
      {
        auto guard = items.lock();
        (*guard)->push_back(1);
        throw std::runtime_error("holder failed");
      },
      std::runtime_error);
  EXPECT_TRUE(items.is_poisoned());

  auto locked = items.lock();
  ASSERT_FALSE(locked);
  EXPECT_EQ(to_string(locked.error()), "poisoned");
  // The caller may choose to use the state as it is.
  auto guard = std::move(locked).error().into_guard();
  EXPECT_EQ(*guard, std::vector<int>{1});
}

// A guard taken and released inside a destructor that runs during unwinding does not poison: only a
// failure since the guard was taken counts.
TEST(GuardedTest, GuardUsedDuringUnwindingDoesNotPoison) {
  struct LocksInDestructor {
    GuardedInts& items;
    ~LocksInDestructor() { items.lock_ignoring_poison()->push_back(1); }
  };
  GuardedInts items;
  try {
    LocksInDestructor locker{items};
    throw std::runtime_error("unwinds through the destructor");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(items.is_poisoned());
  EXPECT_EQ(*items.lock_ignoring_poison(), std::vector<int>{1});
}

TEST(GuardedTest, ExplicitPoisonAndClear) {
  GuardedInts items;
  {
    auto guard = items.lock_ignoring_poison();
    guard.poison();
    EXPECT_FALSE(items.is_poisoned());  // marked when the guard is released
  }
  EXPECT_TRUE(items.is_poisoned());
  EXPECT_EQ(items.with([](std::vector<int>& v) { v.push_back(1); }).error(), LockError::Poisoned);
  auto attempt = items.try_lock();
  ASSERT_FALSE(attempt);
  EXPECT_EQ(attempt.error().kind(), LockError::Poisoned);
  EXPECT_TRUE(std::move(attempt).error().into_guard()->empty());

  items.clear_poison();
  EXPECT_FALSE(items.is_poisoned());
  EXPECT_EQ(items.with([](std::vector<int>& v) {
    v.push_back(2);
    return v.size();
  }),
            1u);
}

TEST(GuardedTest, ExceptionInsideWithPoisonsAndPassesOn) {
  Guarded<std::string> text("ok");
  EXPECT_THROW(static_cast<void>(text.with([](std::string&) -> int { throw std::runtime_error("bad"); })),
               std::runtime_error);
  EXPECT_TRUE(text.is_poisoned());
}

}  // namespace
}  // namespace corvane_base
