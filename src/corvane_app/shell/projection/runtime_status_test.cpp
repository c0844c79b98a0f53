#include "corvane_app/shell/projection/runtime_status.hpp"

#include <gtest/gtest.h>

#include "corvane_app/shell/shell_test_support.hpp"

namespace corvane_app::shell::projection {
namespace {

using Kind = corvane_ipc::RuntimeSecurityAdvisoryKind;
using Target = corvane_ipc::RuntimeSecurityUpdateTarget;

TEST(AdvisoryList, WalksTheFlagsInTheirFixedOrder) {
  struct Case {
    std::uint8_t bits;
    std::vector<corvane_ipc::RuntimeSecurityAdvisory> list;
  };
  const Case cases[] = {
      {0, {}},
      {1, {{Kind::ReviewOverdue, Target::Corvane}}},
      {2, {{Kind::UpdateRecommended, Target::Corvane}}},
      {4, {{Kind::UpdateRecommended, Target::OperatingSystem}}},
      {8, {{Kind::UpdateRecommended, Target::BrowserRuntime}}},
      {16, {{Kind::UnreviewedRuntime, Target::Corvane}}},
      {32, {{Kind::CleanupOverdue, Target::OperatingSystem}}},
      {0x29,
       {{Kind::ReviewOverdue, Target::Corvane},
        {Kind::UpdateRecommended, Target::BrowserRuntime},
        {Kind::CleanupOverdue, Target::OperatingSystem}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(advisory_list(corvane_core::runtime_security::RuntimeSecurityAdvisories::from_bits(c.bits)),
              c.list)
        << int{c.bits};
  }
  EXPECT_EQ(advisory_list(corvane_core::runtime_security::RuntimeSecurityAdvisories::from_bits(0x3F)).size(),
            6U);
}

TEST(RuntimeStatus, ReasonFollowsTheRestartFactsAndTheCountIsCapped) {
  ShellHarness harness;
  auto& shell = *harness.shell;
  auto status = runtime_status(shell);
  EXPECT_FALSE(status.restart_required);
  EXPECT_FALSE(status.restart_reason.has_value());

  // A profile that needs a restart names no reason while none is required.
  shell.projection.profiles_needing_restart.insert(ProfileId::generate());
  EXPECT_FALSE(runtime_status(shell).restart_reason.has_value());
  shell.runtime_restart_required = true;
  EXPECT_EQ(runtime_status(shell).restart_reason, corvane_ipc::RuntimeRestartReason::Profile);
  shell.projection.profiles_needing_restart.clear();
  EXPECT_EQ(runtime_status(shell).restart_reason, corvane_ipc::RuntimeRestartReason::RuntimeUpdate);

  const std::tuple<std::uint32_t, bool, std::uint16_t> counts[] = {
      {0, false, 0}, {3, false, 3}, {3, true, 4}, {64, true, 65}, {65, true, 65}, {UINT32_MAX, true, 65}};
  for (const auto& [scopes, over, expected] : counts) {
    shell.projection.degraded_user_content_scopes = scopes;
    shell.projection.user_content_over_capacity = over;
    EXPECT_EQ(runtime_status(shell).user_content_degraded_scope_count, expected) << scopes << " " << over;
  }
  shell.session_set_aside = true;
  EXPECT_TRUE(runtime_status(shell).session_set_aside);
}

TEST(CheckRestartRequired, AsksUntilTheEngineSaysSoThenNeverAgain) {
  ShellHarness harness;
  auto& shell = *harness.shell;
  harness.engine->admitted["runtime_restart_required"] = false;
  EXPECT_FALSE(check_restart_required(shell));
  EXPECT_TRUE(harness.notices_of<api::RuntimeStatusNotice>().empty());

  harness.engine->admitted["runtime_restart_required"] = true;
  EXPECT_TRUE(check_restart_required(shell));
  EXPECT_FALSE(check_restart_required(shell));
  EXPECT_EQ(harness.engine->named("runtime_restart_required").size(), 2U);
  const auto sent = harness.notices_of<api::RuntimeStatusNotice>();
  ASSERT_EQ(sent.size(), 1U);
  EXPECT_TRUE(sent[0].status.restart_required);
  EXPECT_EQ(sent[0].status.restart_reason, corvane_ipc::RuntimeRestartReason::RuntimeUpdate);
  EXPECT_TRUE(shell.runtime_restart_required);
}

}  // namespace
}  // namespace corvane_app::shell::projection
