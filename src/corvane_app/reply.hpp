#pragma once
// The actor's reply channel: one value from whoever handles a command back to whoever posted it.
//
//   auto [replier, reply] = channel<Status>();
//   queue.try_push(Command{..., std::move(replier)});   // a refused command drops the replier
//   auto status = reply.wait_until(deadline);          // the answer, none, or TimedOut
//
// - Replier<T>: the sending end; move-only, so a channel carries at most one value. send consumes it;
//   destroying it without sending closes the channel.
// - Reply<T>: the receiving end, one waiter. A wait gives the answer, or none once the channel closed without
//   one (the replier was dropped: a command refused by the queue or thrown away unhandled), and fails with
//   TimedOut only when the deadline passes first. A deadline already passed looks without waiting.
//
// How this relates to corvane_base/completion.hpp: a channel is corvane_base::make_reply underneath. The
// Replier owns its ReplyCompletion, so a replier dropped unsent is that completion's "abandoned" outcome, and
// the Reply owns the corvane_base::Reply. What the actor's form changes is what the waiter hears: a closed
// channel is an ordinary answer (none) instead of an error, because for the actor's posters "nobody will
// answer" is an outcome they must handle at once, while a passed deadline remains their own failure.
// corvane_core::ports::Reply is the other direction's carrier: a port implementation answering a callback.
//
// Once a wait has returned the answer, later waits give none: the value is handed over once. The value is
// looked at before the closed flag, so an answer sent just before the replier went away is never lost. A
// value sent after the waiter gave up stays in the shared state and is freed with it.

#include <optional>
#include <string_view>
#include <utility>

#include "corvane_base/completion.hpp"
#include "corvane_base/deadline.hpp"
#include "corvane_base/error.hpp"

namespace corvane_app::reply {

enum class WaitError {
  TimedOut,  // the deadline passed before the channel answered or closed; an answer may still come
};

constexpr std::string_view to_string(WaitError error) {
  switch (error) {
    case WaitError::TimedOut:
      return "timed out";
  }
  return "timed out";
}

template <class T>
struct Channel;
template <class T>
Channel<T> channel();

template <class T>
class Replier {
 public:
  Replier(Replier&&) noexcept = default;
  // Assigning over a replier that has not sent closes its channel.
  Replier& operator=(Replier&&) noexcept = default;
  Replier(const Replier&) = delete;
  Replier& operator=(const Replier&) = delete;
  ~Replier() = default;

  // Puts the value into the channel and closes it. Does nothing on a moved-from replier.
  void send(T value) && { std::move(completion_).finish(std::move(value)); }

 private:
  template <class U>
  friend Channel<U> channel();

  explicit Replier(corvane_base::ReplyCompletion<T> completion) : completion_(std::move(completion)) {}

  corvane_base::ReplyCompletion<T> completion_;
};

template <class T>
class Reply {
 public:
  Reply(Reply&&) noexcept = default;
  Reply& operator=(Reply&&) noexcept = default;
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;
  ~Reply() = default;

  // The answer, or none when the channel closed without one (or the answer was already taken).
  corvane_base::Result<std::optional<T>, WaitError> wait_until(corvane_base::Deadline deadline) {
    corvane_base::ReplyOutcome<T> outcome = reply_.wait_until(deadline);
    if (outcome) return std::optional<T>(std::move(*outcome));
    if (outcome.error() == corvane_base::ReplyError::TimedOut) return std::unexpected(WaitError::TimedOut);
    return std::optional<T>();
  }

  corvane_base::Result<std::optional<T>, WaitError> wait_for(corvane_base::Clock::duration timeout) {
    return wait_until(corvane_base::deadline_after(timeout));
  }

 private:
  template <class U>
  friend Channel<U> channel();

  explicit Reply(corvane_base::Reply<T> reply) : reply_(std::move(reply)) {}

  corvane_base::Reply<T> reply_;
};

template <class T>
struct Channel {
  Replier<T> replier;
  Reply<T> reply;
};

// A new channel: nothing sent, not closed.
template <class T>
Channel<T> channel() {
  auto [completion, reply] = corvane_base::make_reply<T>();
  return Channel<T>{Replier<T>(std::move(completion)), Reply<T>(std::move(reply))};
}

}  // namespace corvane_app::reply
