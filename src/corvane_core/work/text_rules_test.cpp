#include "corvane_core/work/text_rules.hpp"

#include <array>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "corvane_base/error.hpp"

namespace corvane_core::work {
namespace {

using Result = corvane_base::Result<void, WorkFault>;
const Result kOk{};
const Result kInvalid = std::unexpected(WorkFault::Invalid);
const Result kCapacity = std::unexpected(WorkFault::Capacity);

TEST(WorkTextRules, ValidateText) {
  struct Case {
    std::string_view label;
    std::string text;
    std::size_t max_bytes;
    Result expected;
  };
  const std::array<Case, 16> cases = {{
      {"exactly 10 bytes", "0123456789", 10, kOk},
      {"11 bytes", "0123456789a", 10, kInvalid},
      {"leading blanks count", "  01234567", 10, kOk},
      {"leading blanks count past the limit", "  012345678", 10, kInvalid},
      {"multi-byte at the limit", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 10, kOk},
      {"empty", "", 10, kInvalid},
      {"blanks only", "   ", 10, kInvalid},
      {"blanks and line feeds only", " \n \n ", 10, kInvalid},
      {"tabs and no-break spaces only", "\t\xC2\xA0\t", 10, kInvalid},
      {"tab inside", "a\tb", 10, kOk},
      {"line feed inside", "a\nb", 10, kOk},
      {"carriage return", "a\r\nb", 10, kInvalid},
      {"NUL", std::string("a\0b", 3), 10, kInvalid},
      {"DEL", "a\x7F", 10, kInvalid},
      {"C1 control U+0085", "a\xC2\x85", 10, kInvalid},
      {"just past C1, U+00A0 inside", "a\xC2\xA0z", 10, kOk},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(validate_text(c.text, c.max_bytes), c.expected);
  }
}

TEST(WorkTextRules, ChargeTextSharesOneBudgetPerRecord) {
  const std::string half(16'384, 'x');
  TextBudget budget;
  EXPECT_EQ(charge_text(budget, half), kOk);
  EXPECT_EQ(charge_text(budget, half), kOk);
  EXPECT_EQ(budget.used, kTextBudgetBytes);
  EXPECT_EQ(charge_text(budget, "y"), kCapacity);

  // A single text past the budget is refused as a text before it is charged; an invalid text costs nothing.
  TextBudget fresh;
  EXPECT_EQ(charge_text(fresh, std::string(kTextBudgetBytes + 1, 'x')), kInvalid);
  EXPECT_EQ(charge_text(fresh, " "), kInvalid);
  EXPECT_EQ(fresh.used, 0U);
}

TEST(WorkTextRules, ValidateLine) {
  std::string forty_two_byte;  // 40 characters, 80 bytes
  for (int i = 0; i < 40; ++i) forty_two_byte += "\xC3\xA9";
  std::string forty_four_byte;  // 40 characters, 160 bytes: the 4-bytes-per-character limit
  for (int i = 0; i < 40; ++i) forty_four_byte += "\xF0\x9F\x98\x80";
  struct Case {
    std::string_view label;
    std::string text;
    std::size_t max_chars;
    Result expected;
  };
  const std::array<Case, 8> cases = {{
      {"40 two-byte characters, max 40", forty_two_byte, 40, kOk},
      {"40 two-byte characters, max 39", forty_two_byte, 39, kInvalid},
      {"40 four-byte characters, max 40", forty_four_byte, 40, kOk},
      {"41 ASCII characters, max 40", std::string(41, 'a'), 40, kInvalid},
      {"line feed", "one\ntwo", 40, kInvalid},
      {"tab", "one\ttwo", 40, kOk},
      {"blank", "  ", 40, kInvalid},
      {"carriage return", "one\rtwo", 40, kInvalid},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TextBudget budget;
    EXPECT_EQ(validate_line(budget, c.text, c.max_chars), c.expected);
    EXPECT_EQ(budget.used, c.expected ? c.text.size() : 0U);
  }
  // A line is charged to the record's budget like any other text.
  TextBudget budget{kTextBudgetBytes - 2};
  EXPECT_EQ(validate_line(budget, "abc", 40), kCapacity);
}

TEST(WorkTextRules, ValidKey) {
  struct Case {
    std::string text;
    bool valid;
  };
  const std::array<Case, 12> cases = {{
      {"a", true},
      {"Z", true},
      {"a1_2_3", true},
      {"camelCase_9", true},
      {std::string(32, 'k'), true},
      {std::string(33, 'k'), false},
      {"", false},
      {"1abc", false},
      {"_abc", false},
      {"a-b", false},
      {"a b", false},
      {"\xC3\xA9t\xC3\xA9", false},
  }};
  for (const Case& c : cases) EXPECT_EQ(valid_key(c.text), c.valid) << c.text;
}

}  // namespace
}  // namespace corvane_core::work
