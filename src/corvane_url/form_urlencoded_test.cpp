#include "corvane_url/form_urlencoded.hpp"

#include <gtest/gtest.h>

namespace corvane_url::form_urlencoded {
namespace {

TEST(FormUrlencoded, Parse) {
  const Pairs expected = {{"a", "1"},   {"b", "2 3"},      {"c", ""},    {"", "d"},
                          {"e", "%zz"}, {"f", "\xc3\xa9"}, {"g", "x=y"}, {"h", "\xef\xbf\xbd"}};
  EXPECT_EQ(parse("a=1&b=2+3&&c&=d&e=%zz&f=%C3%A9&g=x=y&h=%FF"), expected);
  EXPECT_TRUE(parse("").empty());
  EXPECT_TRUE(parse("&&").empty());
}

TEST(FormUrlencoded, Serialize) {
  EXPECT_EQ(serialize({{"q", "c++ & rust?"}, {"x y", "*-._~!\xc3\xa9"}}),
            "q=c%2B%2B+%26+rust%3F&x+y=*-._%7E%21%C3%A9");
  std::string out = "q=1";
  append_pair(out, "r", "2");
  EXPECT_EQ(out, "q=1&r=2");
  const Pairs pairs = {{"a b", "\xe2\x80\xa0/=&"}, {"", ""}};
  EXPECT_EQ(parse(serialize(pairs)), pairs);
}

}  // namespace
}  // namespace corvane_url::form_urlencoded
