#pragma once
// What the actor's handles share besides the queue: the start gate, which holds the shell thread back until
// the desktop admits the actor, and the worker registry, through which a shutdown (or a failed start-up)
// proves that the three threads have ended.
//
// Each has its own mutex; neither is held while the other or the command queue is locked.

#include <array>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "corvane_base/channel.hpp"
#include "corvane_base/deadline.hpp"

namespace corvane_app::actor {

// --- The start gate ------------------------------------------------------------------------------------

enum class StartState : std::uint8_t {
  Created = 0,       // spawned
  ShellWaiting = 1,  // the shell is built and waits for admission
  Admitted = 2,      // the desktop admitted the actor
  Running = 3,       // the shell thread runs commands
  Stopping = 4,      // start-up was abandoned before the shell ran
};

std::string_view to_string(StartState state) noexcept;

class StartGate {
 public:
  StartGate() = default;
  StartGate(const StartGate&) = delete;
  StartGate& operator=(const StartGate&) = delete;

  // Admitted from created or shell-waiting; false (nothing changed) in every later state.
  bool admit();
  // Stopping from created, shell-waiting or admitted; a running shell is left alone.
  void mark_stopping();
  // The shell thread's wait: true once admitted (moving to running), false when stopping. Announces that the
  // shell is built (created becomes shell-waiting) before it waits.
  bool wait_for_admission();

  StartState state() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  StartState state_ = StartState::Created;
};

inline void mark_stopping(StartGate& gate) {
  gate.mark_stopping();
}

// --- The worker registry -------------------------------------------------------------------------------

enum class WorkerRole : std::uint8_t { Shell = 0, Timer = 1, StoreReader = 2 };

// What a worker thread reports as its last act: true when its body returned, false when a failure unwound
// it. The thread owns the sending end and drops it when it ends.
using WorkerExit = corvane_base::BoundedChannel<bool>;

struct Worker {
  std::thread thread;
  corvane_base::Receiver<bool> exit;
};

class WorkerRegistry {
 public:
  WorkerRegistry() = default;
  WorkerRegistry(const WorkerRegistry&) = delete;
  WorkerRegistry& operator=(const WorkerRegistry&) = delete;
  // Threads never joined are let go (detached): they hold only shared state, and each ends once the queue
  // and the store reads close.
  ~WorkerRegistry();

  void set(WorkerRole role, Worker worker);
  bool occupied(WorkerRole role) const;

  // Joins the shell, timer and store-reader threads in that order, each only once its exit report came
  // before `deadline`; true only when all three are proven (an empty slot is proven). A thread that reported
  // an abnormal end is joined but not proven; one that did not report in time keeps its slot.
  bool join_workers(corvane_base::Deadline deadline);

 private:
  mutable std::mutex mutex_;
  std::array<std::optional<Worker>, 3> slots_;
};

}  // namespace corvane_app::actor
