#include "corvane_core/audio.hpp"

#include <gtest/gtest.h>

namespace corvane_core::audio {
namespace {

using std::chrono::nanoseconds;

const Instant kQuiet = Instant{} + std::chrono::hours(5);

TEST(TabAudio, NothingWaitingHasNoDeadlineAndNeverSettles) {
  TabAudio audio;
  EXPECT_EQ(audio.deadline(), std::nullopt);
  EXPECT_FALSE(audio.settle(kQuiet + std::chrono::hours(1)));
  EXPECT_EQ(audio, TabAudio{});
}

TEST(TabAudio, SettlesExactlyAtTwoSeconds) {
  TabAudio audio{kQuiet};
  EXPECT_EQ(audio.deadline(), kQuiet + std::chrono::seconds(2));

  EXPECT_FALSE(audio.settle(kQuiet + nanoseconds(1'999'999'999)));
  EXPECT_EQ(audio.quiet_since, kQuiet);
  EXPECT_FALSE(audio.settle(kQuiet - std::chrono::seconds(1)));  // a clock reading before the change
  EXPECT_EQ(audio.quiet_since, kQuiet);

  EXPECT_TRUE(audio.settle(kQuiet + std::chrono::seconds(2)));
  EXPECT_EQ(audio.quiet_since, std::nullopt);
  EXPECT_EQ(audio.deadline(), std::nullopt);
  EXPECT_FALSE(audio.settle(kQuiet + std::chrono::seconds(3)));
}

TEST(TabAudio, SettlesLateToo) {
  TabAudio audio{kQuiet};
  EXPECT_TRUE(audio.settle(kQuiet + std::chrono::minutes(10)));
  EXPECT_EQ(audio.quiet_since, std::nullopt);
}

}  // namespace
}  // namespace corvane_core::audio
