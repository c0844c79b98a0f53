#include <gtest/gtest.h>

#include "corvane_app/shell/view_lifecycle/operations.hpp"
#include "corvane_app/shell/view_lifecycle/residency_test_support.hpp"
#include "corvane_core/items.hpp"

namespace corvane_app::shell::view_lifecycle {
namespace {

using std::chrono::seconds;

TEST(ResidencySettings, PerformanceValuesSetTheLimits) {
  struct Case {
    std::string_view key;
    std::string_view value;
    std::uint64_t spares, budget, memory;
    Duration grace, sleep_after, sweep;
    bool sleep;
  };
  const Duration d_grace = seconds(180), d_after = seconds(1800), d_sweep = seconds(30);
  const Case cases[] = {
      {"performance.memory", "keep-ready", 10, 28, 536'870'912, seconds(600), d_after, d_sweep, true},
      {"performance.memory", "save-memory", 2, 12, 167'772'160, seconds(60), d_after, d_sweep, true},
      {"performance.memory", "balanced", 2, 24, 268'435'456, d_grace, d_after, d_sweep, true},
      {"performance.memory", "lavish", 2, 24, 268'435'456, d_grace, d_after, d_sweep, true},
      {"performance.after", "5", 2, 24, 268'435'456, d_grace, seconds(300), d_sweep, true},
      {"performance.after", "60", 2, 24, 268'435'456, d_grace, seconds(3600), d_sweep, true},
      // Refused by the allow-list: the defaults stay.
      {"performance.after", "7", 2, 24, 268'435'456, d_grace, d_after, d_sweep, true},
      {"performance.after", "+5", 2, 24, 268'435'456, d_grace, d_after, d_sweep, true},
      {"performance.sleep", "false", 2, 24, 268'435'456, d_grace, d_after, d_sweep, false},
      {"performance.sleep", "true", 2, 24, 268'435'456, d_grace, d_after, d_sweep, true},
      {"performance.sleep", "no", 2, 24, 268'435'456, d_grace, d_after, d_sweep, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + std::string(c.value));
    ResidencyState state;
    apply_performance_setting(state, c.key, c.value);
    EXPECT_EQ(state.spare_views, c.spares);
    EXPECT_EQ(state.effective_spares, c.spares);
    EXPECT_EQ(state.resident_budget, c.budget);
    EXPECT_EQ(state.effective_budget, c.budget);
    EXPECT_EQ(state.memory_budget, c.memory);
    EXPECT_EQ(state.memory_grace, c.grace);
    EXPECT_EQ(state.sleep_after, c.sleep_after);
    EXPECT_EQ(state.sweep_interval, c.sweep);
    EXPECT_EQ(state.sleep_enabled, c.sleep);
  }
}

TEST(ResidencySettings, StoredTextsApplyAsTheShellIsBuilt) {
  settings::ShellSettings stored;
  stored.residency.sleep = "false";
  stored.residency.after = "15";
  stored.residency.memory = "save-memory";
  stored.residency.exceptions = "example.com\nnews.example\nmail.test";
  ShellHarness harness(stored);
  const auto& state = harness.shell->views;
  EXPECT_FALSE(state.sleep_enabled);
  EXPECT_EQ(state.sleep_after, seconds(900));
  EXPECT_EQ(state.resident_budget, 12U);
  EXPECT_EQ(state.exceptions, (std::vector<std::string>{"example.com", "news.example", "mail.test"}));
}

TEST(ResidencyPressure, PressureShrinksTheLimitsAndTellsTheEngineOnce) {
  ResidencyFixture f;
  apply_performance_setting(f.shell.views, "performance.memory", "keep-ready");
  warm_spare_view(f.shell, f.add_tab(1));
  struct Step {
    std::uint8_t level;
    std::uint64_t spares, budget;
    std::size_t engine_calls;
  };
  const Step steps[] = {{2, 0, 4, 1}, {2, 0, 4, 1}, {1, 2, 12, 2}, {0, 10, 28, 3}, {3, 10, 28, 3}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.level);
    handle_memory_pressure(f.shell, actor::MemoryPressure{step.level});
    EXPECT_EQ(f.shell.views.effective_spares, step.spares);
    EXPECT_EQ(f.shell.views.effective_budget, step.budget);
    EXPECT_EQ(f.calls("set_memory_pressure").size(), step.engine_calls);
    // Pressure lets the spare go at once.
    EXPECT_FALSE(f.shell.views.last_page_load.has_value());
  }
  EXPECT_EQ(f.calls("set_memory_pressure").back().number, 0U);
}

TEST(ResidencyRules, ExceptionsCoverTheSiteAndItsSubdomainsOnly) {
  ResidencyFixture f;
  apply_performance_setting(f.shell.views, "performance.exceptions", "example.com");
  const struct {
    std::string_view address;
    bool excepted;
  } cases[] = {
      {"https://example.com/", true},       {"https://mail.example.com/x", true},
      {"https://example.com./", true},      {"https://badexample.com/", false},
      {"https://example.com.evil/", false}, {"https://other.test/", false},
  };
  unsigned n = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(is_excepted(f.shell, f.add_tab(n++, c.address)), c.excepted);
  }
}

