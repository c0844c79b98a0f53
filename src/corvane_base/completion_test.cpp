#include "corvane_base/completion.hpp"

#include <barrier>
#include <chrono>
#include <latch>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_base/error.hpp"

namespace corvane_base {
namespace {

using namespace std::chrono_literals;

constexpr auto kReplyHangGuard = 10s;

static_assert(DisplayError<ReplyError>);

// Records every answer a callback receives, from any thread.
struct CompletionAnswers {
  std::mutex mutex;
  std::vector<std::string> received;

  Completion<std::string>::Callback callback() {
    return [this](std::string outcome) {
      std::lock_guard lock(mutex);
      received.push_back(std::move(outcome));
    };
  }
  std::vector<std::string> snapshot() {
    std::lock_guard lock(mutex);
    return received;
  }
};

TEST(CompletionTest, OwnedCompletionIsAnsweredExactlyOnce) {
  struct Case {
    const char* name;
    void (*use)(Completion<std::string>);
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"finished", [](Completion<std::string> c) { std::move(c).finish("done"); }, {"done"}},
      {"dropped unfinished", [](Completion<std::string>) {}, {"abandoned"}},
      {"moved, then both destroyed",
       [](Completion<std::string> c) {
         Completion<std::string> moved = std::move(c);
         EXPECT_FALSE(c.is_pending());
         EXPECT_TRUE(moved.is_pending());
       },
       {"abandoned"}},
      {"finished after a move",
       [](Completion<std::string> c) {
         Completion<std::string> moved(std::move(c));
         std::move(moved).finish("late");
         std::move(c).finish("from the moved-from one");
       },
       {"late"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    CompletionAnswers answers;
    test.use(Completion<std::string>(answers.callback(), "abandoned"));
    EXPECT_EQ(answers.snapshot(), test.expected);
  }
}

TEST(CompletionTest, AssigningOverAPendingCompletionAbandonsIt) {
  CompletionAnswers first;
  CompletionAnswers second;
  Completion<std::string> target(first.callback(), "first abandoned");
  target = Completion<std::string>(second.callback(), "second abandoned");
  EXPECT_EQ(first.snapshot(), std::vector<std::string>{"first abandoned"});
  std::move(target).finish("second done");
  EXPECT_EQ(second.snapshot(), std::vector<std::string>{"second done"});
}

// Move-only outcome and a callback that owns move-only state.
TEST(CompletionTest, MoveOnlyOutcome) {
  std::unique_ptr<int> received;
  auto sink = std::make_unique<int>(0);
  Completion<std::unique_ptr<int>> completion(
      [&received, sink = std::move(sink)](std::unique_ptr<int> outcome) { received = std::move(outcome); },
      nullptr);
  std::move(completion).finish(std::make_unique<int>(42));
  ASSERT_NE(received, nullptr);
  EXPECT_EQ(*received, 42);
}

TEST(CompletionTest, SharedCompletionAbandonsOnlyWhenTheLastCloneGoes) {
  CompletionAnswers answers;
  std::optional<SharedCompletion<std::string>> first(std::in_place, answers.callback(), "abandoned");
  std::optional<SharedCompletion<std::string>> second = first;
  first.reset();
  EXPECT_TRUE(answers.snapshot().empty());
  EXPECT_TRUE(second->is_pending());
  second.reset();
  EXPECT_EQ(answers.snapshot(), std::vector<std::string>{"abandoned"});
}

// Clones on several threads finish at once: exactly one wins, and the callback runs once with its outcome.
TEST(CompletionTest, RacingSharedFinishesAnswerOnce) {
  constexpr int kThreads = 8;
  for (int round = 0; round < 20; ++round) {
    CompletionAnswers answers;
    std::vector<std::string> winners(kThreads);
    {
      SharedCompletion<std::string> shared(answers.callback(), "abandoned");
      std::barrier start(kThreads);
      std::vector<std::thread> threads;
      for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t, clone = shared]() mutable {
          start.arrive_and_wait();
          if (clone.finish("thread " + std::to_string(t))) {
            winners[static_cast<std::size_t>(t)] = "thread " + std::to_string(t);
          }
        });
      }
      for (auto& thread : threads) thread.join();
    }
    std::vector<std::string> won;
    for (const auto& winner : winners) {
      if (!winner.empty()) won.push_back(winner);
    }
    ASSERT_EQ(won.size(), 1u);
    EXPECT_EQ(answers.snapshot(), won);
  }
}

// The callback runs outside the completion's lock: it may look at and finish the same completion again and
// drop a clone, without deadlock and without a second answer.
TEST(CompletionTest, SharedCallbackRunsOutsideTheLock) {
  CompletionAnswers answers;
  std::optional<SharedCompletion<std::string>> holder;
  bool reentrant_finish_result = true;
  bool callback_saw_pending = true;
  holder.emplace(
      [&](std::string outcome) {
        callback_saw_pending = holder->is_pending();
        reentrant_finish_result = holder->finish("again");
        holder.reset();
        answers.callback()(std::move(outcome));
      },
      "abandoned");
  SharedCompletion<std::string> clone = *holder;
  EXPECT_TRUE(clone.finish("once"));
  EXPECT_FALSE(callback_saw_pending);
  EXPECT_FALSE(reentrant_finish_result);
  EXPECT_FALSE(holder.has_value());
  EXPECT_FALSE(clone.finish("twice"));
  EXPECT_EQ(answers.snapshot(), std::vector<std::string>{"once"});
}

TEST(CompletionTest, OwnedCompletionBecomesShared) {
  CompletionAnswers answers;
  SharedCompletion<std::string> shared =
      Completion<std::string>(answers.callback(), "abandoned").into_shared();
  SharedCompletion<std::string> clone = shared;
  EXPECT_TRUE(clone.finish("done"));
  EXPECT_FALSE(shared.finish("late"));
  EXPECT_EQ(answers.snapshot(), std::vector<std::string>{"done"});
}

TEST(CompletionTest, ReplyErrorTexts) {
  EXPECT_EQ(to_string(ReplyError::Abandoned), "abandoned");
  EXPECT_EQ(to_string(ReplyError::TimedOut), "timed out");
}

TEST(CompletionTest, ReplyReceivesTheOutcomeFromAnotherThread) {
  auto [completion, reply] = make_reply<std::unique_ptr<int>>();
  std::latch waiting(1);
  std::thread worker([&waiting, c = std::move(completion)]() mutable {
    waiting.wait();
    std::move(c).finish(std::make_unique<int>(5));
  });
  waiting.count_down();
  auto outcome = reply.wait_for(kReplyHangGuard);
  worker.join();
  ASSERT_TRUE(outcome);
  EXPECT_EQ(**outcome, 5);
  // Handed over once; nothing else will come.
  EXPECT_EQ(reply.wait_until(Clock::now()).error(), ReplyError::Abandoned);
}

TEST(CompletionTest, ReplyIsAbandonedWhenTheCompletionIsDroppedOnAnotherThread) {
  auto [completion, reply] = make_reply<int>();
  std::thread worker([c = std::move(completion)] {});
  EXPECT_EQ(reply.wait_for(kReplyHangGuard).error(), ReplyError::Abandoned);
  worker.join();
}

TEST(CompletionTest, ReplyTimesOutAndCanWaitAgain) {
  auto [completion, reply] = make_reply<void>();
  EXPECT_EQ(reply.wait_until(Clock::now() - 1s).error(), ReplyError::TimedOut);
  std::move(completion).finish({});
  EXPECT_TRUE(reply.wait_until(Clock::now() - 1s));
}

}  // namespace
}  // namespace corvane_base
