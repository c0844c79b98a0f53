#pragma once
// Why the shell can no longer run. The shell reports at most one such failure per run, through the one-shot
// reporter start-up gave it; the desktop shows the text and ends the program.

#include <cstdint>
#include <functional>
#include <string_view>

namespace corvane_app::api {

enum class ShellTerminalFailure : std::uint8_t {
  ProfileDeletionInvariant = 0,
  ActorExitedUnexpectedly = 1,
  SessionUnopenable = 2,
  SessionTooNew = 3,
};

constexpr std::string_view to_string(ShellTerminalFailure failure) noexcept {
  switch (failure) {
    case ShellTerminalFailure::ProfileDeletionInvariant:
      return "profile deletion violated a post-retirement invariant";
    case ShellTerminalFailure::ActorExitedUnexpectedly:
      return "application shell actor exited unexpectedly";
    case ShellTerminalFailure::SessionUnopenable:
      return "the saved session could not be opened";
    case ShellTerminalFailure::SessionTooNew:
      return "the saved session belongs to a newer Tiro";
  }
  return "application shell actor exited unexpectedly";
}

// Called at most once, on the shell thread.
using TerminalFailureReporter = std::function<void(ShellTerminalFailure)>;

}  // namespace corvane_app::api
