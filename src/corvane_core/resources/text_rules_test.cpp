#include "corvane_core/resources/text_rules.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace corvane_core::resources {
namespace {

TEST(ResourceId, AcceptsOnlyTheCanonicalText) {
  struct Case {
    std::string text;
    bool valid;
  };
  const Case cases[] = {
      {"01HZY8K7Q2V3W4X5Y6Z7A8B9C0", true},
      {"00000000000000000000000000", true},
      {"7ZZZZZZZZZZZZZZZZZZZZZZZZZ", true},    // the largest value
      {"01hzy8k7q2v3w4x5y6z7a8b9c0", false},   // lower case
      {"01HZY8K7Q2V3W4X5Y6Z7A8B9c0", false},   // one lower-case letter
      {"8" + std::string(25, '0'), false},     // first character above "7"
      {"01HZY8K7Q2V3W4X5Y6Z7A8B9C", false},    // 25 characters
      {"01HZY8K7Q2V3W4X5Y6Z7A8B9C00", false},  // 27 characters
      {"01HZY8K7Q2V3W4X5Y6Z7A8B9CI", false},   // "I" is not in the alphabet
      {"01HZY8K7Q2V3W4X5Y6Z7A8B9CL", false},   // nor "L"
      {"01HZY8K7Q2V3W4X5Y6Z7A8B9CO", false},   // nor "O"
      {"01HZY8K7Q2V3W4X5Y6Z7A8B9CU", false},   // nor "U"
      {" 1HZY8K7Q2V3W4X5Y6Z7A8B9C0", false},   // never trimmed
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(valid_id(c.text), c.valid) << c.text;
}

TEST(ResourceRevision, GivesTheNumberOfACanonicalDecimalText) {
  struct Case {
    std::string_view text;
    std::optional<std::int64_t> number;
  };
  const Case cases[] = {
      {"1", 1},
      {"5", 5},
      {"42", 42},
      {"9223372036854775807", INT64_MAX},
      {"9223372036854775808", std::nullopt},  // above the signed 64-bit range
      {"18446744073709551616", std::nullopt},
      {"0", std::nullopt},
      {"-0", std::nullopt},
      {"-1", std::nullopt},
      {"+1", std::nullopt},
      {"+5", std::nullopt},
      {"01", std::nullopt},
      {"05", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1e3", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(revision(c.text), c.number) << c.text;
}

TEST(CalendarDate, AcceptsRealGregorianDaysOfYearsOneTo9999) {
  struct Case {
    std::string_view text;
    bool valid;
  };
  const Case cases[] = {
      {"2024-02-29", true},  // divisible by 4
      {"2000-02-29", true},  // divisible by 400
      {"0001-01-01", true},  {"9999-12-31", true},  {"2024-04-30", true},  {"2023-02-28", true},
      {"2023-02-29", false},  // not a leap year
      {"1900-02-29", false},  // divisible by 100 only
      {"0000-01-01", false},  // no year 0
      {"2024-13-01", false}, {"2024-00-10", false}, {"2024-01-00", false}, {"2024-04-31", false},
      {"2024-01-32", false}, {"2024-4-01", false},  {"2024/04/01", false}, {"2024-04-01 ", false},
      {"+024-04-01", false}, {"2024-0a-01", false}, {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(valid_calendar_date(c.text), c.valid) << c.text;
}

TEST(ClockTime, AcceptsAbsentOrTwentyFourHourMinutes) {
  struct Case {
    std::optional<std::string_view> text;
    bool valid;
  };
  const Case cases[] = {
      {std::nullopt, true}, {"00:00", true},  {"23:59", true}, {"07:30", true},
      {"24:00", false},     {"12:60", false}, {"7:30", false}, {"07:30:00", false},
      {"07-30", false},     {"0a:30", false}, {"", false},     {" 7:30", false},
  };
  for (const Case& c : cases) EXPECT_EQ(valid_clock_time(c.text), c.valid) << c.text.value_or("(absent)");
}

TEST(ClientId, AcceptsSixteenTo128LettersDigitsAndHyphens) {
  const std::string mix_128 = [] {
    std::string text;
    while (text.size() < 128) text += "aZ9-";
    return text;
  }();
  struct Case {
    std::string text;
    bool valid;
  };
  const Case cases[] = {
      {std::string(16, 'a'), true},
      {mix_128, true},
      {"0123456789-ABCDEF", true},
      {std::string(15, 'a'), false},
      {mix_128 + "a", false},
      {"abcdefghijklmno_p", false},
      {"abcdefghijklmno/p", false},
      {"abcdefghijklmno.p", false},
      {"abcdefghijklmno p", false},
      {"abcdefghijklmno\xc3\xa9", false},  // non-ASCII
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(valid_client_id(c.text), c.valid) << c.text;
}

}  // namespace
}  // namespace corvane_core::resources
