#include "corvane_core/ports/reply.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace corvane_core::ports {
namespace {

// Every answer a requester heard, in order.
using Heard = std::shared_ptr<std::vector<std::string>>;

Reply<std::string> reply_to(const Heard& heard) {
  return Reply<std::string>([heard](std::string answer) { heard->push_back(std::move(answer)); }, "dropped");
}

TEST(Reply, EveryRequesterHearsExactlyOnce) {
  struct Case {
    const char* name;
    std::function<void(Reply<std::string>)> handle;  // what the implementation does with the reply
    std::vector<std::string> heard;
  };
  const std::vector<Case> cases = {
      {"answered", [](Reply<std::string> r) { std::move(r).answer("done"); }, {"done"}},
      {"answered, then the spent reply answered again",
       [](Reply<std::string> r) {
         std::move(r).answer("first");
         std::move(r).answer("second");
       },
       {"first"}},
      {"dropped unanswered", [](Reply<std::string>) {}, {"dropped"}},
      {"moved on, then answered by the new holder",
       [](Reply<std::string> r) {
         Reply<std::string> kept = std::move(r);
         std::move(r).answer("through the moved-from one");
         std::move(kept).answer("through the holder");
       },
       {"through the holder"}},
      {"moved on and dropped by the new holder",
       [](Reply<std::string> r) {
         std::optional<Reply<std::string>> kept(std::move(r));
         kept.reset();
       },
       {"dropped"}},
      {"answered on another thread",
       [](Reply<std::string> r) {
         std::thread worker([r = std::move(r)]() mutable { std::move(r).answer("from the worker"); });
         worker.join();
       },
       {"from the worker"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto heard = std::make_shared<std::vector<std::string>>();
    c.handle(reply_to(heard));
    EXPECT_EQ(*heard, c.heard);
  }
}

TEST(Reply, AssigningOverAnOwedReplyAnswersItWithItsDroppedValue) {
  auto first = std::make_shared<std::vector<std::string>>();
  auto second = std::make_shared<std::vector<std::string>>();
  Reply<std::string> slot = reply_to(first);
  EXPECT_TRUE(slot.is_pending());

  slot = reply_to(second);
  EXPECT_EQ(*first, std::vector<std::string>{"dropped"});
  EXPECT_TRUE(second->empty());

  std::move(slot).answer("done");
  EXPECT_FALSE(slot.is_pending());
  EXPECT_EQ(*second, std::vector<std::string>{"done"});
  EXPECT_EQ(*first, std::vector<std::string>{"dropped"});
}

TEST(Reply, CarriesMoveOnlyAnswers) {
  std::vector<int> heard;
  {
    Reply<std::unique_ptr<int>> answered([&](std::unique_ptr<int> v) { heard.push_back(v ? *v : -1); },
                                         nullptr);
    Reply<std::unique_ptr<int>> dropped([&](std::unique_ptr<int> v) { heard.push_back(v ? *v : -1); },
                                        nullptr);
    std::move(answered).answer(std::make_unique<int>(7));
  }
  EXPECT_EQ(heard, (std::vector<int>{7, -1}));
}

}  // namespace
}  // namespace corvane_core::ports