TEST(ResidencyRules, AudioCaptureAndPlayingTabsKeepTheirViews) {
  ResidencyFixture f;
  const ItemId quiet = f.open_tab(1);
  const ItemId playing = f.open_tab(2);
  const ItemId camera = f.open_tab(3);
  const ItemId capture_off = f.open_tab(4);
  ASSERT_TRUE(f.shell.items.observe_audio(playing, true, f.now));
  ASSERT_TRUE(f.shell.items.set_media_capture(camera, corvane_core::item::MediaCapture{1, true, false}));
  ASSERT_TRUE(
      f.shell.items.set_media_capture(capture_off, corvane_core::item::MediaCapture{2, false, false}));
  EXPECT_FALSE(keeps_view_resident(f.shell, quiet));
  EXPECT_TRUE(keeps_view_resident(f.shell, playing));
  EXPECT_TRUE(keeps_view_resident(f.shell, camera));
  EXPECT_FALSE(keeps_view_resident(f.shell, capture_off));

  // Not even critical pressure takes them.
  f.activate(f.open_tab(9));
  handle_memory_pressure(f.shell, actor::MemoryPressure{2});
  std::set<ItemId> probed;
  for (const auto& call : f.calls("probe_discard_safety")) probed.insert(*call.view);
  EXPECT_EQ(probed, (std::set<ItemId>{quiet, capture_off}));
}

// Three hidden tabs and a shown one: with two warm tabs, the oldest hidden tab is the first to go.
struct IdleScene : ResidencyFixture {
  ItemId a, b, c, shown;
  IdleScene() {
    apply_performance_setting(shell.views, "performance.after", "5");
    a = open_tab(1, "https://a.example/");
    b = open_tab(2, "https://b.example/");
    c = open_tab(3, "https://c.example/");
    shown = open_tab(4, "https://shown.example/");
    activate(shown);
    // The hidden tabs left the screen in this order, so `a` is the least recent.
    for (const ItemId tab : {a, b, c}) {
      activate(tab);
      enforce_residency(shell);
      advance(seconds(1));
      activate(shown);
      enforce_residency(shell);
    }
  }
};

