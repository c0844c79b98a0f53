#include "corvane_store/bounded_json/check_bounds.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace corvane_store::bounded_json {
namespace {

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

std::string nested_arrays(std::size_t depth) {
  return repeat("[", depth) + repeat("]", depth);
}

// A flat array with `commas` commas: 2 + commas structural bytes.
std::string flat_array(std::size_t commas) {
  return "[" + repeat("0,", commas) + "0]";
}

struct ScanCase {
  std::string name;
  std::string text;
  std::size_t limit;
  std::optional<std::string_view> refusal;  // none: the text passes
};

TEST(CheckBounds, RefusesEachOversizeOrBrokenShapeWithItsFixedText) {
  const std::vector<ScanCase> cases = {
      {"empty text", "", 16, std::nullopt},
      {"whitespace of every kind", " \t\r\n\f", 16, std::nullopt},
      {"grammar is not checked", "}{", 16, "invalid or excessive JSON structure"},
      {"nonsense tokens pass", "[tru,, :: nul]", 16, std::nullopt},
      {"144 nested arrays", nested_arrays(144), 16, std::nullopt},
      {"145 nested arrays", nested_arrays(145), 16, "JSON structure exceeds allocation limit"},
      {"145 nested objects", repeat("{", 145), 16, "JSON structure exceeds allocation limit"},
      {"100,000 structural bytes", flat_array(99'998), 16, std::nullopt},
      {"100,001 structural bytes at a closer", flat_array(99'999), 16, "invalid or excessive JSON structure"},
      {"100,001 structural bytes at a comma", "[" + repeat("0,", 100'000), 16,
       "JSON structure exceeds allocation limit"},
      {"100,001 structural bytes at a colon", "{" + repeat("1:", 100'000), 16,
       "JSON structure exceeds allocation limit"},
      {"100,001 structural bytes at an opener", repeat("[]", 50'000) + "[", 16,
       "JSON structure exceeds allocation limit"},
      {"closer first", "]", 16, "invalid or excessive JSON structure"},
      {"bracket closed by a brace", "[}", 16, "mismatched JSON structure"},
      {"brace closed by a bracket", "{]", 16, "mismatched JSON structure"},
      {"two open, one closed", "[[]", 16, "unterminated JSON structure"},
      {"string at the limit", "\"" + repeat("x", 16) + "\"", 16, std::nullopt},
      {"string one over the limit", "\"" + repeat("x", 17) + "\"", 16,
       "JSON string exceeds allocation limit"},
      {"8,192 escaped quotes at 16,384", "\"" + repeat("\\\"", 8'192) + "\"", 16'384, std::nullopt},
      {"8,193 escaped quotes at 16,384", "\"" + repeat("\\\"", 8'193) + "\"", 16'384,
       "JSON string exceeds allocation limit"},
      {"escape pair counts two", "\"" + repeat("x", 15) + "\\n\"", 16,
       "JSON string exceeds allocation limit"},
      {"multi-byte characters count bytes", "\"" + repeat("\xc3\xa9", 9) + "\"", 16,
       "JSON string exceeds allocation limit"},
      {"escaped quote does not end a string", "[\"a\\\"]\"]", 16, std::nullopt},
      {"escaped quote hides the close", "[\"a\\\"]", 16, "unterminated JSON string"},
      {"backslash as the last byte", "\"abc\\", 16, "JSON string ends in an escape"},
      {"string never closed", "[\"abc", 16, "unterminated JSON string"},
      {"raw tab in a string", "\"a\tb\"", 16, "JSON string contains an unescaped control byte"},
      {"escaped tab in a string", "\"a\\tb\"", 16, std::nullopt},
      {"structure inside a string is not counted", "\"" + repeat("[", 16) + "\"", 16, std::nullopt},
      {"256-digit number", "[" + repeat("7", 256) + "]", 16, std::nullopt},
      {"257-digit number", "[" + repeat("7", 257) + "]", 16, "JSON scalar exceeds allocation limit"},
      {"257-byte bare run at the end", repeat("t", 257), 16, "JSON scalar exceeds allocation limit"},
      {"a quote ends a scalar run", repeat("t", 200) + "\"\"" + repeat("t", 200), 16, std::nullopt},
      {"the scan refuses before the nesting is closed", "[" + repeat("7", 257), 16,
       "JSON scalar exceeds allocation limit"},
  };
  for (const ScanCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = check_bounds(c.text, c.limit);
    if (c.refusal) {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(to_string(result.error()), *c.refusal);
    } else {
      ASSERT_TRUE(result.has_value()) << to_string(result.error());
      EXPECT_EQ(result->data(), c.text.data());
      EXPECT_EQ(result->size(), c.text.size());
    }
  }
}

}  // namespace
}  // namespace corvane_store::bounded_json
