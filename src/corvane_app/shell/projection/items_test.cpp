#include "corvane_app/shell/projection/items.hpp"

#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_app/shell/projection/projection_test_support.hpp"
#include "corvane_app/shell/shell_test_support.hpp"

namespace corvane_app::shell::projection {
namespace {

using corvane_core::item::SpaceSection;

std::vector<std::string> node_ids(const corvane_ipc::ItemsState& state) {
  std::vector<std::string> ids;
  for (const auto& node : state.nodes) ids.push_back(node.id);
  return ids;
}

std::vector<std::string> tab_ids(const corvane_ipc::ItemsState& state) {
  std::vector<std::string> ids;
  for (const auto& tab : state.tabs) ids.push_back(tab.id);
  return ids;
}

TEST(ProjectionRevision, IsFixedWidthHexAndSaturates) {
  EXPECT_EQ(revision_text(0), std::string(32, '0'));
  EXPECT_EQ(revision_text(26), std::string(30, '0') + "1a");
  EXPECT_EQ(revision_text(std::numeric_limits<Revision>::max()), std::string(32, 'f'));
  EXPECT_EQ(revision_text(Revision{1} << 64), std::string(15, '0') + "1" + std::string(16, '0'));

  ShellHarness harness;
  harness.shell->projection_revision = std::numeric_limits<Revision>::max() - 1;
  EXPECT_EQ(next_revision(*harness.shell), std::string(32, 'f'));
  EXPECT_EQ(next_revision(*harness.shell), std::string(32, 'f'));
}

TEST(PublishItems, SendsTheIdentityAlwaysAndAnUnchangedSnapshotOnce) {
  ShellHarness harness;
  auto& shell = *harness.shell;
  const auto seeded = seed_browser(shell);
  const ItemId tab = add_tab(shell, seeded.space, SpaceSection::Today, "https://example.com/");
  show(shell, seeded.window, tab);

  publish_items(shell);
  publish_items(shell);
  const auto identities = harness.notices_of<api::FocusedWindowNotice>();
  ASSERT_EQ(identities.size(), 2U);
  EXPECT_EQ(identities[0], (api::FocusedWindowNotice{std::to_string(seeded.window), seeded.profile,
                                                     "Personal", seeded.space, false}));
  auto sent = harness.notices_of<api::ItemsNotice>();
  ASSERT_EQ(sent.size(), 1U);
  EXPECT_EQ(sent[0].state->active, tab.text().str());
  EXPECT_EQ(sent[0].state->projection_revision.size(), 32U);

  // A change goes out under a newer revision; forgetting what was sent sends the same state again.
  ASSERT_TRUE(shell.items.set_title(tab, "Renamed"));
  publish_items(shell);
  forget_sent_items(shell);
  publish_items(shell);
  sent = harness.notices_of<api::ItemsNotice>();
  ASSERT_EQ(sent.size(), 3U);
  EXPECT_EQ(sent[1].state->tabs.at(0).title, "Renamed");
  EXPECT_LT(sent[0].state->projection_revision, sent[1].state->projection_revision);
  EXPECT_LT(sent[1].state->projection_revision, sent[2].state->projection_revision);
  EXPECT_EQ(shell.projection.last_items, sent[2].state);
}

TEST(ItemsState, WalksTheSectionsInPreOrderWithOneViewPerTab) {
  ShellHarness harness;
  auto& shell = *harness.shell;
  const auto seeded = seed_browser(shell);
  const ItemId favorite = ItemId::generate();
  ASSERT_TRUE(shell.items.insert_tab(favorite, corvane_core::item::favorites(seeded.space)));
  const ItemId folder = ItemId::generate();
  corvane_core::item::Item draft{std::nullopt,
                                 {corvane_core::item::Folder{"Reading"}},
                                 corvane_core::item::in_space(seeded.space, SpaceSection::Pinned),
                                 folder};
  ASSERT_TRUE(shell.items.insert(draft));
  const ItemId inside = ItemId::generate();
  corvane_core::item::Item child{folder,
                                 {corvane_core::item::TabState::fresh(corvane_core::item::PageKind::Web)},
                                 corvane_core::item::in_space(seeded.space, SpaceSection::Pinned),
                                 inside};
  ASSERT_TRUE(shell.items.insert(child));
  const ItemId today = add_tab(shell, seeded.space);
  // A tab of another space is not part of the snapshot, nor is an active tab outside it.
  const SpaceId other = SpaceId::generate();
  shell.spaces.insert(corvane_core::spaces::Space{{}, other, seeded.profile, "Other"});
  const ItemId elsewhere = add_tab(shell, other);
  show(shell, seeded.window, elsewhere);

  auto state = items_state(shell);
  ASSERT_TRUE(state.has_value());
  EXPECT_EQ(node_ids(*state), (std::vector<std::string>{favorite.text().str(), folder.text().str(),
                                                        inside.text().str(), today.text().str()}));
  EXPECT_EQ(tab_ids(*state),
            (std::vector<std::string>{favorite.text().str(), inside.text().str(), today.text().str()}));
  EXPECT_EQ(state->nodes[0].section, corvane_ipc::SidebarSectionView::Favorites);
  EXPECT_EQ(state->nodes[1].kind,
            (corvane_ipc::SidebarNodeKindView{corvane_ipc::SidebarNodeKindView::Folder{"Reading"}}));
  EXPECT_EQ(state->nodes[2].parent_id, folder.text().str());
  EXPECT_EQ(state->nodes[2].section, corvane_ipc::SidebarSectionView::Pinned);
  EXPECT_EQ(state->nodes[3].kind,
            (corvane_ipc::SidebarNodeKindView{corvane_ipc::SidebarNodeKindView::Tab{today.text().str()}}));
  EXPECT_FALSE(state->active.has_value());
  EXPECT_EQ(state->active_space_id, seeded.space.text().str());
  ASSERT_EQ(state->spaces.size(), 2U);
  EXPECT_EQ(state->spaces[0].tabs, 3U);
  EXPECT_EQ(state->spaces[1].tabs, 1U);
  EXPECT_EQ(state->profile, (corvane_ipc::ProfileView{seeded.profile.text().str(), "Personal",
                                                      corvane_ipc::ProfileKindView::Default}));
}

TEST(ItemsState, ProjectsASplitGroupOnlyWhenEveryMemberIsShown) {
  ShellHarness harness;
  auto& shell = *harness.shell;
  const auto seeded = seed_browser(shell);
  const ItemId a = add_tab(shell, seeded.space);
  const ItemId b = add_tab(shell, seeded.space);
  const SpaceId other = SpaceId::generate();
  shell.spaces.insert(corvane_core::spaces::Space{{}, other, seeded.profile, "Other"});
  const ItemId away = add_tab(shell, other);
  using corvane_core::split::Pane;
  struct Case {
    const char* name;
    Pane pane;
    bool projected;
  };
  const Case cases[] = {
      {"both here", Pane::branch(corvane_core::split::Axis::Row, 0.5, Pane::leaf(a), Pane::leaf(b)), true},
      {"one in another space",
       Pane::branch(corvane_core::split::Axis::Row, 0.5, Pane::leaf(a), Pane::leaf(away)), false},
      {"a single pane", Pane::leaf(a), false},
  };
  for (const Case& c : cases) {
    shell.windows.get_mut(seeded.window)->split = c.pane;
    auto state = items_state(shell);
    ASSERT_TRUE(state.has_value()) << c.name;
    EXPECT_EQ(state->split_group.has_value(), c.projected) << c.name;
  }
  shell.windows.get_mut(seeded.window)->split =
      Pane::branch(corvane_core::split::Axis::Col, 0.5, Pane::leaf(b), Pane::leaf(a));
  EXPECT_EQ(items_state(shell)->split_group, (corvane_ipc::SplitGroupView{{b.text().str(), a.text().str()}}));
}

TEST(SpaceView, CountsEveryTabAndShowsAtMostThreePreviews) {
  ShellHarness harness;
  auto& shell = *harness.shell;
  const auto seeded = seed_browser(shell);
  const ItemId folder = ItemId::generate();
  ASSERT_TRUE(shell.items.insert(
      corvane_core::item::Item{std::nullopt,
                               {corvane_core::item::Folder{"Folder"}},
                               corvane_core::item::in_space(seeded.space, SpaceSection::Pinned),
                               folder}));
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(shell.items.insert(
        corvane_core::item::Item{folder,
                                 {corvane_core::item::TabState::fresh(corvane_core::item::PageKind::Web)},
                                 corvane_core::item::in_space(seeded.space, SpaceSection::Pinned),
                                 ItemId::generate()}));
  }
  for (int i = 0; i < 15; ++i) add_tab(shell, seeded.space);
  auto view = space_view(shell, seeded.space);
  ASSERT_TRUE(view.has_value());
  EXPECT_EQ(view->tabs, 20U);
  EXPECT_EQ(view->previews.size(), 3U);
  EXPECT_EQ(view->name, "Home");
  EXPECT_FALSE(view->icon.has_value());

