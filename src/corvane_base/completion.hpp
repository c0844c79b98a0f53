#pragma once
// One-shot reply carriers: whoever hands work to an engine or worker passes a completion along, and the
// requester is answered exactly once, also when the work is dropped on the floor.
//
// - Completion<T>: owned, move-only. std::move(c).finish(outcome) calls the callback; destroying it
//   unfinished calls the callback with the abandon outcome fixed at construction.
// - SharedCompletion<T>: copyable; the first finish on any clone wins, and the last clone destroyed
//   unfinished gives the abandon outcome.
// - make_reply<T>(): a completion paired with a Reply<T> that a caller waits on with a deadline.
//
// A callback never runs while a lock of the completion is held, so it may finish (or destroy) the same
// completion again, send on channels or take other locks freely.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

#include "corvane_base/deadline.hpp"
#include "corvane_base/error.hpp"
#include "corvane_base/spin.hpp"

namespace corvane_base {

template <class T>
class SharedCompletion;

template <class T>
class Completion {
 public:
  using Callback = std::move_only_function<void(T)>;

  Completion(Callback callback, T abandon_outcome)
      : callback_(std::move(callback)), abandon_outcome_(std::move(abandon_outcome)) {}

  Completion(Completion&& other) noexcept
      : callback_(std::exchange(other.callback_, nullptr)),
        abandon_outcome_(std::move(other.abandon_outcome_)) {
    other.abandon_outcome_.reset();
  }
  // Assigning over a pending completion abandons it first.
  Completion& operator=(Completion&& other) noexcept {
    if (this != &other) {
      Completion taken(std::move(other));
      abandon();
      callback_ = std::exchange(taken.callback_, nullptr);
      abandon_outcome_ = std::move(taken.abandon_outcome_);
      taken.abandon_outcome_.reset();
    }
    return *this;
  }
  Completion(const Completion&) = delete;
  Completion& operator=(const Completion&) = delete;

  ~Completion() { abandon(); }

  // Answers with `outcome`. Does nothing on a moved-from completion.
  void finish(T outcome) && {
    Callback callback = std::exchange(callback_, nullptr);
    abandon_outcome_.reset();
    if (callback) callback(std::move(outcome));
  }

  // Whether an answer is still owed (false once finished or moved from).
  bool is_pending() const noexcept { return static_cast<bool>(callback_); }

  // The same completion, now shareable between several paths that race to answer it.
  SharedCompletion<T> into_shared() && { return SharedCompletion<T>(std::move(*this)); }

 private:
  void abandon() noexcept {
    if (!callback_) return;
    Callback callback = std::exchange(callback_, nullptr);
    // Taken out whole, never read through the member: GCC's flow analysis then sees the engaged value.
    std::optional<T> outcome = std::exchange(abandon_outcome_, std::nullopt);
    if (outcome) callback(std::move(*outcome));
  }

  Callback callback_;
  std::optional<T> abandon_outcome_;  // engaged while pending; T need not be default-constructible
};

template <class T>
class SharedCompletion {
 public:
  using Callback = typename Completion<T>::Callback;

  SharedCompletion(Callback callback, T abandon_outcome)
      : SharedCompletion(Completion<T>(std::move(callback), std::move(abandon_outcome))) {}
  explicit SharedCompletion(Completion<T> completion)
      : slot_(std::make_shared<Slot>(std::move(completion))) {}

  // Answers with `outcome` if no clone has answered yet. Returns whether this call answered. The callback
  // is taken out under the lock and called after it is released.
  bool finish(T outcome) {
    if (!slot_) return false;
    Completion<T> taken = take();
    if (!taken.is_pending()) return false;
    std::move(taken).finish(std::move(outcome));
    return true;
  }

  bool is_pending() const {
    if (!slot_) return false;
    std::lock_guard lock(slot_->mutex);
    return slot_->completion.is_pending();
  }

