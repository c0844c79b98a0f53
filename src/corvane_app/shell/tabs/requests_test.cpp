#include "corvane_app/shell/tabs/requests.hpp"

#include <gtest/gtest.h>

#include "corvane_app/shell/tabs/changes.hpp"
#include "corvane_app/shell/tabs/tabs_test_support.hpp"

namespace corvane_app::shell::tabs {
namespace {

using Kind = corvane_core::profiles::ProfileKind;

TEST(OpenTab, OpensAWebAddressInANewCurrentTabThatLoadsIt) {
  TabSession session;
  const ItemId first = session.add_today("https://a.example/");
  (void)select_tab(session.shell, first);
  session.view_requests.clear();

  const auto opened = open_tab(session.shell, session.profile, session.space, "  https://example.com/page  ",
                               std::nullopt, true);
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(session.today_tabs(), (std::vector{first, *opened}));
  EXPECT_EQ(session.current(), *opened);
  ASSERT_EQ(session.view_requests.size(), 1U);
  EXPECT_EQ(session.view_requests[0],
            (std::vector{ViewEffect{ViewEffect::Create{"https://example.com/page", *opened}}}));
  session.expect_consistent();
}

TEST(OpenTab, AHintPutsTheTabBesideItsAnchorAndWithoutSelectTheCurrentTabStays) {
  TabSession session;
  const ItemId a = session.add_today("https://a.example/");
  const ItemId b = session.add_today("https://b.example/");
  (void)select_tab(session.shell, a);

  const auto after_a = open_tab(session.shell, session.profile, session.space, "https://x.example/",
                                actor::PlacementHint{a, kAfterAnchor}, false);
  const auto before_a = open_tab(session.shell, session.profile, session.space, "http://y.example/",
                                 actor::PlacementHint{a, kBeforeAnchor}, false);
  const auto after_b = open_tab(session.shell, session.profile, session.space, "https://z.example/",
                                actor::PlacementHint{b, kAfterAnchor}, false);
  ASSERT_TRUE(after_a && before_a && after_b);
  EXPECT_EQ(session.today_tabs(), (std::vector{*before_a, a, *after_a, b, *after_b}));
  EXPECT_EQ(session.current(), a);
}

TEST(OpenTab, RefusesWhatNoAssistantMayOpen) {
  TabSession session;
  const SpaceId other_space = session.add_space(session.add_profile("Other", Kind::Named), "Theirs");
  struct Case {
    const char* what;
    ProfileId profile;
    SpaceId space;
    std::string address;
  };
  const Case cases[] = {
      {"a file address", session.profile, session.space, "file:///etc/passwd"},
      {"a data address", session.profile, session.space, "data:text/html,hi"},
      {"no address at all", session.profile, session.space, "   "},
      {"a space of another profile", session.profile, other_space, "https://example.com/"},
      {"a profile the window does not show", session.shell.spaces.get(other_space)->profile, other_space,
       "https://example.com/"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(open_tab(session.shell, c.profile, c.space, c.address, std::nullopt, true).has_value())
        << c.what;
    EXPECT_EQ(session.shell.items.size(), 0U) << c.what;
  }
}

TEST(OpenTab, ATabWhoseViewIsRefusedIsClosedAgain) {
  TabSession session;
  const ItemId first = session.add_today("https://a.example/");
  (void)select_tab(session.shell, first);
  session.refuse_views = true;
  EXPECT_FALSE(
      open_tab(session.shell, session.profile, session.space, "https://example.com/", std::nullopt, true)
          .has_value());
  EXPECT_EQ(session.today_tabs(), (std::vector{first}));
  EXPECT_EQ(session.current(), first);
  session.expect_consistent();
}

TEST(OpenTab, TheTreeAtItsItemLimitOpensNothing) {
  TabSession session;
  while (session.shell.items.size() < corvane_core::items::kMaxItems) session.add_blank(session.pinned());
  EXPECT_FALSE(
      open_tab(session.shell, session.profile, session.space, "https://example.com/", std::nullopt, true)
          .has_value());
}

TEST(OpenTab, TheCommandFinishesItsCompletionWithTheNewTabOrNone) {
  TabSession session;
  auto [completion, reply] = api::tab_reply();
  actor::OpenTab command{
      std::make_unique<actor::OpenTab::Request>(actor::OpenTab::Request{"https://example.com/", {}}),
      std::move(completion)};
  handle_open_tab(session.shell, std::move(command));
  auto answer = api::await_tab(reply, corvane_base::deadline_after(std::chrono::seconds(1)));
  ASSERT_TRUE(answer.has_value() && answer->has_value());
  EXPECT_EQ(session.current(), **answer);

  auto [refused_completion, refused_reply] = api::tab_reply();
  actor::OpenTab refused{
      std::make_unique<actor::OpenTab::Request>(actor::OpenTab::Request{"ftp://example.com/", {}}),
      std::move(refused_completion)};
  handle_open_tab(session.shell, std::move(refused));
  auto none = api::await_tab(refused_reply, corvane_base::deadline_after(std::chrono::seconds(1)));
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->has_value());
}

TEST(WindowTabs, TheFocusedWindowsTodayRootsForItsProfileOnly) {
  TabSession session;
  const ItemId page = session.add_today("https://a.example/", "A page");
  const ItemId blank = session.add_blank(session.today());
  (void)session.add_tab(session.pinned(), "https://pinned.example/");
  const ItemId folder = session.add_folder(session.today());
  (void)session.add_in_folder(folder, "https://inside.example/");

  EXPECT_EQ(window_tabs(session.shell, session.profile),
            (std::vector{WindowTab{page, "A page", "https://a.example/"},
                         WindowTab{blank, "New Tab", std::nullopt}}));
  EXPECT_TRUE(window_tabs(session.shell, session.add_profile("Other", Kind::Named)).empty());
}

}  // namespace
}  // namespace corvane_app::shell::tabs