TEST(ResidencyDiscard, AnIdleHiddenTabIsProbedAfterTheSleepDelay) {
  IdleScene f;
  f.advance(seconds(297));  // `a` left the screen 299 s ago
  enforce_residency(f.shell);
  EXPECT_TRUE(f.calls("probe_discard_safety").empty());
  f.advance(seconds(1));
  enforce_residency(f.shell);
  const auto probes = f.calls("probe_discard_safety");
  ASSERT_EQ(probes.size(), 1U);
  EXPECT_EQ(probes[0].view, f.a);
  EXPECT_EQ(probes[0].number, 1U);
  EXPECT_TRUE(std::holds_alternative<DiscardHold::Probing>(f.shell.views.discard_holds.at(f.a).value));

  // The probe's deadline is armed 2 s later.
  bool armed = false;
  for (auto& command : f.due(f.now + seconds(2))) {
    if (const auto* deadline = command.get<actor::TabDeadline>()) {
      armed = deadline->tab == f.a.ulid() && deadline->discard_serial == 1;
    }
  }
  EXPECT_TRUE(armed);

  // Safe in time: the view is discarded under the same serial, then the engine reports it gone.
  handle_discard_probe(f.shell, f.a, 1, true);
  const auto discards = f.calls("discard_view");
  ASSERT_EQ(discards.size(), 1U);
  EXPECT_EQ(discards[0].view, f.a);
  EXPECT_EQ(discards[0].number, 1U);
  handle_view_discarded(f.shell, f.profile, f.a, 1);
  EXPECT_FALSE(f.has_view(f.a));
  EXPECT_FALSE(f.shell.views.discard_holds.contains(f.a));
  EXPECT_FALSE(f.shell.views.left_screen_times.contains(f.a));
  // Not wanted, so no view is made again.
  EXPECT_EQ(f.calls("create_view").size(), 4U);
}

TEST(ResidencyDiscard, UnderPressureTheIdleThresholdIsTwoMinutes) {
  IdleScene f;
  apply_performance_setting(f.shell.views, "performance.after", "60");
  f.advance(seconds(117));  // `a` idle for 119 s
  enforce_residency(f.shell);
  EXPECT_TRUE(f.calls("probe_discard_safety").empty());
  handle_memory_pressure(f.shell, actor::MemoryPressure{1});
  // Warning keeps two warm tabs: only `a` may go.
  f.advance(seconds(1));
  enforce_residency(f.shell);
  const auto probes = f.calls("probe_discard_safety");
  ASSERT_EQ(probes.size(), 1U);
  EXPECT_EQ(probes[0].view, f.a);
}

TEST(ResidencyDiscard, SleepOffKeepsIdleTabsUntilCriticalPressure) {
  IdleScene f;
  apply_performance_setting(f.shell.views, "performance.sleep", "false");
  const auto samples = f.calls("sample_page_memory").size();
  f.advance(seconds(4000));
  enforce_residency(f.shell);
  EXPECT_TRUE(f.calls("probe_discard_safety").empty());
  // Nothing is sampled while sleep is off and memory is plentiful.
  EXPECT_EQ(f.calls("sample_page_memory").size(), samples);
  handle_memory_pressure(f.shell, actor::MemoryPressure{2});
  // Critical pressure: every hidden tab, at most four holds; the shown one stays.
  std::set<ItemId> probed;
  for (const auto& call : f.calls("probe_discard_safety")) probed.insert(*call.view);
  EXPECT_EQ(probed, (std::set<ItemId>{f.a, f.b, f.c}));
}

