#include "corvane_core/bookmarks.hpp"

#include <string>

#include <gtest/gtest.h>

namespace corvane_core::bookmarks {
namespace {

TEST(BookmarkTitles, CleanTitle) {
  std::string three_byte_chars;
  for (int i = 0; i < 200; ++i) three_byte_chars += "\u20AC";
  const struct {
    std::string title;
    std::string cleaned;
  } cases[] = {
      {"  Hello\n  world  ", "Hello world"},
      {"a\x01"
       "b",
       "a b"},
      {"\t\r\n", ""},
      {"a\u00A0\u2003b\u3000", "a b"},  // Unicode white space
      {"x\u0085\u009Fy", "x y"},        // C1 controls
      {"keep\u202Ebidi", "keep\u202Ebidi"},
      {three_byte_chars, three_byte_chars.substr(0, 510)},
      {std::string(512, 'a'), std::string(512, 'a')},
      {std::string(513, 'a'), std::string(512, 'a')},
      {"  " + std::string(512, 'b') + "  ", std::string(512, 'b')},
  };
  for (const auto& c : cases) EXPECT_EQ(clean_title(c.title), c.cleaned) << c.title.substr(0, 40);
  EXPECT_EQ(clean_title(three_byte_chars).size(), 510u);
}

}  // namespace
}  // namespace corvane_core::bookmarks
