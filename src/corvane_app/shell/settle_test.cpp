#include "corvane_app/shell/settle.hpp"

#include <chrono>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_app/shell/operations.hpp"
#include "corvane_app/shell/projection/projection_test_support.hpp"
#include "corvane_app/shell/shell_test_support.hpp"
#include "corvane_core/layout.hpp"

namespace corvane_app::shell {
namespace {

using corvane_ipc::operation::OperationOutcome;
using corvane_ipc::operation::OperationReason;
using namespace std::chrono_literals;

TEST(OutcomeFromFlags, TheFirstMatchingRuleWins) {
  struct Case {
    std::uint32_t flags;
    OperationOutcome outcome;
    OperationReason reason;
  };
  const Case cases[] = {
      {0, OperationOutcome::Applied, OperationReason::MutationApplied},
      {0x1, OperationOutcome::Deferred, OperationReason::NativeWorkPending},
      {0x10000, OperationOutcome::Rejected, OperationReason::UnsupportedCommand},
      {0x10001, OperationOutcome::Rejected, OperationReason::UnsupportedCommand},
      {0x100, OperationOutcome::NativeAdmissionFailed, OperationReason::NativeDispatchRejected},
      {0x10101, OperationOutcome::NativeAdmissionFailed, OperationReason::NativeDispatchRejected},
      // Only the low bit of each byte counts.
      {0x2, OperationOutcome::Applied, OperationReason::MutationApplied},
  };
  for (const Case& c : cases) {
    const auto disposition = operations::outcome_from_flags(c.flags);
    EXPECT_EQ(disposition, (corvane_ipc::operation::OperationDisposition{"", c.outcome, c.reason}))
        << c.flags;
  }
}

TEST(Settle, PresentsTheFocusedWindowAgainEvenWhenNothingVisibleChanged) {
  ShellHarness harness;
  auto& shell = *harness.shell;
  const auto seeded = projection::seed_browser(shell);
  const ItemId tab = projection::add_tab(shell, seeded.space);
  projection::show(shell, seeded.window, tab);

  const auto flags = settle(shell, {});
  EXPECT_EQ(flags, 0x1U);
  EXPECT_EQ(operations::outcome_from_flags(flags).outcome, OperationOutcome::Deferred);
  const auto content = harness.engine->named("set_content");
  ASSERT_EQ(content.size(), 1U);
  EXPECT_EQ(content[0].number, seeded.window);
  EXPECT_EQ(content[0].view, tab);
  ASSERT_EQ(harness.placed->size(), 1U);
  EXPECT_EQ(harness.placed->at(0), corvane_core::layout::compute(*shell.windows.focused(), true, 1200, 800));
  EXPECT_EQ(harness.notices_of<api::ItemsNotice>().size(), 1U);

  // Settling again presents again and sends no unchanged snapshot.
  EXPECT_EQ(settle(shell, {}), 0x1U);
  EXPECT_EQ(harness.engine->named("set_content").size(), 2U);
  EXPECT_EQ(harness.notices_of<api::ItemsNotice>().size(), 1U);
}

TEST(Settle, FlagsCombineViewCreationAndPresentation) {
  struct Case {
    const char* name;
    bool focused;
    corvane_core::ports::engine::Status presented;
    std::uint32_t views;
    std::uint32_t flags;
    OperationOutcome outcome;
  };
  using corvane_core::ports::engine::Status;
  const Case cases[] = {
      {"no focused window", false, Status::Accepted, 0, 0x100, OperationOutcome::NativeAdmissionFailed},
      {"engine refused", true, Status::Refused, 0, 0x100, OperationOutcome::NativeAdmissionFailed},
      {"views changed, engine refused", true, Status::Refused, 0x1, 0x101,
       OperationOutcome::NativeAdmissionFailed},
      {"view creation failed", true, Status::Accepted, 0x100, 0x101, OperationOutcome::NativeAdmissionFailed},
      {"third result", true, Status::Accepted, 0x10000, 0x10001, OperationOutcome::Rejected},
      {"third result, refused", true, Status::Unsupported, 0x10001, 0x10101,
       OperationOutcome::NativeAdmissionFailed},
  };
  for (const Case& c : cases) {
    ShellHarness harness;
    auto& shell = *harness.shell;
    if (c.focused) {
      const auto seeded = projection::seed_browser(shell);
      projection::show(shell, seeded.window, projection::add_tab(shell, seeded.space));
    }
    harness.engine->status["set_content"] = c.presented;
    std::vector<corvane_core::items::ViewEffect> handed;
    shell.settled.create_views = [&](Shell&, std::vector<corvane_core::items::ViewEffect> effects) {
      handed = std::move(effects);
      return c.views;
    };
    const ItemId created = ItemId::generate();
    const auto flags =
        settle(shell, {{corvane_core::items::ViewEffect::Create{"https://a.example/", created}}});
    EXPECT_EQ(flags, c.flags) << c.name;
    EXPECT_EQ(operations::outcome_from_flags(flags).outcome, c.outcome) << c.name;
    ASSERT_EQ(handed.size(), 1U) << c.name;
  }
}

TEST(Settle, SchedulesTheSaveOnceBootstrappedAndRunsTheResidencyPass) {
  ShellHarness harness;
  auto& shell = *harness.shell;
  const auto seeded = projection::seed_browser(shell);
  projection::show(shell, seeded.window, projection::add_tab(shell, seeded.space));
  int passes = 0;
  shell.settled.residency_pass = [&](Shell&) { ++passes; };

  settle(shell, {});
  EXPECT_FALSE(harness.queue->timers.earliest().has_value());
  EXPECT_EQ(shell.session_save.revision, 0U);

  shell.ready = true;
  const auto before = corvane_base::Clock::now();
  settle(shell, {});
  const auto after = corvane_base::Clock::now();
  auto armed = harness.queue->timers.earliest();
  ASSERT_TRUE(armed.has_value());
  EXPECT_GE(*armed, before + 400ms);
  EXPECT_LE(*armed, after + 400ms);
  EXPECT_EQ(shell.session_save.revision, 1U);
  EXPECT_EQ(passes, 2);
}

TEST(Settle, KeepsEachWindowsRecentlyShownTabs) {
  ShellHarness harness;
  auto& shell = *harness.shell;
  const auto seeded = projection::seed_browser(shell);
  const ItemId a = projection::add_tab(shell, seeded.space);
  const ItemId b = projection::add_tab(shell, seeded.space);
  const ItemId c = projection::add_tab(shell, seeded.space);
  auto shown = [&] { return shell.settled.recently_shown.at(seeded.window); };

  for (ItemId tab : {a, b, c}) {
    projection::show(shell, seeded.window, tab);
    settle(shell, {});
  }
  EXPECT_EQ(shown(), (std::vector<ItemId>{c, b, a}));
  (void)shell.items.remove(b);
  settle(shell, {});
  EXPECT_EQ(shown(), (std::vector<ItemId>{c, a}));
  projection::show(shell, seeded.window, a);
  settle(shell, {});
  EXPECT_EQ(shown(), (std::vector<ItemId>{a, c}));
  EXPECT_EQ(shell.settled.last_shown.at(seeded.window), a);

  // A window that is gone leaves nothing behind.
  shell.windows.remove(seeded.window);
  EXPECT_EQ(settle(shell, {}), 0x100U);
  EXPECT_TRUE(shell.settled.recently_shown.empty());
  EXPECT_TRUE(shell.settled.last_shown.empty());
}

TEST(Settle, SendsTheRecentlyClosedTabsOnlyWhenTheyChange) {
  ShellHarness harness;
  auto& shell = *harness.shell;
  const auto seeded = projection::seed_browser(shell);
  auto closed = [&](ProfileId profile, std::string url) {
    return corvane_core::session::PersistedClosedTab{
        profile,          seeded.space, url, "Closed", 1.0, corvane_core::ids::ClosedSessionId::generate(),
        1'700'000'000'000};
  };
  settle(shell, {});
  EXPECT_TRUE(harness.notices_of<api::RecentlyClosedNotice>().empty());

  for (int i = 0; i < 12; ++i)
    shell.recently_closed.push_back(closed(seeded.profile, "https://" + std::to_string(i) + ".example/"));
  shell.recently_closed.push_back(closed(ProfileId::generate(), "https://elsewhere.example/"));
  settle(shell, {});
  settle(shell, {});
  const auto sent = harness.notices_of<api::RecentlyClosedNotice>();
  ASSERT_EQ(sent.size(), 1U);
  ASSERT_EQ(sent[0].tabs->size(), 10U);
  EXPECT_EQ(sent[0].tabs->front().url, "https://11.example/");
  EXPECT_EQ(sent[0].tabs->back().url, "https://2.example/");
  EXPECT_EQ(sent[0].tabs->front().id, shell.recently_closed[11].session_id->text().str());
}

}  // namespace
}  // namespace corvane_app::shell
