#include "corvane_base/log.hpp"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_base/thread_name.hpp"

namespace corvane_base::log {
namespace {

TEST(Log, LinesQuoteWhatWouldSplitThem) {
  struct Case {
    std::string value;
    std::string written;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"", "\"\""},
      {"two words", "\"two words\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"line\nbreak", "\"line\\nbreak\""},
      {std::string("bell\x07", 5), "\"bell\\x07\""},
      {"naïve", "naïve"},
  };
  for (const Case& c : cases) {
    const Event event{.level = Level::Warn, .target = "t", .message = "m", .fields = {{"v", c.value}}};
    EXPECT_EQ(format_line(event), "WARN t: m v=" + c.written) << c.value;
  }
}

TEST(Log, CaptureTakesEventsFromEveryThreadWithTheThreadName) {
  Capture capture;
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([i] {
      set_current_thread_name("corvane-test-" + std::to_string(i));
      for (int j = 0; j < 50; ++j) warn("corvane_base::log", "tick", {{"n", std::to_string(j)}});
    });
  }
  for (auto& thread : threads) thread.join();
  info("corvane_base::log", "other");

  EXPECT_EQ(capture.events().size(), 201u);
  const std::vector<Event> ticks = capture.events("tick");
  ASSERT_EQ(ticks.size(), 200u);
  for (const Event& event : ticks) {
    EXPECT_EQ(event.level, Level::Warn);
    EXPECT_EQ(event.target, "corvane_base::log");
    EXPECT_EQ(event.field("thread").substr(0, 13), "corvane-test-");
    EXPECT_FALSE(event.field("n").empty());
  }
}

TEST(Log, NestedCapturesReceiveInTurn) {
  Capture outer;
  {
    Capture inner;
    warn("t", "inner");
    EXPECT_EQ(inner.events().size(), 1u);
  }
  warn("t", "outer");
  ASSERT_EQ(outer.events().size(), 1u);
  EXPECT_EQ(outer.events()[0].message, "outer");
}

}  // namespace
}  // namespace corvane_base::log
