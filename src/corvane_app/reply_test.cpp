#include "corvane_app/reply.hpp"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

namespace corvane_app::reply {
namespace {

using namespace std::chrono_literals;

// Far enough that a wait reaching it would mean the channel failed to answer or close.
corvane_base::Deadline far() {
  return corvane_base::deadline_after(1h);
}

corvane_base::Deadline passed() {
  return corvane_base::Clock::now() - 1s;
}

// What a wait gave, as text: "timed out", "none" or the answer.
std::string given(const corvane_base::Result<std::optional<std::string>, WaitError>& outcome) {
  if (!outcome) return std::string(to_string(outcome.error()));
  return outcome->value_or("none");
}

TEST(ReplyChannel, AnswerSentBeforeTheFirstWaitIsTakenOnce) {
  auto [replier, reply] = channel<std::string>();
  std::move(replier).send("tab");  // sending consumes the replier, which closes the channel
  EXPECT_EQ(given(reply.wait_until(passed())), "tab");
  EXPECT_EQ(given(reply.wait_until(passed())), "none");
  EXPECT_EQ(given(reply.wait_until(far())), "none");
}

TEST(ReplyChannel, DroppedReplierAnswersNoneWithoutWaitingForTheDeadline) {
  auto [replier, reply] = channel<std::string>();
  { const Replier<std::string> dropped = std::move(replier); }
  EXPECT_EQ(given(reply.wait_until(far())), "none");
}

TEST(ReplyChannel, AssigningOverAnUnsentReplierClosesItsChannel) {
  auto first = channel<std::string>();
  auto second = channel<std::string>();
  first.replier = std::move(second.replier);
  EXPECT_EQ(given(first.reply.wait_until(far())), "none");
  std::move(first.replier).send("second");
  EXPECT_EQ(given(second.reply.wait_until(far())), "second");
}

TEST(ReplyChannel, PassedDeadlineIsTheWaitersFailureAndTheAnswerMayStillCome) {
  auto [replier, reply] = channel<std::string>();
  EXPECT_EQ(given(reply.wait_until(passed())), "timed out");
  std::move(replier).send("late");
  EXPECT_EQ(given(reply.wait_until(passed())), "late");
}

TEST(ReplyChannel, MovedFromRepliersSendNothing) {
  auto [replier, reply] = channel<std::string>();
  Replier<std::string> taken = std::move(replier);
  std::move(replier).send("ignored");  // NOLINT(bugprone-use-after-move): a moved-from replier is inert
  EXPECT_EQ(given(reply.wait_until(passed())), "timed out");
  std::move(taken).send("kept");
  EXPECT_EQ(given(reply.wait_until(passed())), "kept");
}

TEST(ReplyChannel, AnswerAfterTheWaiterLeftIsFreedWithTheChannel) {
  auto value = std::make_shared<int>(7);
  const std::weak_ptr<int> watched = value;
  {
    auto [replier, reply] = channel<std::shared_ptr<int>>();
    { const Reply<std::shared_ptr<int>> gone = std::move(reply); }
    std::move(replier).send(std::move(value));
  }
  EXPECT_TRUE(watched.expired());
}

TEST(ReplyChannel, AnswerOrCloseFromAnotherThreadWakesTheWaiter) {
  auto sent = channel<std::string>();
  std::thread sender([replier = std::move(sent.replier)]() mutable { std::move(replier).send("from afar"); });
  EXPECT_EQ(given(sent.reply.wait_until(far())), "from afar");
  sender.join();

  auto dropped = channel<std::string>();
  std::thread dropper([replier = std::move(dropped.replier)]() mutable {
    const Replier<std::string> gone = std::move(replier);
  });
  EXPECT_EQ(given(dropped.reply.wait_until(far())), "none");
  dropper.join();
}

}  // namespace
}  // namespace corvane_app::reply