 private:
  // The last clone destroys the slot, whose completion then abandons itself if still pending; no lock is
  // held at that point.
  struct Slot {
    explicit Slot(Completion<T> c) : completion(std::move(c)) {}
    std::mutex mutex;
    Completion<T> completion;
  };

  Completion<T> take() {
    std::lock_guard lock(slot_->mutex);
    return std::move(slot_->completion);
  }

  std::shared_ptr<Slot> slot_;
};

// --- Waiting for a reply ---------------------------------------------------------------------------------

enum class ReplyError {
  Abandoned,  // the completion was dropped unfinished; no answer will come
  TimedOut,   // the deadline passed first; the answer may still come later
};

constexpr std::string_view to_string(ReplyError error) {
  switch (error) {
    case ReplyError::Abandoned:
      return "abandoned";
    case ReplyError::TimedOut:
      return "timed out";
  }
  return "abandoned";
}

template <class T>
using ReplyOutcome = corvane_base::Result<T, ReplyError>;

// The completion side of a waited reply; its abandon outcome is ReplyError::Abandoned.
template <class T>
using ReplyCompletion = Completion<ReplyOutcome<T>>;

namespace detail {

template <class T>
struct ReplySlot {
  std::mutex mutex;
  std::condition_variable answered;
  std::optional<ReplyOutcome<T>> outcome;
  bool taken = false;
  std::atomic<bool> settled{false};
};

}  // namespace detail

template <class T>
struct ReplyPair;
template <class T>
ReplyPair<T> make_reply();

// The waiting side of make_reply. The outcome is handed over once: after a wait returned it, further
// waits give Abandoned (no other answer will come), as do waits on a moved-from Reply. A wait that timed out
// may be repeated. Move-only: one requester waits.
template <class T>
class Reply {
 public:
  Reply(Reply&&) noexcept = default;
  Reply& operator=(Reply&&) noexcept = default;
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;

  ReplyOutcome<T> wait_until(Deadline deadline) {
    if (!slot_) return std::unexpected(ReplyError::Abandoned);
    spin_until_ready([&] { return slot_->settled.load(std::memory_order_acquire); }, deadline);
    std::unique_lock lock(slot_->mutex);
    slot_->answered.wait_until(lock, deadline, [&] { return slot_->outcome.has_value() || slot_->taken; });
    if (slot_->taken) return std::unexpected(ReplyError::Abandoned);
    if (!slot_->outcome) return std::unexpected(ReplyError::TimedOut);
    ReplyOutcome<T> outcome = std::move(*slot_->outcome);
    slot_->outcome.reset();
    slot_->taken = true;
    return outcome;
  }

  ReplyOutcome<T> wait_for(Clock::duration timeout) { return wait_until(deadline_after(timeout)); }

 private:
  template <class U>
  friend ReplyPair<U> make_reply();

  explicit Reply(std::shared_ptr<detail::ReplySlot<T>> slot) : slot_(std::move(slot)) {}

  std::shared_ptr<detail::ReplySlot<T>> slot_;
};

template <class T>
struct ReplyPair {
  ReplyCompletion<T> completion;
  Reply<T> reply;
};

// A completion and the Reply that receives what it is finished with:
//   auto [completion, reply] = make_reply<Page>();
//   worker.try_send(Job{..., std::move(completion)});
//   auto page = reply.wait_for(2s);
template <class T>
ReplyPair<T> make_reply() {
  auto slot = std::make_shared<detail::ReplySlot<T>>();
  ReplyCompletion<T> completion(
      [slot](ReplyOutcome<T> outcome) {
        {
          std::lock_guard lock(slot->mutex);
          slot->outcome.emplace(std::move(outcome));
          slot->settled.store(true, std::memory_order_release);
        }
        slot->answered.notify_all();
      },
      std::unexpected(ReplyError::Abandoned));
  return ReplyPair<T>{std::move(completion), Reply<T>(std::move(slot))};
}

}  // namespace corvane_base
