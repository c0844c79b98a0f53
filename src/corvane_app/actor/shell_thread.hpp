#pragma once
// The body of the thread "corvane-shell", which owns the one `Shell` of the process for its whole life:
//
// 1. it receives the ports start-up hands over (none: the spawner gave up, and the thread ends quietly);
// 2. it builds the shell from the stored settings;
// 3. it waits at the start gate until the desktop admits the actor;
// 4. it feeds the queue's commands to `Shell::handle`, one at a time, until the shell stops or the queue
//    closes and is empty.
//
// A start-up abandoned before admission never runs the shell: queued commands are answered as refused, but a
// `Shutdown` is still handed to the shell so its ordered shutdown runs over the ports and answers the status.
// Two guards make the thread's end safe whatever way it goes: `ShellExitGuard` cleans up after a shell that
// ends without an orderly shutdown, and `ActorExitGuard` answers every command still queued.

#include <memory>
#include <string_view>

#include "corvane_app/actor/handle.hpp"
#include "corvane_app/actor/workers.hpp"
#include "corvane_app/shell/shell.hpp"
#include "corvane_app/store_reads/queue.hpp"
#include "corvane_base/channel.hpp"

namespace corvane_app::actor {

inline constexpr std::string_view kShellThreadName = "corvane-shell";

// What the shell thread is spawned with.
struct ShellThreadParts {
  corvane_base::Receiver<shell::Ports> ports;
  std::shared_ptr<ActorQueue> queue;
  std::shared_ptr<store_reads::ReadQueue> reads;
  std::shared_ptr<StartGate> gate;
};

void run_shell_thread(ShellThreadParts parts);

// Owns the shell. Released while the shell still runs (the loop ended without an orderly `Shutdown`), it
// reports the terminal failure "application shell actor exited unexpectedly", quiesces and closes the store
// reads and shuts the store down, all before one deadline 8 s ahead, logging what was not proven; then the
// shell goes.
class ShellExitGuard {
 public:
  explicit ShellExitGuard(std::unique_ptr<shell::Shell> shell) : shell_(std::move(shell)) {}
  ShellExitGuard(const ShellExitGuard&) = delete;
  ShellExitGuard& operator=(const ShellExitGuard&) = delete;
  ~ShellExitGuard();

  shell::Shell& shell() { return *shell_; }

 private:
  std::unique_ptr<shell::Shell> shell_;
};

// Released when the shell thread ends: closes the queue (and the timer state with it), answers every command
// still queued as refused with status 2, and closes the store reads, which nothing submits to any more.
class ActorExitGuard {
 public:
  ActorExitGuard(std::shared_ptr<ActorQueue> queue, std::shared_ptr<store_reads::ReadQueue> reads)
      : queue_(std::move(queue)), reads_(std::move(reads)) {}
  ActorExitGuard(const ActorExitGuard&) = delete;
  ActorExitGuard& operator=(const ActorExitGuard&) = delete;
  ~ActorExitGuard();

 private:
  std::shared_ptr<ActorQueue> queue_;
  std::shared_ptr<store_reads::ReadQueue> reads_;
};

}  // namespace corvane_app::actor
