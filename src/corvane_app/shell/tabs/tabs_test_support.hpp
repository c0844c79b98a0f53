#pragma once
// A person's browsing session for the tab and space tests: the shell over the real store, one profile with
// one space shown in a focused window, helpers that open tabs the way the sidebar holds them, and the steps
// of the neighbouring areas joined to simple records of what they were asked: the effects each settle hands
// to view creation, activations on a counting clock, cancelled holds, forgotten tabs.

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_app/shell/operations.hpp"
#include "corvane_app/shell/shell_test_support.hpp"
#include "corvane_app/shell/tabs/lists.hpp"
#include "corvane_url/url.hpp"

namespace corvane_app::shell::tabs {

using corvane_core::item::SpaceSection;

inline corvane_url::Url test_url(std::string_view text) {
  auto url = corvane_url::Url::parse(text);
  EXPECT_TRUE(url.has_value()) << text;
  return *url;
}

class TabSession {
 public:
  explicit TabSession(settings::ShellSettings settings = {},
                      corvane_core::profiles::ProfileKind kind = corvane_core::profiles::ProfileKind::Default)
      : harness(std::move(settings)), shell(*harness.shell) {
    profile = add_profile("Personal", kind);
    space = add_space(profile, "Space 1");
    window = shell.windows.create(profile, space, 1200, 800);
    shell.ready = true;
    shell.settled.create_views = [this](Shell& /*shell*/, std::vector<ViewEffect> effects) -> std::uint32_t {
      view_requests.push_back(effects);
      if (!refuse_views) return 0;
      for (const auto& effect : effects) {
        if (const auto* create = std::get_if<ViewEffect::Create>(&effect.value)) {
          shell.items.view_creation_failed(create->item);
        }
      }
      return operations::kFlagRejected;
    };
    auto& seams = shell.tabs.seams;
    seams.note_tab_activation = [this](ItemId tab) {
      held.erase(tab);
      activations[tab] = Instant{} + std::chrono::seconds(++tick);
      activated.push_back(tab);
    };
    seams.cancel_tab_hold = [this](ItemId tab) { held.erase(tab); };
    seams.activation_time = [this](ItemId tab) -> std::optional<Instant> {
      const auto found = activations.find(tab);
      return found == activations.end() ? std::nullopt : std::optional<Instant>(found->second);
    };
    seams.forget_tab_state = [this](ItemId tab) { forgotten.push_back(tab); };
    seams.profile_deleting = [this](ProfileId id) { return deleting.contains(id); };
  }
  TabSession(const TabSession&) = delete;
  TabSession& operator=(const TabSession&) = delete;

  ProfileId add_profile(std::string name, corvane_core::profiles::ProfileKind kind) {
    corvane_core::profiles::Profile record;
    record.id = ProfileId::generate();
    record.name = std::move(name);
    record.kind = kind;
    const ProfileId id = record.id;
    EXPECT_TRUE(shell.profiles.insert(std::move(record)));
    return id;
  }

  SpaceId add_space(ProfileId owner, std::string name) {
    corvane_core::spaces::Space record;
    record.id = SpaceId::generate();
    record.profile = owner;
    record.name = std::move(name);
    const SpaceId id = record.id;
    EXPECT_TRUE(shell.spaces.insert(std::move(record)));
    return id;
  }

  // A tab that has been to `address` (no view yet), at the end of the placement.
  ItemId add_tab(const Placement& placement, std::string_view address, std::string_view title = "Page") {
    const ItemId id = ItemId::generate();
    EXPECT_TRUE(shell.items.insert_unloaded_tab(id, placement, test_url(address), title));
    return id;
  }
  ItemId add_today(std::string_view address, std::string_view title = "Page") {
    return add_tab(today(), address, title);
  }
  ItemId add_blank(const Placement& placement) {
    const ItemId id = ItemId::generate();
    EXPECT_TRUE(shell.items.insert_tab(id, placement));
    return id;
  }
  ItemId add_folder(const Placement& placement, std::optional<ItemId> parent = std::nullopt) {
    corvane_core::item::Item folder;
    folder.id = ItemId::generate();
    folder.parent = parent;
    folder.placement = placement;
    folder.kind.value = corvane_core::item::Folder{"Folder"};
    const ItemId id = folder.id;
    EXPECT_TRUE(shell.items.insert(std::move(folder)));
    return id;
  }
  ItemId add_in_folder(ItemId folder, std::string_view address) {
    corvane_core::item::Item tab;
    tab.id = ItemId::generate();
    tab.parent = folder;
    tab.placement = shell.items.get(folder)->placement;
    auto state = corvane_core::item::TabState::fresh(corvane_core::item::PageKind::Web);
    state.url = test_url(address);
    tab.kind.value = std::move(state);
    const ItemId id = tab.id;
    EXPECT_TRUE(shell.items.insert(std::move(tab)));
    return id;
  }

  Placement today() const { return today_of(space); }
  static Placement today_of(SpaceId of) { return corvane_core::item::in_space(of, SpaceSection::Today); }
  Placement pinned() const { return corvane_core::item::in_space(space, SpaceSection::Pinned); }
  Placement favorites() const { return corvane_core::item::favorites(space); }

  corvane_core::windows::Window focused() const { return *shell.windows.focused(); }
  std::optional<ItemId> current() const { return focused().active; }
  std::vector<ItemId> today_tabs() const { return placement_tabs(shell, today()); }

  // What must hold after every step: the focused window shows a tab of its own space, which is the one in
  // front; every record kept per tab names a tab that exists.
  void expect_consistent() const {
    const auto shown = focused();
    if (shown.active) {
      EXPECT_TRUE(tab_in_space(shell, *shown.active, shown.profile, shown.space));
      EXPECT_FALSE(has_background_mark(shell, *shown.active));
    }
    for (const ItemId tab : shell.tabs.in_front) EXPECT_TRUE(shell.items.get(tab).has_value());
    for (const auto& [tab, record] : shell.tabs.openers) EXPECT_TRUE(shell.items.get(tab).has_value());
    for (const auto& [tab, ms] : shell.tabs.last_active_ms) EXPECT_TRUE(shell.items.get(tab).has_value());
  }

  ShellHarness harness;
  Shell& shell;
  ProfileId profile;
  SpaceId space;
  WindowId window = 0;

  // What the neighbouring areas were asked.
  // The effects of each settle, as view creation got them.
  std::vector<std::vector<ViewEffect>> view_requests;
  bool refuse_views = false;  // view creation refuses every view it is asked to create
  std::map<ItemId, Instant> activations;
  std::vector<ItemId> activated;
  std::set<ItemId> held;
  std::vector<ItemId> forgotten;
  std::set<ProfileId> deleting;

 private:
  int tick = 0;
};

}  // namespace corvane_app::shell::tabs
