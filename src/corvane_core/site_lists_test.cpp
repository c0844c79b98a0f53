#include "corvane_core/site_lists.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace corvane_core::site_lists {
namespace {

TEST(SiteLists, ChatIdsAreOneToFortyLettersDigitsOrHyphens) {
  struct Case {
    std::string id;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"a", true},
      {std::string(20, 'Z') + std::string(19, '7') + "-", true},
      {std::string(40, 'x'), true},
      {std::string(41, 'x'), false},
      {"", false},
      {"a/b", false},
      {"a_b", false},
      {"a b", false},
      {"caf\xc3\xa9", false},
      {std::string("a\0b", 3), false},
  };
  for (const auto& c : cases) EXPECT_EQ(valid_chat_id(c.id), c.valid) << c.id;
}

TEST(SiteLists, ChatTextsAndZoomsStayWithinTheirBounds) {
  EXPECT_TRUE(chat_fits(std::string(128, 's'), std::string(200, 't'), std::string(524288, 'b')));
  EXPECT_FALSE(chat_fits(std::string(129, 's'), "", ""));
  EXPECT_FALSE(chat_fits("", std::string(201, 't'), ""));
  EXPECT_FALSE(chat_fits("", "", std::string(524289, 'b')));

  struct Case {
    std::string site;
    std::optional<std::uint16_t> percent;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"example.com", 30, true},          {"example.com", 300, true},          {"example.com", 29, false},
      {"example.com", 301, false},        {"example.com", std::nullopt, true}, {"", 100, false},
      {std::string(253, 's'), 100, true}, {std::string(254, 's'), 100, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(valid_zoom(c.site, c.percent), c.valid) << c.site.size() << " " << c.percent.value_or(0);
  }
}

}  // namespace
}  // namespace corvane_core::site_lists
