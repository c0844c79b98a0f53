#include "corvane_base/spin.hpp"

#include <chrono>

#include <gtest/gtest.h>

namespace corvane_base {
namespace {

TEST(SpinUntilReady, AnswersAtOnceWhenReadyAndGivesUpLongBeforeAFarDeadline) {
  EXPECT_TRUE(spin_until_ready([] { return true; }, Clock::now()));
  // Never ready: it stops by its own short bound; the caller's deadline is for the sleep that follows.
  EXPECT_FALSE(spin_until_ready([] { return false; }, Clock::now() + std::chrono::hours(1)));
  EXPECT_FALSE(spin_until_ready([] { return false; }, Clock::now() - std::chrono::seconds(1)));
}

}  // namespace
}  // namespace corvane_base
