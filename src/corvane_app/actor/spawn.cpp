#include "corvane_app/actor/spawn.hpp"

#include <chrono>
#include <utility>

#include "corvane_app/actor/answer_refused.hpp"
#include "corvane_app/actor/shell_thread.hpp"
#include "corvane_app/actor/timer_thread.hpp"
#include "corvane_app/store_reads/reader.hpp"
#include "corvane_base/log.hpp"
#include "corvane_base/thread_name.hpp"

namespace corvane_app::actor {

namespace {

constexpr auto kRollbackWait = std::chrono::seconds(1);

// Wraps a worker's body so that its last act is the exit report: true when the body returned, false when a
// failure unwound it. The body's captures are let go before the report, so a join after it waits for
// nothing of the worker's.
ThreadBody reporting(std::string name, ThreadBody body, corvane_base::Sender<bool> exit) {
  return [name = std::move(name), body = std::move(body), exit = std::move(exit)]() mutable {
    bool normal = false;
    try {
      body();
      normal = true;
    } catch (...) {
      corvane_base::log::error("actor", "worker thread ended abnormally", {{"thread", name}});
    }
    body = nullptr;
    (void)exit.try_send(normal);
    [[maybe_unused]] auto last = std::move(exit);
  };
}

}  // namespace

SpawnCause shell_gone_cause() {
  return SpawnCause{std::make_error_code(std::errc::broken_pipe),
                    "shell actor exited before accepting its unique owner"};
}

std::string to_string(const SpawnError& error) {
  struct Text {
    std::string operator()(const SpawnError::ShellThread& e) const {
      return "could not start shell actor: " + e.cause.text;
    }
    std::string operator()(const SpawnError::HandOver& e) const {
      return "could not hand the shell to its actor: " + e.cause.text;
    }
    std::string operator()(const SpawnError::TimerThread& e) const {
      return "could not start shell timer: " + e.cause.text;
    }
    std::string operator()(const SpawnError::StoreReaderThread& e) const {
      return "could not start shell storage reader: " + e.cause.text;
    }
  };
  return std::visit(Text{}, error.value);
}

std::string to_string(const SpawnFailure& failure) {
  return to_string(failure.error);
}

std::string debug_string(const SpawnFailure& failure) {
  return "SpawnFailure { error: \"" + to_string(failure.error) +
         "\", worker_cleanup_proven: " + (failure.worker_cleanup_proven ? "true" : "false") + " }";
}

corvane_base::Result<std::thread, std::error_code> start_named_thread(std::string_view name,
                                                                      ThreadBody body) {
  try {
    return std::thread([name = std::string(name), body = std::move(body)]() mutable {
      corvane_base::set_current_thread_name(name);
      body();
    });
  } catch (const std::system_error& error) {
    return std::unexpected(error.code());
  }
}

corvane_base::Result<Handle, SpawnFailure> spawn_suspended(
    std::shared_ptr<corvane_core::ports::engine::Engine> engine,
    std::shared_ptr<corvane_core::ports::store::Store> store,
    std::shared_ptr<corvane_core::ports::blocker::BlockerCompiler> blocker, std::unique_ptr<api::UiSink> ui,
    std::shared_ptr<corvane_core::ports::main_thread::Executor> main_thread,
    std::unique_ptr<corvane_core::ports::chrome::Chrome> chrome, api::TerminalFailureReporter terminal,
    const ThreadStarter& start) {
  auto queue = std::make_shared<ActorQueue>();
  auto workers = std::make_shared<WorkerRegistry>();
  auto gate = std::make_shared<StartGate>();
  Handle handle(queue, workers, gate);
  auto reads = store_reads::ReadQueue::create();
  corvane_base::BoundedChannel<shell::Ports> handover(1);

  auto start_worker = [&](WorkerRole role, std::string_view name,
                          ThreadBody body) -> corvane_base::Result<void, SpawnCause> {
    WorkerExit report(1);
    auto thread = start(name, reporting(std::string(name), std::move(body), std::move(report.sender)));
    if (!thread) return std::unexpected(SpawnCause{thread.error(), thread.error().message()});
    workers->set(role, Worker{std::move(*thread), std::move(report.receiver)});
    return {};
  };

  auto roll_back = [&](SpawnError error) {
    // The shell thread, if started, waits for the ports: without a sender it ends.
    { [[maybe_unused]] auto dropped = std::move(handover.sender); }
    const auto deadline = corvane_base::deadline_after(kRollbackWait);
    for (auto& command : queue->commands.close_and_drain())
      answer_refused(std::move(command), kShutdownNotProven);
    reads->close();
    const bool proven = workers->join_workers(deadline);
    if (!proven) {
      corvane_base::log::warn("startup",
                              "app helper-worker cleanup was not proven after construction failed");
    }
    return std::unexpected(SpawnFailure{std::move(error), proven});
  };

  const CallbackHandle callback = handle.callback();
  auto reader =
      start_worker(WorkerRole::StoreReader, store_reads::kReaderThreadName, [reads, store, callback] {
        store_reads::run_reader(reads, store, [callback](store_reads::StoreReadOutcome outcome) {
          return callback.dispatch(
              StoreReadResult{std::make_unique<store_reads::StoreReadOutcome>(std::move(outcome))});
        });
      });
  if (!reader) return roll_back(SpawnError{SpawnError::StoreReaderThread{std::move(reader.error())}});

  auto shell_thread =
      start_worker(WorkerRole::Shell, kShellThreadName,
                   [parts = ShellThreadParts{std::move(handover.receiver), queue, reads, gate}]() mutable {
                     run_shell_thread(std::move(parts));
                   });
  if (!shell_thread) return roll_back(SpawnError{SpawnError::ShellThread{std::move(shell_thread.error())}});

  auto timer = start_worker(WorkerRole::Timer, kTimerThreadName, [queue] { run_timer_thread(queue); });
  if (!timer) return roll_back(SpawnError{SpawnError::TimerThread{std::move(timer.error())}});

  shell::Ports ports{std::move(engine),      std::move(store),  std::move(blocker), std::move(ui),
                     std::move(main_thread), std::move(chrome), std::move(terminal)};
  auto sent = handover.sender.try_send(std::move(ports));
  if (!sent) {
    // The ports go back with the error and are released here.
    { [[maybe_unused]] auto released = std::move(sent.error().value); }
    return roll_back(SpawnError{SpawnError::HandOver{shell_gone_cause()}});
  }
  return handle;
}

}  // namespace corvane_app::actor
