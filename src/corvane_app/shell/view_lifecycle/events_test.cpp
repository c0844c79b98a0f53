#include <gtest/gtest.h>

#include "corvane_app/shell/view_lifecycle/operations.hpp"
#include "corvane_app/shell/view_lifecycle/residency_test_support.hpp"
#include "corvane_base/log.hpp"

namespace corvane_app::shell::view_lifecycle {
namespace {

using std::chrono::seconds;

TEST(ResidencyLostContent, AShownTabComesBackUnlessItCrashesTwiceWithinThirtySeconds) {
  ResidencyFixture f;
  const ItemId shown = f.open_tab(1, "https://shown.example/");
  const ItemId hidden = f.open_tab(2, "https://hidden.example/");
  f.activate(shown);
  int publishes = 0;
  f.shell.views.hooks.publish_tab = [&](Shell&, ItemId) { ++publishes; };

  handle_content_terminated(f.shell, shown);
  EXPECT_TRUE(f.has_view(shown));
  EXPECT_EQ(f.calls("create_view").back().view, shown);
  EXPECT_TRUE(f.shell.views.lost_content.contains(shown));
  handle_content_terminated(f.shell, hidden);
  EXPECT_FALSE(f.has_view(hidden));
  EXPECT_FALSE(f.shell.views.lost_content.contains(hidden));
  EXPECT_EQ(publishes, 2);

  f.advance(seconds(29));
  const auto creations = f.calls("create_view").size();
  handle_content_terminated(f.shell, shown);
  EXPECT_FALSE(f.has_view(shown));
  EXPECT_EQ(f.calls("create_view").size(), creations);
  // Thirty seconds after the last loss it is brought back again.
  (void)blocker::create_views_gated(f.shell, f.shell.items.ensure_view(shown));
  f.advance(seconds(30));
  handle_content_terminated(f.shell, shown);
  EXPECT_TRUE(f.has_view(shown));
}

TEST(ResidencyLostContent, RetiredViewsOfTheProfileComeBackWhenTheyWereOnScreen) {
  ResidencyFixture f;
  const ItemId shown = f.open_tab(1);
  const ItemId hidden = f.open_tab(2);
  f.activate(shown);
  enforce_residency(f.shell);
  int settles = 0;
  f.shell.views.hooks.settle = [&](Shell&) { ++settles; };
  // Another profile's report changes nothing.
  handle_views_retired(f.shell, ProfileId(static_cast<unsigned __int128>(9)), {shown, hidden});
  EXPECT_EQ(f.calls("create_view").size(), 2U);
  handle_views_retired(f.shell, f.profile, {shown, hidden});
  EXPECT_TRUE(f.has_view(shown));
  EXPECT_FALSE(f.has_view(hidden));
  EXPECT_EQ(settles, 2);
}

TEST(ResidencyViewFailure, AFailedPaneLeavesTheSplitAndAnotherPaneBecomesActive) {
  ResidencyFixture f;
  const ItemId left = f.open_tab(1);
  const ItemId right = f.open_tab(2);
  auto* window = f.shell.windows.get_mut(f.window);
  window->split = corvane_core::split::Pane::branch(corvane_core::split::Axis::Row, 0.5,
                                                    corvane_core::split::Pane::leaf(left),
                                                    corvane_core::split::Pane::leaf(right));
  f.activate(left);
  int item_publishes = 0;
  f.shell.views.hooks.publish_items = [&](Shell&) { ++item_publishes; };
  corvane_base::log::Capture capture;
  handle_view_create_failed(f.shell, left);
  EXPECT_EQ(capture.events("view-create: native failure or presentation retirement").size(), 1U);
  const auto page = f.shell.items.tab(left);
  ASSERT_TRUE(page && page->failure);
  EXPECT_EQ(page->failure->reason, corvane_core::item::kReasonViewNotCreated);
  window = f.shell.windows.get_mut(f.window);
  EXPECT_FALSE(window->split.has_value());
  EXPECT_EQ(window->active, right);
  EXPECT_EQ(item_publishes, 1);
  EXPECT_FALSE(f.shell.views.view_creation_times.contains(left));
}

TEST(ResidencySpare, ASpareIsWarmedAfterALoadAndReleasedAfterThreeIdleMinutes) {
  ResidencyFixture f;
  const ItemId tab = f.open_tab(1);
  warm_spare_view(f.shell, tab);
  const auto warmed = f.calls("warm_spare");
  ASSERT_EQ(warmed.size(), 1U);
  EXPECT_EQ(warmed[0].profile, f.profile);
  EXPECT_EQ(warmed[0].number, static_cast<std::uint64_t>(corvane_core::profiles::ProfileKind::Default));
  f.advance(seconds(179));
  release_idle_spare(f.shell);
  EXPECT_TRUE(f.calls("release_spare").empty());
  f.advance(seconds(1));
  release_idle_spare(f.shell);
  release_idle_spare(f.shell);
  EXPECT_EQ(f.calls("release_spare").size(), 1U);
}

}  // namespace
}  // namespace corvane_app::shell::view_lifecycle
