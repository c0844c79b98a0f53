#include "corvane_json/text_reader.hpp"

#include <string>

#include <gtest/gtest.h>

#include "corvane_json/value.hpp"

namespace corvane_json {
namespace {

std::string nested(char open, char close, int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += open == '{' ? std::string("{\"a\":") : std::string(1, open);
  text += "1";
  for (int i = 0; i < depth; ++i) text += close;
  return text;
}

TEST(TextReader, NestingLimitReads127LevelsAndRefuses128) {
  for (const auto& [open, close] : {std::pair{'[', ']'}, std::pair{'{', '}'}}) {
    EXPECT_TRUE(parse_value(nested(open, close, 127)).has_value()) << open;
    const auto refused = parse_value(nested(open, close, 128));
    ASSERT_FALSE(refused.has_value()) << open;
    EXPECT_EQ(refused.error().message(), "recursion limit exceeded");
  }
  EXPECT_EQ(parse_value(nested('[', ']', 128)).error().display(),
            "recursion limit exceeded at line 1 column 128");
}

TEST(TextReader, NestingLimitIsTheCallersChoice) {
  EXPECT_TRUE(parse_value(nested('[', ']', 3), 4).has_value());
  EXPECT_FALSE(parse_value(nested('[', ']', 4), 4).has_value());
}

TEST(TextReader, SkippingDeepValuesNeedsNoStack) {
  const std::string text = nested('[', ']', 100000) + " 7";
  TextReader reader(text, 100001);
  ASSERT_TRUE(reader.skip_value().has_value());
  EXPECT_EQ(reader.peek_ws(), '7');
}

TEST(TextReader, SkippedValuesCountAgainstTheNestingLimit) {
  const std::string shallow_text = nested('[', ']', 127);
  TextReader shallow(shallow_text);
  EXPECT_TRUE(shallow.skip_value().has_value());
  const std::string deep_text = nested('[', ']', 128);
  TextReader deep(deep_text);
  EXPECT_EQ(deep.skip_value().error().display(), "recursion limit exceeded at line 1 column 128");
}

TEST(TextReader, NumbersAreClassifiedAsTheReaderOfRecordsExpects) {
  const struct {
    std::string_view text;
    Number::Kind kind;
    double value;
  } cases[] = {
      {"0", Number::Kind::U64, 0},
      {"18446744073709551615", Number::Kind::U64, 18446744073709551615.0},
      {"18446744073709551616", Number::Kind::F64, 18446744073709551616.0},
      {"-5", Number::Kind::I64, -5},
      {"-9223372036854775808", Number::Kind::I64, -9223372036854775808.0},
      {"-9223372036854775809", Number::Kind::F64, -9223372036854775809.0},
      {"-0", Number::Kind::F64, -0.0},
      {"1.5", Number::Kind::F64, 1.5},
      {"1e2", Number::Kind::F64, 100},
      {"2.5E-3", Number::Kind::F64, 0.0025},
      {"1e-400", Number::Kind::F64, 0},
      {"0e999", Number::Kind::F64, 0},
      {"5e-324", Number::Kind::F64, 5e-324},
      {"1.7976931348623157e308", Number::Kind::F64, 1.7976931348623157e308},
      {"0.30000000000000004", Number::Kind::F64, 0.1 + 0.2},
      {"123456789012345678901234567890", Number::Kind::F64, 1.2345678901234568e29},
  };
  for (const auto& c : cases) {
    TextReader reader(c.text);
    const bool positive = reader.peek() != '-';
    if (!positive) reader.eat();
    const auto n = reader.number(positive);
    ASSERT_TRUE(n.has_value()) << c.text;
    EXPECT_EQ(n->kind, c.kind) << c.text;
    EXPECT_EQ(n->as_f64(), c.value) << c.text;
    EXPECT_EQ(reader.number_text(), c.text);
  }
}

TEST(TextReader, MalformedTextGivesTheFixedMessageAndPosition) {
  const struct {
    std::string_view text;
    std::string_view display;
  } cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\":1 \"b\"}", "expected `,` or `}` at line 1 column 8"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"nulx", "expected ident at line 1 column 4"},
      {"01", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.x", "invalid number at line 1 column 3"},
      // Beyond 64 bits the integer digits go another way, which must still want a digit after the point.
      {"123456789012345678901234.", "EOF while parsing a value at line 1 column 25"},
      {"123456789012345678901234.x", "invalid number at line 1 column 26"},
      {"1e400", "number out of range at line 1 column 5"},
      {"\"\\q\"", "invalid escape at line 1 column 3"},
      {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"\\ud800x\"", "unexpected end of hex escape at line 1 column 8"},
      {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"\xff\"", "invalid unicode code point at line 1 column 3"},
      {"\"\xed\xa0\x80\"", "invalid unicode code point at line 1 column 5"},
      // Long strings are scanned sixteen bytes at a time.
      {"[\"abc\x01"
       "defghijklmnopqrstuvwxyz\"]",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 6"},
      {"[\"abc\xff"
       "\" \"defghijklmnopqrstuvwxyz\"]",
       "invalid unicode code point at line 1 column 7"},
      {"[\"abcdefghijklmnopqrstuvw\xe2\x82"
       "\"]",
       "invalid unicode code point at line 1 column 28"},
      {"[1]\n\n  x", "trailing characters at line 3 column 3"},
      {"[\n1,\n]", "trailing comma at line 3 column 1"},
  };
  for (const auto& c : cases) {
    const auto result = parse_value(c.text);
    ASSERT_FALSE(result.has_value()) << c.text;
    EXPECT_EQ(result.error().display(), c.display) << c.text;
  }
}

TEST(TextReader, StringsAreViewsUnlessTheyHoldAnEscape) {
  TextReader plain("\"abc\"");
  plain.eat();
  const auto a = plain.string();
  ASSERT_TRUE(a.has_value());
  EXPECT_FALSE(a->escaped);
  EXPECT_EQ(a->text, "abc");

  TextReader escaped(R"("a\nb\u00e9\ud83d\ude00")");
  escaped.eat();
  const auto b = escaped.string();
  ASSERT_TRUE(b.has_value());
  EXPECT_TRUE(b->escaped);
  EXPECT_EQ(b->text, "a\nbé😀");
}

}  // namespace
}  // namespace corvane_json
