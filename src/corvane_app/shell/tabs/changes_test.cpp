#include "corvane_app/shell/tabs/changes.hpp"

#include <gtest/gtest.h>

#include "corvane_app/shell/tabs/tabs_test_support.hpp"

namespace corvane_app::shell::tabs {
namespace {

using Kind = corvane_core::profiles::ProfileKind;

settings::ShellSettings with(settings::AfterClose after_close,
                             settings::NewTabPosition position = settings::NewTabPosition::End) {
  settings::ShellSettings chosen;
  chosen.after_close = after_close;
  chosen.new_tab_position = position;
  return chosen;
}

std::vector<std::string> engine_calls(const TabSession& session) {
  std::vector<std::string> names;
  for (const auto& call : session.harness.engine->calls) names.push_back(call.name);
  return names;
}

TEST(SelectTab, TheOldTabGoesToTheBackgroundAndTheNewOneAsksForItsView) {
  TabSession session;
  const ItemId reading = session.add_today("https://news.example/");
  const ItemId next = session.add_today("https://mail.example/");
  ASSERT_TRUE(select_tab(session.shell, reading).size() == 1);
  session.harness.engine->clear();

  const auto effects = select_tab(session.shell, next);
  EXPECT_EQ(effects, (std::vector{ViewEffect{ViewEffect::Create{"https://mail.example/", next}}}));
  EXPECT_EQ(session.current(), next);
  EXPECT_TRUE(has_background_mark(session.shell, reading));
  EXPECT_FALSE(has_background_mark(session.shell, next));
  EXPECT_TRUE(session.shell.tabs.last_active_ms.contains(reading));
  EXPECT_TRUE(session.shell.tabs.last_active_ms.contains(next));
  // The old tab's video may go on in picture-in-picture; the new one leaves it.
  const auto pip = session.harness.engine->named("automatic_pip");
  ASSERT_EQ(pip.size(), 2U);
  EXPECT_EQ(pip[0].view, reading);
  EXPECT_EQ(pip[1].view, next);
  EXPECT_EQ(session.activated.back(), next);
  session.expect_consistent();
}

TEST(SelectTab, WithoutAutomaticPictureInPictureOnlyTheNewTabIsTold) {
  settings::ShellSettings chosen;
  chosen.automatic_pip = false;
  TabSession session(chosen);
  const ItemId first = session.add_today("https://a.example/");
  const ItemId second = session.add_today("https://b.example/");
  (void)select_tab(session.shell, first);
  session.harness.engine->clear();
  (void)select_tab(session.shell, second);
  EXPECT_EQ(engine_calls(session), (std::vector<std::string>{"automatic_pip"}));
  EXPECT_EQ(session.harness.engine->calls[0].view, second);
}

TEST(SelectTab, FullscreenEndsOpenersLoseTheirForegroundAndSplitPanesWakeTogether) {
  TabSession session;
  const ItemId left = session.add_today("https://left.example/");
  const ItemId right = session.add_today("https://right.example/");
  const ItemId video = session.add_today("https://video.example/");
  auto pane = corvane_core::split::Pane::leaf(left);
  ASSERT_TRUE(pane.split(left, right, corvane_core::split::Axis::Row, false));
  session.shell.windows.get_mut(session.window)->split = pane;
  session.shell.tabs.fullscreen = FullscreenRecord{video, session.window};
  session.shell.tabs.openers[right] = OpenerRecord{left, true};

  const auto effects = select_tab(session.shell, left);
  EXPECT_EQ(effects, (std::vector{ViewEffect{ViewEffect::Create{"https://right.example/", right}},
                                  ViewEffect{ViewEffect::Create{"https://left.example/", left}}}));
  EXPECT_FALSE(session.shell.tabs.fullscreen.has_value());
  ASSERT_EQ(session.harness.engine->named("exit_fullscreen").size(), 1U);
  EXPECT_EQ(session.harness.engine->named("exit_fullscreen")[0].view, video);
  EXPECT_FALSE(session.shell.tabs.openers.at(right).foreground);
  EXPECT_EQ(session.activated, (std::vector{left, right}));

  // Between panes of one split no video moves to picture-in-picture.
  session.harness.engine->clear();
  (void)select_tab(session.shell, right);
  EXPECT_EQ(session.harness.engine->named("automatic_pip").size(), 1U);
}

TEST(SelectTab, ATabOfAnotherSpaceIsRefusedAndNothingChanges) {
  TabSession session;
  const ItemId shown = session.add_today("https://shown.example/");
  (void)select_tab(session.shell, shown);
  const SpaceId work = session.add_space(session.profile, "Work");
  const ItemId elsewhere = session.add_tab(TabSession::today_of(work), "https://work.example/");
  session.harness.engine->clear();

  EXPECT_TRUE(select_tab(session.shell, elsewhere).empty());
  EXPECT_EQ(session.current(), shown);
  EXPECT_TRUE(session.harness.engine->calls.empty());
  session.expect_consistent();
}

TEST(InsertNewTab, OpensAtTheEndOrRightAfterTheCurrentTab) {
  TabSession session;
  const ItemId a = session.add_today("https://a.example/");
  const ItemId b = session.add_today("https://b.example/");
  (void)select_tab(session.shell, a);

  const auto at_end = insert_new_tab(session.shell, false);
  ASSERT_TRUE(at_end.has_value());
  EXPECT_EQ(session.today_tabs(), (std::vector{a, b, at_end->first}));
  EXPECT_EQ(session.current(), at_end->first);
  EXPECT_TRUE(at_end->second.empty());  // a blank tab loads nothing yet

  (void)select_tab(session.shell, a);
  const auto after = insert_new_tab(session.shell, true);
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(session.today_tabs(), (std::vector{a, after->first, b, at_end->first}));
  const auto tab = session.shell.items.tab(after->first);
  EXPECT_EQ(tab->title, "New Tab");
  EXPECT_EQ(tab->zoom, 1.0);
  session.expect_consistent();
}

TEST(InsertNewTab, AfterAPinnedCurrentTabTheNewTabStaysAtTheEndOfToday) {
  TabSession session(with(settings::AfterClose::Next, settings::NewTabPosition::AfterCurrent));
  const ItemId pinned = session.add_tab(session.pinned(), "https://docs.example/");
  const ItemId a = session.add_today("https://a.example/");
  (void)select_tab(session.shell, pinned);
  const auto inserted = insert_new_tab(session.shell);
  ASSERT_TRUE(inserted.has_value());
  EXPECT_EQ(session.today_tabs(), (std::vector{a, inserted->first}));
}

TEST(InsertNewTab, NothingWithoutAFocusedWindowForAProfileBeingDeletedOrInAFullTree) {
  TabSession session;
  session.deleting.insert(session.profile);
  EXPECT_FALSE(insert_new_tab(session.shell, false).has_value());
  session.deleting.clear();

  while (session.shell.items.size() < corvane_core::items::kMaxItems) session.add_blank(session.pinned());
  EXPECT_FALSE(insert_new_tab(session.shell, false).has_value());
  EXPECT_EQ(session.shell.items.size(), corvane_core::items::kMaxItems);

  (void)session.shell.windows.remove(session.window);
  EXPECT_FALSE(insert_new_tab(session.shell, false).has_value());
}

// Five tabs of today, the current one closed; which tab takes over.
TEST(CloseTab, TheAfterCloseRuleChoosesTheNextCurrentTab) {
  struct Case {
    const char* what;
    settings::AfterClose rule;
    int closed;
    int recent;  // the tab activated last before the close, besides the closed one
    int expected;
  };
  const Case cases[] = {
      {"next of a middle tab", settings::AfterClose::Next, 2, 0, 3},
      {"next of the last tab", settings::AfterClose::Next, 4, 0, 3},
      {"previous of a middle tab", settings::AfterClose::Previous, 2, 4, 1},
      {"previous of the first tab", settings::AfterClose::Previous, 0, 4, 1},
      {"recent, far from the closed tab", settings::AfterClose::Recent, 1, 4, 4},
      {"recent, the first tab", settings::AfterClose::Recent, 3, 0, 0},
  };
  for (const auto& c : cases) {
    TabSession session(with(c.rule));
    std::vector<ItemId> tabs;
    for (int i = 0; i < 5; ++i)
      tabs.push_back(session.add_today("https://" + std::to_string(i) + ".example/"));
    (void)select_tab(session.shell, tabs[static_cast<std::size_t>(c.recent)]);
    (void)select_tab(session.shell, tabs[static_cast<std::size_t>(c.closed)]);

    (void)close_tab_in_focused_window(session.shell, tabs[static_cast<std::size_t>(c.closed)]);
    EXPECT_EQ(session.current(), tabs[static_cast<std::size_t>(c.expected)]) << c.what;
    EXPECT_EQ(session.today_tabs().size(), 4U) << c.what;
    session.expect_consistent();
  }
}

TEST(CloseTab, RecentWithoutAnyActivationTakesTheGreatestIdentifier) {
  TabSession session(with(settings::AfterClose::Recent));
  std::vector<ItemId> tabs;
  for (int i = 0; i < 4; ++i) tabs.push_back(session.add_today("https://" + std::to_string(i) + ".example/"));
  const ItemId closing = tabs[0];
  session.shell.windows.get_mut(session.window)->active = closing;
  session.shell.tabs.in_front.insert(closing);
  (void)close_tab_in_focused_window(session.shell, closing);
  EXPECT_EQ(session.current(), *std::max_element(tabs.begin() + 1, tabs.end()));
}

TEST(CloseTab, TheLastTabOfASpaceIsFollowedByANewBlankTab) {
  TabSession session;
  const ItemId only = session.add_today("https://only.example/", "Only");
  (void)select_tab(session.shell, only);
  session.view_requests.clear();

  EXPECT_EQ(close_tab_in_focused_window(session.shell, only), operations::kFlagPending);
  const auto today = session.today_tabs();
  ASSERT_EQ(today.size(), 1U);
  EXPECT_NE(today[0], only);
  EXPECT_TRUE(is_blank_new_tab(session.shell, today[0]));
  EXPECT_EQ(session.current(), today[0]);
  // One settle carried the closed tab's view away.
  ASSERT_EQ(session.view_requests.size(), 1U);
  EXPECT_EQ(session.view_requests[0], (std::vector{ViewEffect{ViewEffect::Retire{only}}}));
  // It can be reopened.
  ASSERT_EQ(session.shell.recently_closed.size(), 1U);
  const auto& closed = session.shell.recently_closed.back();
  EXPECT_EQ(closed.url, "https://only.example/");
  EXPECT_EQ(closed.title, "Only");
  EXPECT_EQ(closed.space, session.space);
  EXPECT_TRUE(closed.session_id.has_value());
  EXPECT_TRUE(closed.closed_at_ms.has_value());
  session.expect_consistent();

  // Closing that blank tab would only open another: nothing happens.
  session.view_requests.clear();
  EXPECT_EQ(close_tab_in_focused_window(session.shell, today[0]), 0U);
  EXPECT_EQ(session.today_tabs(), today);
  EXPECT_TRUE(session.view_requests.empty());
}

TEST(CloseTab, TheLastTabOfAPrivateWindowLeavesTheWindowWithoutATab) {
  TabSession session({}, Kind::Incognito);
  const ItemId only = session.add_today("https://private.example/");
  (void)select_tab(session.shell, only);
  (void)close_tab_in_focused_window(session.shell, only);
  EXPECT_TRUE(session.today_tabs().empty());
  EXPECT_FALSE(session.current().has_value());
  // Private tabs are never remembered.
  EXPECT_TRUE(session.shell.recently_closed.empty());
}

TEST(CloseTab, AClosedFavoriteKeepsItsPlaceAsAnUnloadedTab) {
  TabSession session;
  const ItemId mail = session.add_tab(session.favorites(), "https://mail.example/", "Mail");
  const ItemId calendar = session.add_tab(session.favorites(), "https://calendar.example/", "Calendar");
  const ItemId today = session.add_today("https://a.example/");
  (void)select_tab(session.shell, today);
  (void)select_tab(session.shell, mail);

  (void)close_tab_in_focused_window(session.shell, mail);
  const auto row = session.shell.items.roots(session.favorites());
  ASSERT_EQ(row.size(), 2U);
  EXPECT_NE(row[0], mail);
  EXPECT_EQ(row[1], calendar);
  const auto stand_in = session.shell.items.tab(row[0]);
  EXPECT_EQ(stand_in->url->href(), "https://mail.example/");
  EXPECT_EQ(stand_in->title, "Mail");
  EXPECT_FALSE(stand_in->has_view);
  EXPECT_TRUE(session.shell.recently_closed.empty());
  EXPECT_EQ(session.current(), today);
  session.expect_consistent();
}

TEST(CloseTab, AClosedTabLeavesTheSplitAndDropsItsRecords) {
  TabSession session;
  const ItemId left = session.add_today("https://left.example/");
  const ItemId right = session.add_today("https://right.example/");
  auto pane = corvane_core::split::Pane::leaf(left);
  ASSERT_TRUE(pane.split(left, right, corvane_core::split::Axis::Row, false));
  session.shell.windows.get_mut(session.window)->split = pane;
  (void)select_tab(session.shell, left);
  session.shell.tabs.openers[right] = OpenerRecord{left, false};
  session.shell.tabs.fullscreen = FullscreenRecord{right, session.window};
  session.harness.engine->clear();

  (void)close_tab_in_focused_window(session.shell, right);
  ASSERT_TRUE(session.focused().split.has_value());
  EXPECT_EQ(session.focused().split->collect_leaves(), (std::vector{left}));
  EXPECT_FALSE(session.shell.tabs.openers.contains(right));
  EXPECT_FALSE(session.shell.tabs.fullscreen.has_value());
  EXPECT_EQ(session.forgotten, (std::vector{right}));
  const auto forgot = session.harness.engine->named("forget_discarded_state");
  ASSERT_EQ(forgot.size(), 1U);
  EXPECT_EQ(session.current(), left);
  session.expect_consistent();
}

TEST(CloseTab, ATabOfAnotherSpaceClosesAnywhereAndItsWindowFallsBackOnTheFirstTab) {
  TabSession session;
  const ItemId here = session.add_today("https://here.example/");
  (void)select_tab(session.shell, here);
  const SpaceId work = session.add_space(session.profile, "Work");
  const ItemId first = session.add_tab(TabSession::today_of(work), "https://first.example/");
  const ItemId shown = session.add_tab(TabSession::today_of(work), "https://shown.example/");
  const auto other = session.shell.windows.create(session.profile, work, 800, 600);
  session.shell.windows.get_mut(other)->active = shown;
  ASSERT_TRUE(session.shell.windows.focus(session.window));

  // The focused window's close refuses a tab of another space.
  EXPECT_EQ(close_tab_in_focused_window(session.shell, shown), 0U);
  EXPECT_TRUE(session.shell.items.get(shown).has_value());

  (void)close_tab_anywhere(session.shell, shown);
  EXPECT_FALSE(session.shell.items.get(shown).has_value());
  EXPECT_EQ(session.shell.windows.get(other)->active, first);
  EXPECT_FALSE(has_background_mark(session.shell, first));
  EXPECT_EQ(session.current(), here);
  EXPECT_TRUE(session.shell.recently_closed.empty());
}

TEST(CloseTab, AFolderClosesWithEverythingBelowIt) {
  TabSession session;
  const ItemId shown = session.add_today("https://shown.example/");
  (void)select_tab(session.shell, shown);
  const ItemId folder = session.add_folder(session.pinned());
  const ItemId inner = session.add_in_folder(folder, "https://inner.example/");
  session.harness.engine->clear();

  (void)close_tab_and_settle(session.shell, folder);
  EXPECT_FALSE(session.shell.items.get(folder).has_value());
  EXPECT_FALSE(session.shell.items.get(inner).has_value());
  EXPECT_EQ(session.forgotten, (std::vector{folder, inner}));
  EXPECT_EQ(session.harness.engine->named("forget_discarded_state").size(), 2U);
  EXPECT_EQ(session.current(), shown);
}

TEST(CloseTab, TheRecentlyClosedListKeepsTheNewest32) {
  TabSession session;
  const ItemId keep = session.add_today("https://keep.example/");
  (void)select_tab(session.shell, keep);
  for (int i = 0; i < 34; ++i) {
    const ItemId tab = session.add_today("https://" + std::to_string(i) + ".example/");
    (void)close_tab_in_focused_window(session.shell, tab);
  }
  ASSERT_EQ(session.shell.recently_closed.size(), kMaxRecentlyClosed);
  EXPECT_EQ(session.shell.recently_closed.front().url, "https://2.example/");
  EXPECT_EQ(session.shell.recently_closed.back().url, "https://33.example/");
}

}  // namespace
}  // namespace corvane_app::shell::tabs
