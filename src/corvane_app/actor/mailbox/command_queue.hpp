#pragma once
// CommandQueue: the one bounded queue between every thread that posts commands and the shell thread that
// handles them.
//
// - `try_push` never waits for room: it accepts the command or hands it back at once with the reason (full,
//   shutting down, closed), unchanged, so the poster can answer its caller.
// - A flood of repetitive commands cannot grow the queue without bound: a command with a coalescing key
//   replaces a queued one with an equal key (never across a queued command without a key, so the order
//   relative to such commands stays as posted), and a full queue evicts the oldest coalescible command that
//   need not be delivered.
// - Commands that must not be lost get room the others do not: must-deliver kinds have a limit of 12,735
//   and the `Shutdown` command 12,736, against 960 for the rest; status queries are refused as soon as 960
//   are queued.
// - Once a `Shutdown` has been accepted everything is turned away; copies of the must-deliver commands that
//   arrive afterwards are retained (never handed to the shell) so their payloads live until the queue closes.
//
// Commands that the queue discards (coalesced, evicted, retained copies let go) are destroyed after its mutex
// is released: destroying one may answer a completion or a reply sender, whose callback may post again.
//
// Any number of threads push; one thread (the shell's) pops. Every wait has a deadline but the shell thread's
// idle wait in `pop_blocking`, which closing the queue ends.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "corvane_app/actor/command.hpp"
#include "corvane_base/deadline.hpp"
#include "corvane_base/error.hpp"

namespace corvane_app::actor::mailbox {

// Numbers of queued commands before the new one is added.
inline constexpr std::size_t kOrdinaryLimit = 960;
inline constexpr std::size_t kMustDeliverLimit = 12'735;
inline constexpr std::size_t kShutdownLimit = 12'736;
inline constexpr std::size_t kRetainedLimit = 11'775;

// The outcome of a push, numbered as the actor's handles report it.
enum class PushOutcome : std::uint8_t { Full = 0, ShuttingDown = 1, Closed = 2, Accepted = 3 };

std::string_view to_string(PushOutcome outcome) noexcept;

// A push that was not accepted: why, and the command handed back unchanged.
struct Refusal {
  PushOutcome outcome = PushOutcome::Full;
  Command command;
};

inline std::string_view to_string(const Refusal& refusal) noexcept {
  return to_string(refusal.outcome);
}

enum class PopError : std::uint8_t {
  TimedOut,  // the deadline passed with nothing queued and the queue open
  Closed,    // nothing queued and the queue closed: nothing will come
};

std::string_view to_string(PopError error) noexcept;

class CommandQueue {
 public:
  // `on_close` runs once, outside the queue's mutex, when the queue closes (the actor closes its timer state
  // there). The queue starts open, empty and with no owner.
  explicit CommandQueue(std::function<void()> on_close = {});

  CommandQueue(const CommandQueue&) = delete;
  CommandQueue& operator=(const CommandQueue&) = delete;
  ~CommandQueue();

  // Admits or hands back one command; never blocks for room.
  corvane_base::Result<void, Refusal> try_push(Command command);

  // The shell thread's receive: the oldest queued command, waiting until `deadline` when none is queued.
  // Never looks at the retained copies.
  corvane_base::Result<Command, PopError> pop_until(corvane_base::Deadline deadline);
  // The shell thread's idle receive: the oldest queued command, waiting for as long as the queue is empty and
  // open; none (the closed marker) once it is closed and empty.
  std::optional<Command> pop_blocking();

  // Closes the queue, lets go of the retained copies and hands back every queued command in order, for the
  // caller to answer as refused. Wakes every waiter.
  std::vector<Command> close_and_drain();

  // Owning handles. `add_owner` counts one more owner; it answers false, and counts nothing, when the queue
  // is closed or the count would overflow (which closes the queue). `release_owner` counts one owner less and
  // closes the queue when that was the last one; commands still queued stay queued for the shell to take. It
  // answers whether this release closed the queue.
  bool add_owner();
  bool release_owner();

  // Whether a push could be accepted: the queue is open and no shutdown has been requested.
  bool accepting() const;
  bool closed() const;
  bool shutdown_requested() const;

  std::size_t size() const;
  std::size_t retained_size() const;
  // Calls `visit` with each queued command (oldest first) or retained copy, under the queue's mutex: for
  // diagnostics and tests; `visit` must not touch the queue.
  void visit_queued(const std::function<void(const Command&)>& visit) const;
  void visit_retained(const std::function<void(const Command&)>& visit) const;

 private:
  // A queued command with its classes, worked out once when it is admitted.
  struct Entry {
    Command command;
    std::optional<QueueKey> coalescing;
    std::optional<QueueKey> retention;
    bool must_deliver = false;
  };

  // Under the mutex: sets closed and moves the retained copies into `discarded`. Answers whether the queue
  // was open.
  bool close_locked(std::vector<Command>& discarded);
  void run_on_close();

  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Entry> queued_;
  std::deque<Entry> retained_;
  std::uint64_t owners_ = 0;
  bool closed_ = false;
  bool shutdown_requested_ = false;
  std::function<void()> on_close_;
};

}  // namespace corvane_app::actor::mailbox
