#include "corvane_app/shell/projection/tab_view.hpp"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "corvane_app/shell/projection/items.hpp"
#include "corvane_app/shell/projection/projection_test_support.hpp"
#include "corvane_app/shell/shell_test_support.hpp"

namespace corvane_app::shell::projection {
namespace {

using corvane_core::item::NavigationFailure;
using corvane_core::item::PageKind;
using corvane_core::item::TabState;

corvane_url::Url url(std::string_view text) {
  return *corvane_url::Url::parse(text);
}

TEST(ZoomPercent, RoundsAndClamps) {
  const std::pair<double, std::uint16_t> cases[] = {
      {1.0, 100}, {1.104, 110}, {0.125, 30},         {0.3, 30},
      {3.0, 300}, {5.0, 300},   {std::nan(""), 100}, {std::numeric_limits<double>::infinity(), 100},
  };
  for (const auto& [scale, percent] : cases) EXPECT_EQ(zoom_percent(scale), percent) << scale;
}

TEST(BuildTabView, MirrorsThePageState) {
  ShellHarness harness;
  auto& shell = *harness.shell;
  const ItemId tab = ItemId::generate();
  struct Case {
    const char* name;
    TabState state;
    std::string title;
    std::optional<std::string> url;
    corvane_ipc::TabContentView content;
    std::optional<std::uint16_t> zoom;
  };
  auto web = TabState::fresh(PageKind::Web);
  web.title = "Example";
  web.url = url("https://example.com/a");
  web.has_view = true;
  web.zoom = 1.25;
  auto settings = TabState::fresh(PageKind::Settings);
  settings.url = url("https://example.com/");
  settings.has_view = true;
  auto sleeping = web;
  sleeping.has_view = false;
  // A failure that stands in for the page shows the failed host; a page without an address that is not
  // loading shows it too.
  auto covered = web;
  covered.failure = NavigationFailure{url("https://broken.example/x"), 2, 0, true, false};
  auto unloaded = TabState::fresh(PageKind::Web);
  unloaded.failure = NavigationFailure{url("https://nowhere.example/"), 1, 0, false, false};
  auto beside = web;
  beside.failure = NavigationFailure{url("https://other.example/"), 3, 0, false, false};
  const Case cases[] = {
      {"web", web, "Example", "https://example.com/a", corvane_ipc::TabContentView::Web, 125},
      {"settings", settings, "Settings", std::nullopt, corvane_ipc::TabContentView::Settings, std::nullopt},
      {"without a view", sleeping, "Example", "https://example.com/a", corvane_ipc::TabContentView::Web,
       std::nullopt},
      {"covered", covered, "broken.example", "https://example.com/a", corvane_ipc::TabContentView::Web, 125},
      {"unloaded", unloaded, "nowhere.example", std::nullopt, corvane_ipc::TabContentView::Web, std::nullopt},
      {"failure beside the page", beside, "Example", "https://example.com/a",
       corvane_ipc::TabContentView::Web, 125},
  };
  for (const Case& c : cases) {
    const auto view = build_tab_view(shell, tab, c.state);
    EXPECT_EQ(view.id, tab.text().str()) << c.name;
    EXPECT_EQ(view.title, c.title) << c.name;
    EXPECT_EQ(view.url, c.url) << c.name;
    EXPECT_EQ(view.content, c.content) << c.name;
    EXPECT_EQ(view.zoom, c.zoom) << c.name;
    EXPECT_FALSE(view.audio.has_value()) << c.name;
  }
}

TEST(FailureView, OnlyALocalHostMayContinuePastItsCertificate) {
  struct Case {
    const char* address;
    std::uint8_t reason;
    std::uint8_t detail;
    corvane_ipc::TabFailure expected;
  };
  using R = corvane_ipc::TabFailureReason;
  const Case cases[] = {
      {"https://192.168.1.4/",
       5,
       2,
       {"https://192.168.1.4/", R::Insecure, corvane_ipc::TabCertificateProblem::NameMismatch, true,
        std::nullopt, false}},
      {"https://bank.example/",
       5,
       0,
       {"https://bank.example/", R::Insecure, corvane_ipc::TabCertificateProblem::Expired, false,
        std::nullopt, false}},
      {"https://ads.example/",
       6,
       0,
       {"https://ads.example/", R::Blocked, std::nullopt, false, corvane_ipc::TabBlockReason::Badware,
        false}},
      {"https://ads.example/",
       6,
       1,
       {"https://ads.example/", R::Blocked, std::nullopt, false, corvane_ipc::TabBlockReason::FilterLists,
        false}},
      {"https://a.example/",
       0,
       0,
       {"https://a.example/", R::Offline, std::nullopt, false, std::nullopt, false}},
      {"https://a.example/",
       7,
       0,
       {"https://a.example/", R::Other, std::nullopt, false, std::nullopt, false}},
  };
  for (const Case& c : cases) {
    // The failure's own flag does not open a public host.
    EXPECT_EQ(failure_view(NavigationFailure{url(c.address), c.reason, c.detail, false, true}), c.expected)
        << c.address << " " << int{c.reason};
  }
}

TEST(BuildTabView, AMutedTabShowsItsAudioAfterTheSoundStops) {
  ShellHarness harness;
  harness.engine->admitted["can_mute"] = false;
  auto state = TabState::fresh(PageKind::Web);
  state.muted = true;
  const auto view = build_tab_view(*harness.shell, ItemId::generate(), state);
  EXPECT_EQ(view.audio, (corvane_ipc::TabAudioView{true, false}));
}

TEST(PublishTab, AnUnchangedTabKeepsItsRevisionAndItsTitleIsRemembered) {
  ShellHarness harness;
  auto& shell = *harness.shell;
  const auto seeded = seed_browser(shell);
  const ItemId tab =
      add_tab(shell, seeded.space, corvane_core::item::SpaceSection::Today, "https://example.com/");
  EXPECT_EQ(projected_title(shell, tab), nullptr);

  publish_tab(shell, tab);
  publish_tab(shell, tab);
  ASSERT_TRUE(shell.items.set_title(tab, "Now titled"));
  publish_tab(shell, tab);
  publish_tab(shell, ItemId::generate());

  const auto sent = harness.notices_of<api::TabNotice>();
  ASSERT_EQ(sent.size(), 3U);
  EXPECT_EQ(sent[0].view->projection_revision, sent[1].view->projection_revision);
  EXPECT_LT(sent[1].view->projection_revision, sent[2].view->projection_revision);
  EXPECT_EQ(sent[2].view->title, "Now titled");
  ASSERT_NE(projected_title(shell, tab), nullptr);
  EXPECT_EQ(*projected_title(shell, tab), "Now titled");

  // Building a snapshot forgets the views of tabs that are gone.
  (void)shell.items.remove(tab);
  (void)items_state(shell);
  EXPECT_FALSE(shell.projection.last_tabs.contains(tab));
}

}  // namespace
}  // namespace corvane_app::shell::projection
