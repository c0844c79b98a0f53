#include "corvane_app/shell/shell.hpp"

#include <gtest/gtest.h>

#include "corvane_app/shell/shell_test_support.hpp"

namespace corvane_app::shell {
namespace {

TEST(Shell, ShutdownEndsTheShellAndLaterCommandsAreReleased) {
  ShellHarness harness;
  auto [first_sender, first] = reply::channel<std::uint8_t>();
  harness.shell->handle(
      actor::Shutdown{corvane_base::deadline_after(std::chrono::seconds(8)),
                      std::make_unique<reply::Replier<std::uint8_t>>(std::move(first_sender))});
  ASSERT_FALSE(harness.shell->running());
  EXPECT_TRUE(harness.shell->stop_requested);
  auto status = first.wait_for(std::chrono::seconds(1));
  ASSERT_TRUE(status.has_value() && status->has_value());
  EXPECT_EQ(**status, 1);

  // A second shutdown hears the first one's status; anything else is released unanswered.
  auto [second_sender, second] = reply::channel<std::uint8_t>();
  harness.shell->handle(
      actor::Shutdown{corvane_base::deadline_after(std::chrono::seconds(8)),
                      std::make_unique<reply::Replier<std::uint8_t>>(std::move(second_sender))});
  auto again = second.wait_for(std::chrono::seconds(1));
  ASSERT_TRUE(again.has_value() && again->has_value());
  EXPECT_EQ(**again, 1);
}

TEST(Shell, TerminalFailureIsReportedOnce) {
  ShellHarness harness;
  report_terminal_failure(*harness.shell, api::ShellTerminalFailure::SessionUnopenable);
  report_terminal_failure(*harness.shell, api::ShellTerminalFailure::SessionTooNew);
  ASSERT_EQ(harness.terminal_failures.size(), 1U);
  EXPECT_EQ(harness.terminal_failures[0], api::ShellTerminalFailure::SessionUnopenable);
  EXPECT_EQ(to_string(harness.terminal_failures[0]), "the saved session could not be opened");
}

}  // namespace
}  // namespace corvane_app::shell
