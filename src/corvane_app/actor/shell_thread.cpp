#include "corvane_app/actor/shell_thread.hpp"

#include <chrono>
#include <optional>
#include <utility>

#include "corvane_app/actor/answer_refused.hpp"
#include "corvane_app/actor/blocker_start.hpp"
#include "corvane_app/shell/settings.hpp"
#include "corvane_base/log.hpp"

namespace corvane_app::actor {

namespace {

// The hand-over comes right after the thread starts; the wait is looked at again in these steps until the
// bundle arrives or the spawner gives up.
constexpr auto kPortsWaitStep = std::chrono::seconds(1);

std::optional<shell::Ports> receive_ports(corvane_base::Receiver<shell::Ports>& receiver) {
  while (true) {
    auto ports = receiver.recv_for(kPortsWaitStep);
    if (ports) return std::move(*ports);
    if (ports.error() == corvane_base::RecvError::Closed) return std::nullopt;
  }
}

// Start-up was abandoned: nothing runs, but a `Shutdown` still reaches the shell.
void drain_abandoned(shell::Shell& shell, mailbox::CommandQueue& commands) {
  while (auto command = commands.pop_blocking()) {
    if (command->kind() == CommandKind::Shutdown) {
      shell.handle(std::move(*command));
      return;
    }
    answer_refused(std::move(*command), kShutdownNotProven);
  }
}

void run_loop(shell::Shell& shell, mailbox::CommandQueue& commands) {
  while (auto command = commands.pop_blocking()) {
    shell.handle(std::move(*command));
    if (!shell.running() || shell.stop_requested) return;
  }
}

}  // namespace

ShellExitGuard::~ShellExitGuard() {
  if (!shell_) return;
  auto& shell = *shell_;
  if (shell.running()) {
    report_terminal_failure(shell, api::ShellTerminalFailure::ActorExitedUnexpectedly);
    const auto deadline = corvane_base::deadline_after(kShutdownWait);
    bool proven = true;
    if (shell.actor.reads) {
      proven = shell.actor.reads->quiesce_until(deadline) && proven;
      shell.actor.reads->close();
    }
    if (shell.ports.store) {
      const auto outcome = shell.ports.store->shutdown_until(deadline);
      if (outcome != corvane_core::ports::store::ShutdownOutcome::Proven) {
        corvane_base::log::warn(kShutdownLogTarget,
                                "storage cleanup was not proven during unexpected shell exit");
        proven = false;
      }
    }
    if (!proven) {
      corvane_base::log::warn(kShutdownLogTarget,
                              "complete cleanup was not proven during unexpected shell exit");
    }
  }
  shell_.reset();
}

ActorExitGuard::~ActorExitGuard() {
  if (queue_) {
    for (auto& command : queue_->commands.close_and_drain()) {
      answer_refused(std::move(command), kShutdownNotProven);
    }
  }
  if (reads_) reads_->close();
}

void run_shell_thread(ShellThreadParts parts) {
  // Declared first, so it runs last: after the shell's own guard, whatever way the thread ends.
  const ActorExitGuard actor_exit(parts.queue, parts.reads);

  auto ports = receive_ports(parts.ports);
  if (!ports) return;
  auto settings =
      ports->store ? shell::settings::read_shell_settings(*ports->store) : shell::settings::ShellSettings{};
  ShellExitGuard guard(std::make_unique<shell::Shell>(
      std::move(*ports), shell::ActorLink{parts.queue, parts.reads}, std::move(settings)));
  auto& shell = guard.shell();

  if (!parts.gate->wait_for_admission()) {
    drain_abandoned(shell, parts.queue->commands);
    return;
  }
  start_content_blocker(shell);
  run_loop(shell, parts.queue->commands);
}

}  // namespace corvane_app::actor
