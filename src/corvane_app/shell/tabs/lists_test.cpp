#include "corvane_app/shell/tabs/lists.hpp"

#include <gtest/gtest.h>

#include "corvane_app/shell/tabs/tabs_test_support.hpp"

namespace corvane_app::shell::tabs {
namespace {

using Kind = corvane_core::profiles::ProfileKind;

TEST(TabLists, FoldersGiveTheirTabsInDisplayOrderAndTodayRootsSkipThem) {
  TabSession session;
  const ItemId favorite = session.add_tab(session.favorites(), "https://mail.example/");
  const ItemId pinned = session.add_tab(session.pinned(), "https://docs.example/");
  const ItemId first = session.add_today("https://a.example/");
  const ItemId folder = session.add_folder(session.today());
  const ItemId inner = session.add_folder(session.today(), folder);
  const ItemId deep = session.add_in_folder(inner, "https://deep.example/");
  const ItemId shallow = session.add_in_folder(folder, "https://shallow.example/");
  const ItemId last = session.add_today("https://z.example/");

  EXPECT_EQ(placement_tabs(session.shell, session.today()), (std::vector{first, deep, shallow, last}));
  EXPECT_EQ(space_tabs(session.shell, session.space),
            (std::vector{favorite, pinned, first, deep, shallow, last}));
  EXPECT_EQ(today_root_tabs(session.shell, session.space), (std::vector{first, last}));
  // Only a private profile chooses among every tab of its space after a close.
  EXPECT_EQ(closing_list(session.shell, session.profile, session.space),
            (std::vector{first, deep, shallow, last}));
  session.shell.profiles = {};
  session.add_profile("Private", Kind::Incognito);
  const ProfileId priv = session.shell.profiles.order().front();
  EXPECT_EQ(closing_list(session.shell, priv, session.space).size(), 6U);
}

TEST(TabLists, TabsOfAnotherSpaceOrProfileAreNotInTheWindowsSpace) {
  TabSession session;
  const ItemId here = session.add_today("https://here.example/");
  const SpaceId other_space = session.add_space(session.profile, "Work");
  const ItemId there = session.add_tab(TabSession::today_of(other_space), "https://there.example/");
  const ProfileId other_profile = session.add_profile("Other", Kind::Named);
  const SpaceId foreign_space = session.add_space(other_profile, "Theirs");
  const ItemId foreign = session.add_tab(TabSession::today_of(foreign_space), "https://theirs.example/");
  const ItemId folder = session.add_folder(session.today());

  struct Case {
    const char* what;
    ItemId tab;
    ProfileId profile;
    SpaceId space;
    bool in_space;
  };
  const Case cases[] = {
      {"a tab of the space", here, session.profile, session.space, true},
      {"a tab of another space", there, session.profile, session.space, false},
      {"its own space", there, session.profile, other_space, true},
      {"a space of another profile", foreign, session.profile, foreign_space, false},
      {"a folder", folder, session.profile, session.space, false},
      {"a missing item", ItemId::generate(), session.profile, session.space, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tab_in_space(session.shell, c.tab, c.profile, c.space), c.in_space) << c.what;
  }
  EXPECT_TRUE(focused_space_holds_tab(session.shell, here));
  EXPECT_FALSE(focused_space_holds_tab(session.shell, there));
  EXPECT_TRUE(tab_in_profile(session.shell, session.profile, there));
  EXPECT_FALSE(tab_in_profile(session.shell, session.profile, foreign));
  EXPECT_EQ(space_profile_of_item(session.shell, foreign), other_profile);
  EXPECT_EQ(view_profile_of(session.shell, foreign).first, other_profile);
  // A missing item browses as the focused window's profile.
  EXPECT_EQ(view_profile_of(session.shell, ItemId::generate()),
            std::pair(std::optional(session.profile), Kind::Default));

  // A profile waiting for its deletion has no tab in any space.
  session.deleting.insert(session.profile);
  EXPECT_FALSE(tab_in_space(session.shell, here, session.profile, session.space));
  EXPECT_FALSE(tab_in_profile(session.shell, session.profile, here));
}

TEST(TabLists, OnlyAnUntouchedTabIsABlankNewTab) {
  TabSession session;
  const ItemId blank = session.add_blank(session.today());
  EXPECT_TRUE(is_blank_new_tab(session.shell, blank));
  session.shell.windows.get_mut(session.window)->active = blank;
  EXPECT_TRUE(only_blank_tab(session.shell, blank));

  // A navigation on its way, or a second tab of today, and it is no longer the only blank tab.
  const ItemId second = session.add_blank(session.today());
  EXPECT_FALSE(only_blank_tab(session.shell, blank));
  (void)session.shell.items.navigate(second, "https://example.com/");
  EXPECT_FALSE(is_blank_new_tab(session.shell, second));
  EXPECT_FALSE(is_blank_new_tab(session.shell, session.add_today("https://visited.example/")));
  const ItemId adopted = session.add_blank(session.today());
  ASSERT_TRUE(session.shell.items.adopt_native_view(adopted));
  EXPECT_FALSE(is_blank_new_tab(session.shell, adopted));
}

TEST(TabLists, APrivateWindowsLastBlankTabMayClose) {
  TabSession session({}, Kind::Incognito);
  const ItemId blank = session.add_blank(session.today());
  session.shell.windows.get_mut(session.window)->active = blank;
  EXPECT_FALSE(only_blank_tab(session.shell, blank));
}

TEST(TabLists, ASplitOfMoreThanEightTabsIsNotShownInTheSpace) {
  TabSession session;
  auto pane = corvane_core::split::Pane::leaf(session.add_today("https://0.example/"));
  for (int i = 1; i < 8; ++i) {
    const ItemId next = session.add_today("https://" + std::to_string(i) + ".example/");
    ASSERT_TRUE(pane.split(pane.collect_leaves().back(), next, corvane_core::split::Axis::Row, false));
  }
  EXPECT_TRUE(panes_in_space(session.shell, pane, session.profile, session.space));
  const ItemId ninth = session.add_today("https://9.example/");
  ASSERT_TRUE(pane.split(pane.collect_leaves().back(), ninth, corvane_core::split::Axis::Row, false));
  EXPECT_FALSE(panes_in_space(session.shell, pane, session.profile, session.space));
}

TEST(TabLists, TheWallClockIsReadInWholeMillisecondsSinceTheEpoch) {
  const auto before = std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now());
  const std::int64_t now = utc_now_ms();
  EXPECT_GE(now, before.time_since_epoch().count());
  const auto valid = valid_wall_ms();
  ASSERT_TRUE(valid.has_value());
  EXPECT_GE(*valid, static_cast<std::uint64_t>(now));
}

}  // namespace
}  // namespace corvane_app::shell::tabs
