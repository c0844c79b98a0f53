#include "corvane_core/blocker/statistics.hpp"

#include <array>
#include <string>

#include <gtest/gtest.h>

#include "corvane_json/record.hpp"

namespace corvane_core::blocker::statistics {
namespace {

TEST(BlockerStatisticsAdvance, ShiftsWithinAWeekAndClearsBeyond) {
  using Days = std::array<std::uint64_t, 7>;
  struct Case {
    std::int32_t to;
    Days days;
  };
  const Case cases[] = {
      {100, {1, 2, 3, 4, 5, 6, 7}}, {101, {2, 3, 4, 5, 6, 7, 0}}, {102, {3, 4, 5, 6, 7, 0, 0}},
      {106, {7, 0, 0, 0, 0, 0, 0}}, {107, {0, 0, 0, 0, 0, 0, 0}}, {99, {0, 1, 2, 3, 4, 5, 6}},
      {94, {0, 0, 0, 0, 0, 0, 1}},  {93, {0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    BlockerStatistics statistics{.day = 100, .days = {1, 2, 3, 4, 5, 6, 7}};
    advance(statistics, c.to);
    EXPECT_EQ(statistics.day, c.to);
    EXPECT_EQ(statistics.days, c.days);
  }
}

TEST(BlockerStatisticsAdvance, ExtremeDaysDoNotOverflow) {
  BlockerStatistics statistics{.day = INT32_MIN, .days = {1, 1, 1, 1, 1, 1, 1}};
  advance(statistics, INT32_MAX);
  EXPECT_EQ(statistics, (BlockerStatistics{.day = INT32_MAX, .days = {}}));
  statistics.days = {1, 2, 3, 4, 5, 6, 7};
  advance(statistics, INT32_MIN);
  EXPECT_EQ(statistics, (BlockerStatistics{.day = INT32_MIN, .days = {}}));
}

TEST(BlockerStatisticsJson, ExactFormAndStrictReading) {
  const BlockerStatistics statistics{.day = 20'000, .days = {0, 1, 2, 3, 4, 5, 18'446'744'073'709'551'615u}};
  const std::string text = R"({"day":20000,"days":[0,1,2,3,4,5,18446744073709551615]})";
  EXPECT_EQ(corvane_json::to_json(statistics), text);
  const auto read = corvane_json::from_text<BlockerStatistics>(text);
  ASSERT_TRUE(read) << read.error().display();
  EXPECT_EQ(*read, statistics);
  EXPECT_EQ(corvane_json::to_json(BlockerStatistics{}), R"({"day":0,"days":[0,0,0,0,0,0,0]})");

  const char* refused[] = {
      R"({"day":1,"days":[0,0,0,0,0,0]})",
      R"({"day":1,"days":[0,0,0,0,0,0,0,0]})",
      R"({"days":[0,0,0,0,0,0,0]})",
      R"({"day":1})",
      R"({"day":1,"days":[0,0,0,0,0,0,0],"week":2})",
      R"({"day":2147483648,"days":[0,0,0,0,0,0,0]})",
      R"({"day":1,"days":[0,0,0,0,0,0,-1]})",
  };
  for (const char* input : refused) EXPECT_FALSE(corvane_json::from_text<BlockerStatistics>(input)) << input;
}

}  // namespace
}  // namespace corvane_core::blocker::statistics
