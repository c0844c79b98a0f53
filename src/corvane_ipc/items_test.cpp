#include <string>

#include <gtest/gtest.h>

#include "corvane_ipc/items.records.hpp"
#include "corvane_ipc/profiles.records.hpp"
#include "corvane_ipc/runtime_status.records.hpp"
#include "corvane_json/record.hpp"

namespace corvane_ipc {
namespace {

TEST(ItemsStateJson, WritesTheSnapshotWithNodesReferringToTabs) {
  ItemsState state;
  state.projection_revision = "00000000000000000000000000000002";
  state.profile = ProfileView{"01J00000000000000000000001", "Personal", ProfileKindView::Default};
  state.spaces.push_back(
      SpaceView{"01J00000000000000000000002", "Home", std::nullopt, 0, std::nullopt, 0, {}});
  state.spaces.push_back(SpaceView{"01J00000000000000000000003",
                                   "Work",
                                   SpaceIconView{SpaceIconView::Symbol{4}},
                                   3,
                                   SpaceThemeView{SpaceThemeView::Preset{"dusk"}},
                                   1,
                                   {std::nullopt}});
  state.active_space_id = "01J00000000000000000000002";
  state.nodes.push_back(SidebarNodeView{"01J0000000000000000000000F", std::nullopt,
                                        SidebarSectionView::Pinned,
                                        SidebarNodeKindView{SidebarNodeKindView::Folder{"Reading"}}});
  state.nodes.push_back(
      SidebarNodeView{"01J0000000000000000000000A", "01J0000000000000000000000F", SidebarSectionView::Pinned,
                      SidebarNodeKindView{SidebarNodeKindView::Tab{"01J0000000000000000000000A"}}});
  state.split_group = SplitGroupView{{"01J0000000000000000000000A", "01J0000000000000000000000B"}};
  EXPECT_EQ(
      corvane_json::to_json(state),
      R"({"projection_revision":"00000000000000000000000000000002",)"
      R"("profile":{"id":"01J00000000000000000000001","name":"Personal","kind":"default"},)"
      R"("spaces":[{"id":"01J00000000000000000000002","name":"Home","icon":null,"color":0,"theme":null,)"
      R"("tabs":0,"previews":[]},{"id":"01J00000000000000000000003","name":"Work",)"
      R"("icon":{"kind":"symbol","index":4},"color":3,"theme":{"kind":"preset","id":"dusk"},"tabs":1,)"
      R"("previews":[null]}],"active_space_id":"01J00000000000000000000002",)"
      R"("nodes":[{"id":"01J0000000000000000000000F","parent_id":null,"section":"pinned",)"
      R"("kind":{"type":"folder","name":"Reading"}},{"id":"01J0000000000000000000000A",)"
      R"("parent_id":"01J0000000000000000000000F","section":"pinned",)"
      R"("kind":{"type":"tab","tab_id":"01J0000000000000000000000A"}}],"tabs":[],"active":null,)"
      R"("split_group":{"members":["01J0000000000000000000000A","01J0000000000000000000000B"]}})");
}

TEST(SpaceIconViewJson, ReadsTheTagFirstAndSkipsOtherKeys) {
  auto emoji = corvane_json::from_text<SpaceIconView>(R"({"kind":"emoji","text":"🌿","index":2})");
  ASSERT_TRUE(emoji.has_value());
  EXPECT_EQ(*emoji, SpaceIconView{SpaceIconView::Emoji{"🌿"}});
  EXPECT_FALSE(corvane_json::from_text<SpaceIconView>(R"({"kind":"emoji"})").has_value());
  auto unknown = corvane_json::from_text<SpaceThemeView>(R"({"kind":"plain","id":"x"})");
  ASSERT_FALSE(unknown.has_value());
  EXPECT_NE(unknown.error().message().find("preset"), std::string::npos) << unknown.error().message();
}

TEST(ProfilesViewJson, WritesPrivateTabsAsNullWithoutAPrivateWindow) {
  ProfilesView view;
  view.current = "01J00000000000000000000001";
  view.profiles.push_back(ProfileEntryView{"01J00000000000000000000001", "Personal", ProfileKindView::Default,
                                           ProfileAvatarView{ProfileAvatarStyleView::Initials, 2, 0, 1}});
  EXPECT_EQ(corvane_json::to_json(view),
            R"({"current":"01J00000000000000000000001","private":false,"private_tabs":null,"profiles":[)"
            R"({"id":"01J00000000000000000000001","name":"Personal","kind":"default",)"
            R"("avatar":{"style":"initials","color":2,"symbol":0,"revision":1}}]})");
  auto read = corvane_json::from_text<ProfilesView>(R"({"current":null,"private":true,"profiles":[]})");
  ASSERT_TRUE(read.has_value());
  EXPECT_FALSE(read->private_tabs.has_value());
}

TEST(RuntimeStatusJson, WritesEveryMember) {
  RuntimeStatus status;
  status.restart_required = true;
  status.restart_reason = RuntimeRestartReason::RuntimeUpdate;
  status.user_content_degraded_scope_count = 65;
  status.security_advisories = {
      {RuntimeSecurityAdvisoryKind::UpdateRecommended, RuntimeSecurityUpdateTarget::BrowserRuntime}};
  EXPECT_EQ(corvane_json::to_json(status),
            R"({"restart_required":true,"restart_reason":"runtime_update","session_set_aside":false,)"
            R"("user_content_degraded_scope_count":65,"security_advisories":[)"
            R"({"kind":"update_recommended","update_target":"browser_runtime"}]})");
  EXPECT_EQ(corvane_json::to_json(RuntimeStatus{}),
            R"({"restart_required":false,"restart_reason":null,"session_set_aside":false,)"
            R"("user_content_degraded_scope_count":0,"security_advisories":[]})");
}

}  // namespace
}  // namespace corvane_ipc
