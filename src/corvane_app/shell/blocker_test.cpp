#include "corvane_app/shell/blocker.hpp"

#include <gtest/gtest.h>

#include "corvane_app/shell/view_lifecycle/residency_test_support.hpp"
#include "corvane_base/log.hpp"

namespace corvane_app::shell::blocker {
namespace {

using std::chrono::seconds;
using view_lifecycle::ResidencyFixture;

// A profile whose first policy is still compiling: nothing it asks for may load yet.
void compiling(Shell& shell, ProfileId profile) {
  shell.blocker.profiles.at(profile).state.value = PolicyState::Compiling{3, 1, std::nullopt};
}

std::vector<std::string> fields(const corvane_base::log::Capture& capture, std::string_view message,
                                std::string_view name) {
  std::vector<std::string> values;
  for (const auto& event : capture.events(message)) values.emplace_back(event.field(name));
  return values;
}

TEST(BlockerGate, TheFirstViewPreparesTheProfileAndOpensInTheContentFrame) {
  ResidencyFixture f;
  const ItemId tab = f.add_tab(1, "https://a.example/");
  EXPECT_EQ(create_views_gated(f.shell, f.shell.items.ensure_view(tab)), kChanged);
  ASSERT_EQ(f.calls("prepare_profile").size(), 1U);
  EXPECT_EQ(f.calls("prepare_profile")[0].profile, f.profile);
  const auto created = f.calls("create_view");
  ASSERT_EQ(created.size(), 1U);
  EXPECT_EQ(created[0].view, tab);
  EXPECT_EQ(created[0].text, "https://a.example/");
  EXPECT_TRUE(f.shell.views.view_creation_times.contains(tab));
  EXPECT_TRUE(admits_views(f.shell.blocker.profiles.at(f.profile)));
  // A later view does not prepare the policy again.
  (void)create_views_gated(f.shell, f.shell.items.ensure_view(f.add_tab(2)));
  EXPECT_EQ(f.calls("prepare_profile").size(), 1U);
}

TEST(BlockerGate, RefusalsAreLoggedWithTheirReasonAndFailTheTab) {
  const struct {
    std::string_view name;
    void (*setup)(ResidencyFixture&);
    std::string_view reason;
  } cases[] = {
      {"no record", [](ResidencyFixture& f) { f.shell.blocker.profiles.clear(); }, "profile-absent"},
      {"retired",
       [](ResidencyFixture& f) {
         f.shell.blocker.profiles.at(f.profile).state.value = PolicyState::Retired{};
       },
       "profile-retired"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResidencyFixture f;
    c.setup(f);
    const ItemId tab = f.add_tab(1);
    corvane_base::log::Capture capture;
    EXPECT_EQ(create_views_gated(f.shell, f.shell.items.ensure_view(tab)), kFailed);
    EXPECT_EQ(fields(capture, "view-create: content policy hold refused", "reason"),
              std::vector<std::string>{std::string(c.reason)});
    EXPECT_TRUE(f.calls("create_view").empty());
    const auto page = f.shell.items.tab(tab);
    ASSERT_TRUE(page && page->failure);
    EXPECT_EQ(page->failure->reason, corvane_core::item::kReasonViewNotCreated);
    EXPECT_FALSE(page->has_view);
  }
}

TEST(BlockerGate, HeldEffectsMergeAndACloseWithdrawsThem) {
  ResidencyFixture f;
  compiling(f.shell, f.profile);
  const ItemId tab = f.add_tab(1, "https://a.example/");
  const auto create = ViewEffect{ViewEffect::Create{"https://a.example/", tab}};
  EXPECT_EQ(create_views_gated(f.shell, {create, create}), kChanged);
  EXPECT_EQ(create_views_gated(f.shell, {ViewEffect{ViewEffect::Navigate{"https://b.example/", 5, tab}}}),
            kChanged);
  const auto& held = f.shell.blocker.profiles.at(f.profile).held;
  ASSERT_EQ(held.size(), 1U);
  EXPECT_EQ(held[0], (ViewEffect{ViewEffect::Create{"https://b.example/", tab}}));
  EXPECT_EQ(create_views_gated(f.shell, {ViewEffect{ViewEffect::Retire{tab}}}), kChanged);
  EXPECT_TRUE(f.shell.blocker.profiles.at(f.profile).held.empty());
  EXPECT_TRUE(f.engine.calls.empty());
}

TEST(BlockerGate, TheHoldQueueTakesAtMost2048Effects) {
  ResidencyFixture f;
  compiling(f.shell, f.profile);
  auto& held = f.shell.blocker.profiles.at(f.profile).held;
  // Navigations of tabs that are not in the tree fill the queue to one below its limit.
  const ItemId probe_tab = f.add_tab(1);
  for (unsigned n = 0; n < kMaxHeldEffects - 1; ++n) {
    held.push_back(
        ViewEffect{ViewEffect::Navigate{"https://x.example/", n, view_lifecycle::tab_id(10'000 + n)}});
  }
  EXPECT_EQ(create_views_gated(f.shell, {ViewEffect{ViewEffect::Create{"https://a.example/", probe_tab}}}),
            kChanged);
  EXPECT_EQ(held.size(), kMaxHeldEffects);
  const ItemId refused = f.add_tab(2);
  corvane_base::log::Capture capture;
  EXPECT_EQ(create_views_gated(f.shell, {ViewEffect{ViewEffect::Create{"https://a.example/", refused}}}),
            kFailed);
  EXPECT_EQ(fields(capture, "view-create: content policy hold refused", "reason"),
            std::vector<std::string>{"hold-capacity"});
}

TEST(BlockerGate, ReleasedViewsOpenOnceThePolicyAdmitsThem) {
  ResidencyFixture f;
  compiling(f.shell, f.profile);
  auto& policy = f.shell.blocker.profiles.at(f.profile);
  policy.startup_protection = 1;
  const ItemId tab = f.add_tab(1);
  EXPECT_EQ(create_views_gated(f.shell, f.shell.items.ensure_view(tab)), kChanged);
  EXPECT_TRUE(f.calls("create_view").empty());

  // The protection runs out while no policy is installed: counted and logged, nothing released.
  {
    corvane_base::log::Capture capture;
    startup_protection_expired(f.shell, f.profile, 2);  // another token
    EXPECT_TRUE(capture.events().empty());
    startup_protection_expired(f.shell, f.profile, 1);
    EXPECT_EQ(fields(capture, "content blocker: startup protection was not ready in time", "views_waiting"),
              std::vector<std::string>{"1"});
    EXPECT_EQ(policy.held.size(), 1U);
  }
  // Installed: the held view opens, counted as opened without protection.
  policy.state.value = PolicyState::Installed{1};
  policy.applied_enabled = 1;
  release_held_views(f.shell, f.profile);
  ASSERT_EQ(f.calls("create_view").size(), 1U);
  EXPECT_TRUE(policy.held.empty());
  EXPECT_EQ(f.shell.blocker.opened_unprotected_total, 1U);
}

TEST(BlockerGate, QuarantinedProfilesGetNoViewsAndNoNavigations) {
  ResidencyFixture f;
  const ItemId open = f.open_tab(1);
  const ItemId closed = f.add_tab(2);
  f.shell.profiles_being_deleted.insert(f.profile);
  f.engine.clear();
  corvane_base::log::Capture capture;
  auto effects = f.shell.items.ensure_view(closed);
  auto navigation = f.shell.items.navigate(open, "https://next.example/");
  effects.insert(effects.end(), navigation.begin(), navigation.end());
  EXPECT_EQ(create_views_gated(f.shell, std::move(effects)), kFailed);
  EXPECT_TRUE(f.engine.calls.empty());
  EXPECT_EQ(capture.events("view-create: profile deletion quarantine").size(), 1U);
  EXPECT_EQ(capture.events("profile deletion: refused native navigation for quarantined profile").size(), 1U);
  EXPECT_FALSE(f.shell.items.pending_navigation_request(open).has_value());
}

TEST(BlockerGate, ClosingAViewReportsTheEnginesAnswer) {
  const struct {
    corvane_core::ports::engine::Status status;
    std::uint32_t flags;
  } cases[] = {{corvane_core::ports::engine::Status::Accepted, kChanged},
               {corvane_core::ports::engine::Status::Refused, kFailed},
               {corvane_core::ports::engine::Status::Unsupported, kThirdResult}};
  for (const auto& c : cases) {
    ResidencyFixture f;
    const ItemId tab = f.open_tab(1);
    f.engine.status["close"] = c.status;
    EXPECT_EQ(create_views_gated(f.shell, f.shell.items.remove(tab)), c.flags);
    EXPECT_FALSE(f.shell.views.view_creation_times.contains(tab));
  }
}

// 63 live views, then two creations in one list: the first opens, the second meets the ceiling.
struct CeilingScene : ResidencyFixture {
  CeilingScene() {
    for (unsigned n = 1; n <= 63; ++n) (void)open_tab(n);
    EXPECT_EQ(view_lifecycle::live_view_count(shell), 63U);
  }
};

TEST(BlockerCeiling, AShownTabWaitsAtTheCeilingAndAHiddenOneIsParked) {
  for (const bool shown : {true, false}) {
    SCOPED_TRACE(shown);
    CeilingScene f;
    const ItemId first = f.add_tab(100, "https://first.example/");
    const ItemId second = f.add_tab(101, "https://second.example/");
    if (shown) f.shell.windows.get_mut(f.window)->active = second;
    auto effects = f.shell.items.ensure_view(first);
    auto more = f.shell.items.ensure_view(second);
    effects.insert(effects.end(), more.begin(), more.end());
    corvane_base::log::Capture capture;
    const auto flags = create_views_gated(f.shell, std::move(effects));
    EXPECT_EQ(flags, shown ? kChanged : kChanged | kFailed);
    EXPECT_TRUE(f.has_view(first));
    EXPECT_FALSE(f.has_view(second));
    EXPECT_EQ(f.calls("create_view").back().view, first);
    EXPECT_EQ(fields(capture, "view-create: resident ceiling", "live"), std::vector<std::string>{"64"});
    EXPECT_EQ(fields(capture, "view-create: resident ceiling", "limit"), std::vector<std::string>{"64"});
    const auto pending = view_lifecycle::pending_url(f.shell, second);
    EXPECT_EQ(pending.kind,
              shown ? view_lifecycle::PendingUrlKind::Queued : view_lifecycle::PendingUrlKind::Parked);
    EXPECT_EQ(pending.url, "https://second.example/");
    if (!shown) continue;

    // A view deadline is armed for the waiting tab at the record's deadline.
    bool armed = false;
    for (auto& command : f.due(f.now + seconds(4))) {
      if (const auto* settle = command.get<actor::SettleViews>()) armed = settle->tab == second.ulid();
    }
    EXPECT_TRUE(armed);
    // A view goes away: the residency pass opens the waiting one.
    (void)create_views_gated(f.shell, f.shell.items.remove(view_lifecycle::tab_id(1)));
    view_lifecycle::handle_settle_views(f.shell, actor::SettleViews{second.ulid()});
    EXPECT_TRUE(f.has_view(second));
    EXPECT_EQ(f.calls("create_view").back().text, "https://second.example/");
    EXPECT_EQ(view_lifecycle::pending_url(f.shell, second).kind, view_lifecycle::PendingUrlKind::None);
  }
}

TEST(BlockerCeiling, AWaitPastItsDeadlineIsParked) {
  CeilingScene f;
  (void)f.open_tab(99);  // the 64th view
  const ItemId tab = f.add_tab(100, "https://late.example/");
  f.shell.windows.get_mut(f.window)->active = tab;
  (void)create_views_gated(f.shell, f.shell.items.ensure_view(tab));
  ASSERT_EQ(view_lifecycle::pending_url(f.shell, tab).kind, view_lifecycle::PendingUrlKind::Queued);
  f.advance(seconds(4));
  view_lifecycle::enforce_residency(f.shell);
  EXPECT_EQ(view_lifecycle::pending_url(f.shell, tab),
            (view_lifecycle::PendingUrl{view_lifecycle::PendingUrlKind::Parked, "https://late.example/"}));
}

TEST(BlockerCeiling, ANavigationAfterAParkedCreationIsDropped) {
  CeilingScene f;
  (void)create_views_gated(f.shell, f.shell.items.ensure_view(f.add_tab(99)));  // the 64th view
  const ItemId tab = f.add_tab(100);
  f.engine.clear();
  auto effects = f.shell.items.ensure_view(tab);
  effects.push_back(ViewEffect{ViewEffect::Navigate{"https://b.example/", 1, tab}});
  EXPECT_EQ(create_views_gated(f.shell, std::move(effects)), kFailed);
  EXPECT_TRUE(f.engine.calls.empty());
}

}  // namespace
}  // namespace corvane_app::shell::blocker
