#pragma once
// A shell with one profile, one space and one focused window, a clock the test moves, and tabs on real
// addresses, for the residency and view-creation tests.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_app/shell/blocker.hpp"
#include "corvane_app/shell/shell_test_support.hpp"
#include "corvane_app/shell/view_lifecycle/operations.hpp"
#include "corvane_core/item.hpp"
#include "corvane_core/profiles.hpp"
#include "corvane_core/spaces.hpp"
#include "corvane_url/url.hpp"

namespace corvane_app::shell::view_lifecycle {

inline ItemId tab_id(unsigned n) {
  return ItemId(static_cast<unsigned __int128>(n));
}

struct ResidencyFixture {
  ShellHarness harness;
  Shell& shell = *harness.shell;
  RecordingEngine& engine = *harness.engine;
  Instant now = corvane_base::Clock::now();
  ProfileId profile = ProfileId(static_cast<unsigned __int128>(1));
  SpaceId space = SpaceId(static_cast<unsigned __int128>(1));
  corvane_core::windows::WindowId window = 0;

  ResidencyFixture() {
    shell.views.clock = [this] { return now; };
    EXPECT_TRUE(shell.profiles.insert(
        corvane_core::profiles::Profile{profile, "Me", corvane_core::profiles::ProfileKind::Default}));
    EXPECT_TRUE(shell.spaces.insert(corvane_core::spaces::Space{{}, space, profile, "Home"}));
    window = shell.windows.create(profile, space, 1200, 800);
    EXPECT_TRUE(blocker::add_profile_policy(shell, profile));
  }

  void advance(std::chrono::seconds by) { now += by; }

  // A tab with a committed address and no view.
  ItemId add_tab(unsigned n, std::string_view address = "https://example.com/") {
    const ItemId id = tab_id(n);
    auto url = corvane_url::Url::parse(address);
    EXPECT_TRUE(url.has_value());
    EXPECT_TRUE(shell.items.insert_unloaded_tab(
        id, corvane_core::item::in_space(space, corvane_core::item::SpaceSection::Today), *url, "Page"));
    return id;
  }
  // A tab whose view the gate created now.
  ItemId open_tab(unsigned n, std::string_view address = "https://example.com/") {
    const ItemId id = add_tab(n, address);
    EXPECT_EQ(blocker::create_views_gated(shell, shell.items.ensure_view(id)), blocker::kChanged);
    return id;
  }
  // Shows the tab in the focused window, as activating it does.
  void activate(ItemId tab) {
    shell.windows.get_mut(window)->active = tab;
    note_tab_activation(shell, tab);
  }
  bool has_view(ItemId tab) const { return shell.items.tab(tab) && shell.items.tab(tab)->has_view; }
  std::vector<EngineCall> calls(std::string_view name) const { return engine.named(name); }

  // The commands of the deadlines due at `at`, in the timer thread's order.
  std::vector<actor::Command> due(Instant at) {
    std::vector<actor::Command> commands;
    while (auto next = harness.queue->timers.take_due(at)) commands.push_back(std::move(next->command));
    return commands;
  }
};

}  // namespace corvane_app::shell::view_lifecycle
