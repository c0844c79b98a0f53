#include "corvane_core/item.hpp"

#include <string>

#include <gtest/gtest.h>

#include "corvane_json/record.hpp"

namespace corvane_core::item {
namespace {

SpaceId sid(unsigned n) {
  return SpaceId(static_cast<unsigned __int128>(n));
}

TEST(PageTitle, Sanitizing) {
  struct Case {
    std::string text;
    std::string sanitized;
    bool already;  // page_title_is_sanitized of the input
  };
  const Case cases[] = {
      {"Hello", "Hello", true},
      {"  spaced  ", "  spaced  ", true},  // titles are not trimmed
      {"", "Untitled", false},
      {"\x01\x02", "Untitled", false},
      {"a\u202Eb\u2066c\u061C", "abc", false},
      {"tab\there", "tabhere", false},
      {"\u00a0", "\u00a0", true},
      {std::string(512, 'x'), std::string(512, 'x'), true},
      {std::string(513, 'x'), std::string(512, 'x'), false},
      {std::string(512, 'x') + "\x01", std::string(512, 'x'), false},
      {"\x01" + std::string(512, '\xc3'), std::string(512, '\xc3'), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(page_title_is_sanitized(c.text), c.already) << c.text;
    const std::string sanitized = sanitize_page_title(c.text);
    if (c.text.find('\xc3') == std::string::npos) {
      EXPECT_EQ(sanitized, c.sanitized) << c.text;
      EXPECT_TRUE(page_title_is_sanitized(sanitized)) << c.text;
    }
  }
  // 600 two-byte characters are cut to 512 characters, never inside one.
  std::string accents;
  for (int i = 0; i < 600; ++i) accents += "\u00e9";
  EXPECT_EQ(sanitize_page_title(accents).size(), 1024u);
}

TEST(TabState, FreshTabs) {
  const TabState web = TabState::fresh(PageKind::Web);
  EXPECT_EQ(web.title, "New Tab");
  EXPECT_FALSE(web.url.has_value());
  EXPECT_EQ(web.zoom, 1.0);
  EXPECT_FALSE(web.has_view);
  EXPECT_EQ(web.view_state, kViewStateFresh);
  EXPECT_EQ(TabState::fresh(PageKind::Settings).title, "Settings");
  EXPECT_EQ(TabState::fresh(PageKind::Extensions).title, "Extensions");
  EXPECT_EQ(TabState::fresh(PageKind::Source).title, "Page Source");
  EXPECT_EQ(TabState::fresh(PageKind::ExtensionOwned).title, "Extension");
  for (const BrowserOwnedTab page :
       {BrowserOwnedTab::Settings, BrowserOwnedTab::Extensions, BrowserOwnedTab::Source}) {
    EXPECT_EQ(browser_page(page_kind_of(page)), page);
  }
  EXPECT_EQ(browser_page(PageKind::Web), std::nullopt);
}

TEST(ItemJson, PlacementSectionAndBrowserPages) {
  const std::string fav = R"({"Favorites":{"space":"00000000000000000000000001"}})";
  const std::string today = R"({"Space":{"space":"00000000000000000000000002","section":"Today"}})";
  EXPECT_EQ(corvane_json::to_json(favorites(sid(1))), fav);
  EXPECT_EQ(corvane_json::to_json(in_space(sid(2), SpaceSection::Today)), today);
  EXPECT_EQ(corvane_json::from_text<Placement>(fav).value(), favorites(sid(1)));
  EXPECT_EQ(corvane_json::from_text<Placement>(today).value(), in_space(sid(2), SpaceSection::Today));

  EXPECT_EQ(corvane_json::to_json(BrowserOwnedTab::Source), R"("source")");
  EXPECT_EQ(corvane_json::from_text<BrowserOwnedTab>(R"("source")").value(), BrowserOwnedTab::Source);
  EXPECT_EQ(corvane_json::from_text<BrowserOwnedTab>(R"({"extensions":null})").value(),
            BrowserOwnedTab::Extensions);
  EXPECT_EQ(corvane_json::from_text<SpaceSection>(R"("Pinned")").value(), SpaceSection::Pinned);

  const auto message_of = [](auto type_tag, const std::string& text) {
    return corvane_json::from_text<decltype(type_tag)>(text).error().display();
  };
  EXPECT_EQ(
      message_of(BrowserOwnedTab{}, R"("Source")"),
      "unknown variant `Source`, expected one of `settings`, `extensions`, `source` at line 1 column 8");
  EXPECT_EQ(message_of(SpaceSection{}, R"("pinned")"),
            "unknown variant `pinned`, expected `Pinned` or `Today` at line 1 column 8");
  EXPECT_EQ(message_of(Placement{}, R"({"Space":{"space":"00000000000000000000000002"}})"),
            "missing field `section` at line 1 column 47");
}

TEST(Placement, OrderAndEquality) {
  const PlacementLess less;
  EXPECT_TRUE(less(favorites(sid(9)), in_space(sid(1), SpaceSection::Pinned)));
  EXPECT_TRUE(less(in_space(sid(1), SpaceSection::Pinned), in_space(sid(1), SpaceSection::Today)));
  EXPECT_FALSE(less(favorites(sid(1)), favorites(sid(1))));
  EXPECT_NE(in_space(sid(1), SpaceSection::Pinned), in_space(sid(1), SpaceSection::Today));
  EXPECT_EQ(space_of(in_space(sid(3), SpaceSection::Today)), sid(3));
  EXPECT_EQ(space_of(favorites(sid(4))), sid(4));
}

}  // namespace
}  // namespace corvane_core::item
