#include "corvane_json/error.hpp"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace corvane_json {
namespace {

TEST(Error, DisplayAddsThePositionWhenThereIsOne) {
  EXPECT_EQ(Error("missing field `a`").display(), "missing field `a`");
  EXPECT_EQ(Error("missing field `a`", 3, 0).display(), "missing field `a` at line 3 column 0");
  EXPECT_EQ(to_string(errors::syntax(SyntaxCode::ExpectedObjectCommaOrEnd)), "expected `,` or `}`");
}

TEST(Error, UnexpectedValuesAreDescribedAsTheReferenceReaderDoes) {
  using K = Unexpected::Kind;
  const struct {
    Unexpected found;
    std::string_view text;
  } cases[] = {
      {Unexpected::of_bool(true), "boolean `true`"},
      {Unexpected::of_unsigned(18446744073709551615u), "integer `18446744073709551615`"},
      {Unexpected::of_signed(-5), "integer `-5`"},
      {Unexpected::of_float(1.0), "floating point `1.0`"},
      {Unexpected::of_float(-0.0), "floating point `-0.0`"},
      {Unexpected::of_float(1e20), "floating point `1e20`"},
      {Unexpected::of_float(1.5e-7), "floating point `1.5e-7`"},
      {Unexpected::of_string("plain"), R"(string "plain")"},
      {Unexpected::of_string(std::string_view("q\"b\\n\n\t\r\0'", 10)), R"(string "q\"b\\n\n\t\r\0'")"},
      {Unexpected::of_string("\x01\x7f"), R"(string "\u{1}\u{7f}")"},
      {Unexpected::of_string("é😀€"), "string \"é😀€\""},
      {Unexpected::of_string("e\u0301\u200b\u00a0\ufeff"), R"(string "e\u{301}\u{200b}\u{a0}\u{feff}")"},
      {Unexpected::of(K::Null), "null"},
      {Unexpected::of(K::Sequence), "sequence"},
      {Unexpected::of(K::Map), "map"},
      {Unexpected::of(K::UnitVariant), "unit variant"},
  };
  for (const auto& c : cases) EXPECT_EQ(describe(c.found), c.text);
}

TEST(Error, ExpectedNamesAreListedOneOrTwoOrOneOf) {
  const std::string_view none[] = {"x"};
  const std::string_view two[] = {"first", "second"};
  const std::string_view three[] = {"a", "b", "c"};
  EXPECT_EQ(errors::unknown_field("z", {}).message(), "unknown field `z`, there are no fields");
  EXPECT_EQ(errors::unknown_field("z", none).message(), "unknown field `z`, expected `x`");
  EXPECT_EQ(errors::unknown_field("z", two).message(), "unknown field `z`, expected `first` or `second`");
  EXPECT_EQ(errors::unknown_variant("z", three).message(),
            "unknown variant `z`, expected one of `a`, `b`, `c`");
  EXPECT_EQ(errors::invalid_length(1, "struct Two with 2 elements").message(),
            "invalid length 1, expected struct Two with 2 elements");
  EXPECT_EQ(errors::invalid_value(Unexpected::of_unsigned(256), "u8").message(),
            "invalid value: integer `256`, expected u8");
}

}  // namespace
}  // namespace corvane_json
