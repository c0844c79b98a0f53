#pragma once
// Start-up of the app actor. `spawn_suspended` builds the shared queue, the timer state, the start gate and
// the worker registry, starts the threads "corvane-store-reader", "corvane-shell" and "corvane-timer" in that
// order, hands the ports to the shell thread and returns the first owning `Handle`. Nothing is handled until
// the desktop calls `Handle::admit_startup`.
//
// A failure at any step rolls back what was started: the queue is closed and drained (every command answered
// as refused), the store reads are closed, and the threads started are joined within 1 s; the failure says
// whether that join was proven, so construction never leaves threads behind unreported.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <variant>

#include "corvane_app/actor/handle.hpp"
#include "corvane_app/api/terminal_failure.hpp"
#include "corvane_app/api/ui_notice.hpp"
#include "corvane_base/error.hpp"
#include "corvane_core/ports/blocker.hpp"
#include "corvane_core/ports/chrome.hpp"
#include "corvane_core/ports/engine.hpp"
#include "corvane_core/ports/main_thread.hpp"
#include "corvane_core/ports/store.hpp"

namespace corvane_app::actor {

// Why one step failed: the system's error code and its text.
struct SpawnCause {
  std::error_code code;
  std::string text;
  friend bool operator==(const SpawnCause&, const SpawnCause&) = default;
};

// The hand-over's cause: the shell thread ended before it took the ports.
SpawnCause shell_gone_cause();

struct SpawnError {
  struct ShellThread {
    SpawnCause cause;
    friend bool operator==(const ShellThread&, const ShellThread&) = default;
  };
  struct HandOver {
    SpawnCause cause;
    friend bool operator==(const HandOver&, const HandOver&) = default;
  };
  struct TimerThread {
    SpawnCause cause;
    friend bool operator==(const TimerThread&, const TimerThread&) = default;
  };
  struct StoreReaderThread {
    SpawnCause cause;
    friend bool operator==(const StoreReaderThread&, const StoreReaderThread&) = default;
  };
  std::variant<ShellThread, HandOver, TimerThread, StoreReaderThread> value;
  friend bool operator==(const SpawnError&, const SpawnError&) = default;
};

// "could not start shell actor: ", "could not hand the shell to its actor: ", "could not start shell timer: "
// or "could not start shell storage reader: ", followed by the cause's text.
std::string to_string(const SpawnError& error);

struct SpawnFailure {
  SpawnError error;
  bool worker_cleanup_proven = false;
};

// The error's text.
std::string to_string(const SpawnFailure& failure);
// Both fields: `SpawnFailure { error: "...", worker_cleanup_proven: true }`.
std::string debug_string(const SpawnFailure& failure);

// Starts one thread running `body` under `name`; the system's error when it cannot.
using ThreadBody = std::move_only_function<void()>;
using ThreadStarter =
    std::function<corvane_base::Result<std::thread, std::error_code>(std::string_view name, ThreadBody body)>;

// A new thread that names itself `name` and runs `body`.
corvane_base::Result<std::thread, std::error_code> start_named_thread(std::string_view name, ThreadBody body);

// The engine, store, blocker and main-thread executor are shared; the UI sink, the chrome adapter and the
// terminal-failure reporter go to the shell alone. `start` starts each thread (tests make it fail).
corvane_base::Result<Handle, SpawnFailure> spawn_suspended(
    std::shared_ptr<corvane_core::ports::engine::Engine> engine,
    std::shared_ptr<corvane_core::ports::store::Store> store,
    std::shared_ptr<corvane_core::ports::blocker::BlockerCompiler> blocker, std::unique_ptr<api::UiSink> ui,
    std::shared_ptr<corvane_core::ports::main_thread::Executor> main_thread,
    std::unique_ptr<corvane_core::ports::chrome::Chrome> chrome, api::TerminalFailureReporter terminal,
    const ThreadStarter& start = start_named_thread);

}  // namespace corvane_app::actor