TEST(ResidencyDiscard, ATabWithoutActivityIsNeverIdle) {
  ResidencyFixture f;
  apply_performance_setting(f.shell.views, "performance.after", "5");
  f.activate(f.open_tab(1));
  // Views the tree made without the gate: no creation time, never activated, never shown.
  for (unsigned n = 2; n <= 5; ++n) {
    const ItemId tab = f.add_tab(n);
    ASSERT_EQ(f.shell.items.ensure_view(tab).size(), 1U);
  }
  f.advance(seconds(100'000));
  enforce_residency(f.shell);
  EXPECT_TRUE(f.calls("probe_discard_safety").empty());
}

TEST(ResidencyDiscard, ALateSafeAnswerBacksTheTabOffForFiveMinutes) {
  IdleScene f;
  f.advance(seconds(298));
  enforce_residency(f.shell);
  ASSERT_EQ(f.calls("probe_discard_safety").size(), 1U);
  f.advance(seconds(3));
  handle_discard_probe(f.shell, f.a, 1, true);
  EXPECT_TRUE(f.calls("discard_view").empty());
  EXPECT_EQ(f.shell.views.discard_backoffs.at(f.a), f.now + seconds(300));
  // `a` is left alone; `b` and `c` are still warm.
  enforce_residency(f.shell);
  EXPECT_EQ(f.calls("probe_discard_safety").size(), 1U);
  f.advance(seconds(300));
  enforce_residency(f.shell);
  EXPECT_EQ(f.calls("probe_discard_safety").back().view, f.a);
}

TEST(ResidencyDiscard, RefusedProbesUnsafeAnswersAndExpiredDeadlinesBackOff) {
  const auto scenario = [](std::string_view name, auto&& act) {
    SCOPED_TRACE(name);
    IdleScene f;
    f.advance(seconds(298));
    act(f);
    EXPECT_FALSE(f.shell.views.discard_holds.contains(f.a));
    EXPECT_TRUE(f.shell.views.discard_backoffs.contains(f.a));
    EXPECT_TRUE(f.calls("discard_view").empty());
  };
  scenario("refused", [](IdleScene& f) {
    f.engine.admitted["probe_discard_safety"] = false;
    enforce_residency(f.shell);
  });
  scenario("unsafe", [](IdleScene& f) {
    enforce_residency(f.shell);
    handle_discard_probe(f.shell, f.a, 1, false);
  });
  scenario("deadline", [](IdleScene& f) {
    enforce_residency(f.shell);
    // A deadline of another serial is stale.
    handle_tab_deadline(f.shell, actor::TabDeadline{f.a.ulid(), 7});
    ASSERT_TRUE(f.shell.views.discard_holds.contains(f.a));
    handle_tab_deadline(f.shell, actor::TabDeadline{f.a.ulid(), 1});
  });
}

struct DiscardingScene : IdleScene {
  DiscardingScene() {
    advance(seconds(298));
    enforce_residency(shell);
    handle_discard_probe(shell, a, 1, true);
    EXPECT_EQ(calls("discard_view").size(), 1U);
  }
};

TEST(ResidencyDiscard, ActivatingADiscardingTabCancelsAndRecreatesIt) {
  DiscardingScene f;
  f.activate(f.a);
  const auto cancels = f.calls("cancel_discard");
  ASSERT_EQ(cancels.size(), 1U);
  EXPECT_EQ(cancels[0].number, 1U);
  // Stale answers are ignored: another serial, another profile.
  handle_view_discarded(f.shell, f.profile, f.a, 2);
  handle_view_discarded(f.shell, ProfileId(static_cast<unsigned __int128>(9)), f.a, 1);
  ASSERT_TRUE(f.shell.views.discard_holds.contains(f.a));
  // The engine took the view anyway: it is made again at once.
  handle_view_discarded(f.shell, f.profile, f.a, 1);
  EXPECT_TRUE(f.has_view(f.a));
  const auto creations = f.calls("create_view");
  EXPECT_EQ(creations.back().view, f.a);
  EXPECT_EQ(creations.back().text, "https://a.example/");
}

TEST(ResidencyDiscard, ANavigationHeldDuringTheDiscardRunsAfterIt) {
  DiscardingScene f;
  std::get<DiscardHold::Discarding>(f.shell.views.discard_holds.at(f.a).value).navigation =
      "https://next.example/";
  handle_view_discarded(f.shell, f.profile, f.a, 1);
  const auto creations = f.calls("create_view");
  EXPECT_EQ(creations.back().view, f.a);
  EXPECT_EQ(creations.back().text, "https://next.example/");
}

TEST(ResidencyDiscard, AFailedDiscardReloadsWhenAskedAndBacksOff) {
  DiscardingScene f;
  std::get<DiscardHold::Discarding>(f.shell.views.discard_holds.at(f.a).value).reload = true;
  handle_discard_failed(f.shell, f.profile, f.a, 1);
  EXPECT_TRUE(f.has_view(f.a));
  ASSERT_EQ(f.calls("reload").size(), 1U);
  EXPECT_EQ(f.calls("reload")[0].view, f.a);
  EXPECT_EQ(f.shell.views.discard_backoffs.at(f.a), f.now + seconds(300));
}

TEST(ResidencyDormancy, IdleHiddenTabsGoDormantUnderAGeneration) {
  ResidencyFixture f;
  apply_performance_setting(f.shell.views, "performance.exceptions", "kept.example");
  const ItemId hidden = f.open_tab(1, "https://a.example/");
  const ItemId excepted = f.open_tab(2, "https://kept.example/");
  f.activate(f.open_tab(3));
  f.advance(seconds(29));
  enforce_residency(f.shell);
  EXPECT_TRUE(f.calls("set_dormant").empty());
  f.advance(seconds(1));
  enforce_residency(f.shell);
  auto lists = f.calls("set_dormant");
  ASSERT_EQ(lists.size(), 1U);
  EXPECT_EQ(lists[0].views, std::vector<ItemId>{hidden});
  EXPECT_EQ(lists[0].number, 1U);
  // An unchanged list is not sent again.
  enforce_residency(f.shell);
  EXPECT_EQ(f.calls("set_dormant").size(), 1U);

  // Stale acknowledgements and other profiles' are ignored.
  handle_dormant_ack(f.shell, ProfileId(static_cast<unsigned __int128>(9)), hidden, 1);
  handle_dormant_ack(f.shell, f.profile, excepted, 1);
  EXPECT_TRUE(f.shell.views.dormant_acknowledged.empty());
  handle_dormant_ack(f.shell, f.profile, hidden, 1);
  EXPECT_EQ(f.shell.views.dormant_acknowledged, std::set<ItemId>{hidden});

  // Activation takes it out of dormancy.
  f.activate(hidden);
  enforce_residency(f.shell);
  EXPECT_TRUE(f.shell.views.dormant_acknowledged.empty());
}

TEST(ResidencyMemory, HiddenTabsAreSampledEveryThirtySecondsAndHeavyOnesGo) {
  ResidencyFixture f;
  const ItemId light = f.open_tab(1);
  const ItemId heavy = f.open_tab(2);
  const ItemId recent = f.open_tab(3);
  const ItemId shown = f.open_tab(4);
  for (const ItemId tab : {light, heavy, recent}) {
    f.activate(tab);
    f.advance(seconds(1));
  }
  f.activate(shown);
  enforce_residency(f.shell);
  auto samples = f.calls("sample_page_memory");
  ASSERT_EQ(samples.size(), 1U);
  EXPECT_EQ(samples[0].views, (std::vector<ItemId>{light, heavy, recent}));
  f.advance(seconds(29));
  enforce_residency(f.shell);
  EXPECT_EQ(f.calls("sample_page_memory").size(), 1U);

  record_page_memory(f.shell, f.profile, heavy, 300'000'000);
  record_page_memory(f.shell, f.profile, recent, 300'000'000);
  record_page_memory(f.shell, ProfileId(static_cast<unsigned __int128>(9)), light, 900'000'000);
  EXPECT_FALSE(f.shell.views.sampled_memory.contains(light));
  // After the over-budget idle the heavy tab goes; the most recent hidden tab never goes for memory alone.
  f.advance(seconds(160));
  enforce_residency(f.shell);
  const auto probes = f.calls("probe_discard_safety");
  ASSERT_EQ(probes.size(), 1U);
  EXPECT_EQ(probes[0].view, heavy);
}

TEST(ResidencyPendingUrl, QueuedParkedOrNone) {
  ResidencyFixture f;
  const ItemId tab = f.add_tab(1);
  EXPECT_EQ(pending_url(f.shell, tab), PendingUrl{});
  f.shell.views.parked[tab] = "https://parked.example/";
  EXPECT_EQ(pending_url(f.shell, tab), (PendingUrl{PendingUrlKind::Parked, "https://parked.example/"}));
  f.shell.views.deferred_creations.push_back(
      DeferredCreation{tab, f.profile, f.window, f.space, f.profile, f.now, "https://queued.example/"});
  EXPECT_EQ(pending_url(f.shell, tab), (PendingUrl{PendingUrlKind::Queued, "https://queued.example/"}));
}

}  // namespace
}  // namespace corvane_app::shell::view_lifecycle
