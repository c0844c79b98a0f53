#include "corvane_json/writer.hpp"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "corvane_json/text_reader.hpp"

namespace corvane_json {
namespace {

std::string written_string(std::string_view text) {
  std::string out;
  Writer(out).string(text);
  return out;
}

std::string written_real(double value) {
  std::string out;
  Writer(out).f64(value);
  return out;
}

TEST(Writer, EscapesOnlyQuoteBackslashAndControlCharacters) {
  const struct {
    std::string_view text;
    std::string_view json;
  } cases[] = {
      {"plain", R"("plain")"},
      {"\"", R"("\"")"},
      {"\\", R"("\\")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string_view("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"a/b", R"("a/b")"},
      {"\x7f", "\"\x7f\""},
      {"é€😀", "\"é€😀\""},
      {"run\"in\nthe middle", R"("run\"in\nthe middle")"},
      {"", R"("")"},
  };
  for (const auto& c : cases) EXPECT_EQ(written_string(c.text), c.json) << c.json;
}

TEST(Writer, RealsUseTheShortestRoundTripTextInRyuLayout) {
  const struct {
    double value;
    std::string_view json;
  } cases[] = {
      {1.0, "1.0"},
      {-5.0, "-5.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {0.1, "0.1"},
      {1.5, "1.5"},
      {123.456, "123.456"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {1e20, "1e20"},
      {1e21, "1e21"},
      {1.5e300, "1.5e300"},
      {0.0001, "0.0001"},
      {0.00001, "0.00001"},
      {1e-7, "1e-7"},
      {1.25e-7, "1.25e-7"},
      {18446744073709551616.0, "1.8446744073709552e19"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
      {std::nan(""), "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(written_real(c.value), c.json) << c.json;
}

TEST(Writer, RealsReadBackToTheSameBitsThroughTheReader) {
  std::mt19937_64 random(20261216);
  for (int n = 0; n < 20000; ++n) {
    const double value = std::bit_cast<double>(random());
    if (!std::isfinite(value)) continue;
    const std::string text = written_real(value);
    TextReader reader(text);
    const bool positive = reader.peek() != '-';
    if (!positive) reader.eat();
    const auto read = reader.number(positive);
    ASSERT_TRUE(read.has_value()) << text;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(read->as_f64()), std::bit_cast<std::uint64_t>(value)) << text;
  }
}

TEST(Writer, IntegersArePlainDecimal) {
  std::string out;
  Writer w(out);
  w.u64(std::numeric_limits<std::uint64_t>::max());
  w.comma();
  w.i64(std::numeric_limits<std::int64_t>::min());
  w.comma();
  w.u64(0);
  EXPECT_EQ(out, "18446744073709551615,-9223372036854775808,0");
}

// The writer grows the string itself; every growth must keep what was there and add exactly what was asked.
TEST(Writer, AppendsToWhatTheStringHeldThroughManyGrowths) {
  std::string out = "prefix ";
  std::string expected = out;
  Writer w(out);
  w.begin_array();
  expected += '[';
  for (int i = 0; i < 5000; ++i) {
    if (i != 0) w.comma();
    const std::string item = i % 3 == 0 ? "a \"quoted\" item " + std::to_string(i) : std::to_string(i);
    w.string(item);
    expected += (i != 0 ? "," : "") +
                (i % 3 == 0 ? "\"a \\\"quoted\\\" item " + std::to_string(i) + "\"" : "\"" + item + "\"");
  }
  w.end_array();
  expected += ']';
  EXPECT_EQ(out, expected);
}

}  // namespace
}  // namespace corvane_json
