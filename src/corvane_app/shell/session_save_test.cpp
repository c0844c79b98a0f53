#include "corvane_app/shell/session_save.hpp"

#include <chrono>
#include <variant>

#include <gtest/gtest.h>

#include "corvane_app/shell/projection/projection_test_support.hpp"
#include "corvane_app/shell/shell_test_support.hpp"

namespace corvane_app::shell {
namespace {

using namespace std::chrono_literals;
using corvane_base::Clock;

std::optional<corvane_core::session::SessionState> stored_session(ShellHarness& harness) {
  auto load = harness.store->load_session();
  if (const auto* restored = std::get_if<corvane_core::ports::SessionLoad::Restored>(&load.answer.value)) {
    return restored->session;
  }
  return std::nullopt;
}

TEST(SessionSave, NothingIsScheduledOrSavedBeforeTheBootstrap) {
  ShellHarness harness;
  auto& shell = *harness.shell;
  projection::seed_browser(shell);
  note_session_change(shell);
  note_tab_change(shell);
  save_session_now(shell);
  EXPECT_FALSE(harness.queue->timers.earliest().has_value());
  EXPECT_EQ(shell.session_save.revision, 0U);
  EXPECT_FALSE(stored_session(harness).has_value());
}

TEST(SessionSave, ASingleChangeIsDue400MsLater) {
  ShellHarness harness;
  auto& shell = *harness.shell;
  shell.ready = true;
  const auto t0 = Clock::now();
  note_session_change(shell, t0);
  EXPECT_EQ(shell.session_save.revision, 1U);
  EXPECT_EQ(harness.queue->timers.earliest(), t0 + 400ms);
  EXPECT_EQ(shell.session_save.first_unsaved, t0);
}

TEST(SessionSave, ABurstOfChangesSavesAboutEveryTwoSeconds) {
  ShellHarness harness;
  auto& shell = *harness.shell;
  shell.ready = true;
  const auto t0 = Clock::now();
  std::vector<Clock::duration> saves;
  // Changes 100 ms apart for 5 s; each passed deadline saves first, as the timer thread would deliver it.
  for (auto t = 0ms; t <= 5000ms; t += 100ms) {
    if (shell.session_save.due && *shell.session_save.due <= t0 + t) {
      saves.push_back(*shell.session_save.due - t0);
      save_session_now(shell);
    }
    note_session_change(shell, t0 + t);
    ASSERT_EQ(harness.queue->timers.earliest(), shell.session_save.due);
  }
  EXPECT_EQ(saves, (std::vector<Clock::duration>{2000ms, 4000ms}));
  EXPECT_EQ(shell.session_save.revision, 51U);
}

TEST(SessionSave, AnEngineReportedChangeIsDueOneSecondLaterAndASecondOneDoesNotMoveIt) {
  ShellHarness harness;
  auto& shell = *harness.shell;
  shell.ready = true;
  const auto t0 = Clock::now();
  note_tab_change(shell, t0);
  EXPECT_EQ(harness.queue->timers.earliest(), t0 + 1s);
  note_tab_change(shell, t0 + 300ms);
  EXPECT_EQ(harness.queue->timers.earliest(), t0 + 1s);
  EXPECT_EQ(shell.session_save.revision, 2U);
  // A change of the tree after that is due by the ordinary rule.
  note_session_change(shell, t0 + 400ms);
  EXPECT_EQ(harness.queue->timers.earliest(), t0 + 800ms);
  // The deadline's command is the session save.
  auto due = harness.queue->timers.take_due(t0 + 800ms);
  ASSERT_TRUE(due.has_value());
  EXPECT_NE(due->command.get<actor::SessionSaveDeadline>(), nullptr);
}

TEST(SessionSave, WhatWasSavedIsThereAfterARestart) {
  ShellHarness harness;
  auto& shell = *harness.shell;
  shell.ready = true;
  const auto seeded = projection::seed_browser(shell);
  const ItemId tab = projection::add_tab(shell, seeded.space, corvane_core::item::SpaceSection::Pinned,
                                         "https://example.com/page");
  ASSERT_TRUE(shell.items.set_title(tab, "Example page"));
  projection::show(shell, seeded.window, tab);
  shell.recently_closed.push_back(corvane_core::session::PersistedClosedTab{
      seeded.profile, seeded.space, "https://closed.example/", "Closed", 1.0,
      corvane_core::ids::ClosedSessionId::generate(), 1'700'000'000'000});
  note_session_change(shell);
  save_session_now(shell);
  EXPECT_FALSE(shell.session_save.first_unsaved.has_value());
  const auto saved = session_snapshot(shell);

  harness.restart();
  auto stored = stored_session(harness);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(*stored, corvane_core::session::canonicalize(saved));
  EXPECT_EQ(stored->active_item, tab);
  EXPECT_EQ(stored->active_space, seeded.space);
  ASSERT_EQ(stored->items.size(), 1U);
  const auto* kept = std::get_if<corvane_core::session::PersistedKind::Tab>(&stored->items[0].kind.value);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->url, "https://example.com/page");
  EXPECT_EQ(kept->title, "Example page");
  ASSERT_EQ(stored->recently_closed.size(), 1U);
  EXPECT_EQ(stored->recently_closed[0].url, "https://closed.example/");
}

TEST(SessionSave, WithoutATimerTheSessionIsSavedAtOnce) {
  ShellHarness harness;
  auto& shell = *harness.shell;
  shell.ready = true;
  projection::seed_browser(shell);
  shell.actor.queue.reset();
  note_session_change(shell);
  EXPECT_FALSE(shell.session_save.first_unsaved.has_value());
  auto stored = stored_session(harness);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->profiles.size(), 1U);
}

}  // namespace
}  // namespace corvane_app::shell
