#include "corvane_base/error.hpp"

#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include <gtest/gtest.h>

namespace corvane_base {
namespace {

enum class ParseFault { BadDigit };
enum class StoreFault { Full };
std::string_view to_string(ParseFault) {
  return "bad digit";
}
std::string_view to_string(StoreFault) {
  return "full";
}

static_assert(DisplayError<ParseFault>);
static_assert(DisplayError<StoreFault>);
static_assert(!DisplayError<int>);

// A wider error that both narrower ones convert to.
using AnyFault = std::variant<ParseFault, StoreFault>;

corvane_base::Result<int, ParseFault> parse_digit(char c) {
  if (c < '0' || c > '9') return std::unexpected(ParseFault::BadDigit);
  return c - '0';
}

corvane_base::Result<void, StoreFault> store(int value, int& slot) {
  if (slot >= 0) return std::unexpected(StoreFault::Full);
  slot = value;
  return {};
}

// Parses a digit and stores it, counting how far it got: each TRY either unwraps or returns at once.
corvane_base::Result<int, AnyFault> parse_and_store(char c, int& slot, int& steps) {
  const int value = TRY(parse_digit(c));
  ++steps;
  TRY(store(value, slot));
  ++steps;
  return value * 10;
}

TEST(ErrorTest, TryUnwrapsOrReturnsEarly) {
  int slot = -1;
  int steps = 0;
  EXPECT_EQ(parse_and_store('7', slot, steps), 70);
  EXPECT_EQ(slot, 7);
  EXPECT_EQ(steps, 2);

  steps = 0;
  auto bad_digit = parse_and_store('x', slot, steps);
  ASSERT_FALSE(bad_digit);
  EXPECT_EQ(bad_digit.error(), AnyFault(ParseFault::BadDigit));
  EXPECT_EQ(steps, 0);

  steps = 0;
  auto full = parse_and_store('3', slot, steps);  // the slot is taken
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error(), AnyFault(StoreFault::Full));
  EXPECT_EQ(steps, 1);
  EXPECT_EQ(slot, 7);
}

corvane_base::Result<std::unique_ptr<int>, ParseFault> boxed(int value) {
  return std::make_unique<int>(value);
}

corvane_base::Result<int, ParseFault> unbox(int value) {
  std::unique_ptr<int> box = TRY(boxed(value));
  return *box + 1;
}

TEST(ErrorTest, TryMovesOutAMoveOnlyValue) {
  EXPECT_EQ(unbox(41), 42);
}

corvane_base::Result<std::size_t, ParseFault> length_of(
    const corvane_base::Result<std::string, ParseFault>& named) {
  const std::string text = TRY(named);
  return text.size();
}

TEST(ErrorTest, TryCopiesFromANamedResultAndLeavesItIntact) {
  corvane_base::Result<std::string, ParseFault> named = std::string("kept");
  EXPECT_EQ(length_of(named), 4u);
  EXPECT_EQ(named, "kept");
  EXPECT_EQ(length_of(std::unexpected(ParseFault::BadDigit)), std::unexpected(ParseFault::BadDigit));
}

}  // namespace
}  // namespace corvane_base