  const SpaceId empty = SpaceId::generate();
  shell.spaces.insert(corvane_core::spaces::Space{{}, empty, seeded.profile, "Empty"});
  EXPECT_EQ(space_view(shell, empty)->tabs, 0U);
  EXPECT_TRUE(space_view(shell, empty)->previews.empty());
  EXPECT_FALSE(space_view(shell, SpaceId::generate()).has_value());
}

TEST(ItemsState, NothingWithoutAFocusedWindowOrASpaceOfItsProfile) {
  ShellHarness harness;
  auto& shell = *harness.shell;
  EXPECT_FALSE(items_state(shell).has_value());
  const auto seeded = seed_browser(shell);
  // The window shows a space of another profile.
  const ProfileId stranger = ProfileId::generate();
  shell.profiles.insert(
      corvane_core::profiles::Profile{stranger, "Other", corvane_core::profiles::ProfileKind::Named});
  const SpaceId foreign = SpaceId::generate();
  shell.spaces.insert(corvane_core::spaces::Space{{}, foreign, stranger, "Theirs"});
  shell.windows.get_mut(seeded.window)->space = foreign;
  EXPECT_FALSE(items_state(shell).has_value());
  publish_items(shell);
  EXPECT_TRUE(harness.notices_of<api::ItemsNotice>().empty());
  EXPECT_EQ(harness.notices_of<api::FocusedWindowNotice>().size(), 1U);
}

}  // namespace
}  // namespace corvane_app::shell::projection
