#include "corvane_json/value.hpp"

#include <string>

#include <gtest/gtest.h>

#include "corvane_json/content.hpp"

namespace corvane_json {
namespace {

TEST(Value, ParseWriteParseGivesTheSameTree) {
  const std::string_view texts[] = {
      "null",
      "[true,false,0,-1,18446744073709551615,-9223372036854775808,1.5,-0.0,1e300,5e-324]",
      R"({"z":[{"b":1,"a":{"c":[]}}],"a":"t\u00e9\n\"","m":{}})",
      R"(["\u0000\u001f/\\", "é€😀", ""])",
      " { \"k\" : [ 1 , 2 ] } ",
  };
  for (const std::string_view text : texts) {
    const auto first = parse_value(text);
    ASSERT_TRUE(first.has_value()) << text;
    const std::string written = to_json(*first);
    const auto second = parse_value(written);
    ASSERT_TRUE(second.has_value()) << written;
    EXPECT_EQ(*first, *second) << written;
    EXPECT_EQ(to_json(*second), written);
  }
}

TEST(Value, ObjectKeysAreSortedAndTheLastDuplicateWins) {
  const auto v = parse_value(R"({"b":1,"a":2,"b":3,"é":4,"A":5})");
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(to_json(*v), R"({"A":5,"a":2,"b":3,"é":4})");
  ASSERT_NE(v->find("b"), nullptr);
  EXPECT_EQ(v->find("b")->number().u, 3u);
  EXPECT_EQ(v->find("c"), nullptr);
}

TEST(Value, BufferedTreeKeepsOrderDuplicatesAndEscapes) {
  TextReader reader(R"({"b":"x","a":"\u0079","b":-2})");
  const auto c = read_content(reader);
  ASSERT_TRUE(c.has_value());
  ASSERT_EQ(c->members.size(), 3u);
  EXPECT_EQ(c->members[0].key.str(), "b");
  EXPECT_FALSE(c->members[0].value.escaped);
  EXPECT_TRUE(c->members[1].value.escaped);
  EXPECT_EQ(c->members[1].value.str(), "y");
  EXPECT_EQ(c->members[2].value.number.kind, Number::Kind::I64);
  EXPECT_EQ(to_json(value_of(*c)), R"({"a":"y","b":-2})");
}

}  // namespace
}  // namespace corvane_json

namespace corvane_json {
namespace {

// A member whose value fails must not leak its key (one too long for the string's inline buffer); the
// sanitizer build's leak check catches a regression here.
TEST(Value, AFailingMemberValueReleasesItsKey) {
  const auto parsed = parse_value(R"({"a_key_longer_than_fifteen_bytes":x})");
  ASSERT_FALSE(parsed.has_value());
  EXPECT_EQ(parsed.error().display(), "expected value at line 1 column 36");
}

}  // namespace
}  // namespace corvane_json
