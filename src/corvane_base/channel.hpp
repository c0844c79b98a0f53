#pragma once
// BoundedChannel<T>: the bounded multi-producer, single-consumer queue in front of every actor. The owner
// thread keeps the Receiver; other threads hold copies of the Sender.
//
//   BoundedChannel<Job> channel(64);
//   std::thread owner([rx = std::move(channel.receiver)]() mutable { ... rx.recv_for(100ms) ... });
//   handle = channel.sender;   // copy as often as needed, then drop channel.sender
//
// Guarantees:
// - Sending never blocks: try_send fails at once when `capacity` items are queued or the channel is closed,
//   and hands the value back inside the error.
// - Every receive has a deadline (try_recv, recv_until, recv_for); there is no unbounded wait.
// - Senders see the channel closed once the receiver called close() or was destroyed. The receiver sees it
//   closed once every sender is gone or close() was called, and only after the queue is drained: items
//   already queued are still delivered.
// - Destroying the receiver destroys the queued items (outside the channel's lock, so an item whose
//   destructor answers a completion or sends on this channel again cannot deadlock).
// - FIFO order per sender; items from different senders interleave in the order try_send succeeded.
// T only needs to be move-constructible.

#include <atomic>
#include <cassert>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

#include "corvane_base/deadline.hpp"
#include "corvane_base/error.hpp"
#include "corvane_base/spin.hpp"

namespace corvane_base {

enum class ChannelError { Full, Closed };

constexpr std::string_view to_string(ChannelError error) {
  switch (error) {
    case ChannelError::Full:
      return "full";
    case ChannelError::Closed:
      return "closed";
  }
  return "closed";
}

// A refused send: why, and the value that was not sent.
template <class T>
struct SendError {
  ChannelError kind;
  T value;
};

template <class T>
std::string_view to_string(const SendError<T>& error) {
  return to_string(error.kind);
}

enum class RecvError {
  Empty,     // try_recv only: nothing queued, senders remain
  TimedOut,  // the deadline passed with nothing queued, senders remain
  Closed,    // nothing queued and nothing will come
};

constexpr std::string_view to_string(RecvError error) {
  switch (error) {
    case RecvError::Empty:
      return "empty";
    case RecvError::TimedOut:
      return "timed out";
    case RecvError::Closed:
      return "closed";
  }
  return "closed";
}

namespace detail {

// Shared by the receiver and all senders. Only the receiver ever waits, so one condition variable does.
template <class T>
struct State {
  explicit State(std::size_t capacity_) : capacity(capacity_) {}

  const std::size_t capacity;
  std::mutex mutex;
  std::condition_variable changed;  // an item arrived, the last sender left
  std::deque<T> queue;
  std::atomic<std::size_t> queued{0};
  std::size_t senders = 1;
  bool receiver_closed = false;
};

}  // namespace detail

template <class T>
class Receiver;

// The sending handle. Copyable: every copy counts as a sender until it is destroyed (or moved from). A
// moved-from sender behaves as if the channel were closed.
template <class T>
class Sender {
 public:
  Sender(const Sender& other) : state_(other.state_) { add_sender(); }
  Sender(Sender&& other) noexcept = default;
  Sender& operator=(const Sender& other) {
    if (this != &other) {
      Sender copy(other);
      swap(copy);
    }
    return *this;
  }
  Sender& operator=(Sender&& other) noexcept {
    if (this != &other) {
      Sender taken(std::move(other));
      swap(taken);
    }
    return *this;
  }
  ~Sender() { release(); }

  // Queues `value` unless the queue is full or the channel closed; never blocks.
  corvane_base::Result<void, SendError<T>> try_send(T value) {
    if (!state_) return std::unexpected(SendError<T>{ChannelError::Closed, std::move(value)});
    {
      std::lock_guard lock(state_->mutex);
      if (state_->receiver_closed) {
        return std::unexpected(SendError<T>{ChannelError::Closed, std::move(value)});
      }
      if (state_->queue.size() >= state_->capacity) {
        return std::unexpected(SendError<T>{ChannelError::Full, std::move(value)});
      }
      state_->queue.push_back(std::move(value));
      state_->queued.store(state_->queue.size(), std::memory_order_release);
    }
    // This sender's own reference keeps the state alive while it notifies outside the lock.
    state_->changed.notify_one();
    return {};
  }

  // Whether the receiver is gone or closed the channel (a later try_send fails with Closed).
  bool is_closed() const {
    if (!state_) return true;
    std::lock_guard lock(state_->mutex);
    return state_->receiver_closed;
  }

  std::size_t len() const {
    if (!state_) return 0;
    std::lock_guard lock(state_->mutex);
    return state_->queue.size();
  }
  std::size_t capacity() const { return state_ ? state_->capacity : 0; }

 private:
  template <class U>
  friend class BoundedChannel;

  explicit Sender(std::shared_ptr<detail::State<T>> state) : state_(std::move(state)) {}

  void swap(Sender& other) noexcept { state_.swap(other.state_); }

  void add_sender() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    ++state_->senders;
  }

  void release() noexcept {
    if (!state_) return;
    bool last = false;
    {
      std::lock_guard lock(state_->mutex);
      last = --state_->senders == 0;
    }
    // The receiver may be waiting on an empty queue: it must learn that nothing more will come.
    if (last) state_->changed.notify_all();
    state_.reset();
  }

  std::shared_ptr<detail::State<T>> state_;
};

// The receiving end: move-only, one consumer. Destroying it closes the channel and drops queued items.
template <class T>
class Receiver {
 public:
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& other) noexcept {
    if (this != &other) {
      shut_down();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  ~Receiver() { shut_down(); }

  // Takes the oldest item without waiting: Empty when none is queued, Closed when none will come.
  corvane_base::Result<T, RecvError> try_recv() {
    if (!state_) return std::unexpected(RecvError::Closed);
    std::lock_guard lock(state_->mutex);
    if (!state_->queue.empty()) return take_front();
    return std::unexpected(is_finished() ? RecvError::Closed : RecvError::Empty);
  }

  // Waits until an item is queued, the channel is closed and drained, or `deadline` passes. A deadline
  // already passed still takes an item that is queued.
  corvane_base::Result<T, RecvError> recv_until(Deadline deadline) {
    if (!state_) return std::unexpected(RecvError::Closed);
    spin_until_ready([&] { return state_->queued.load(std::memory_order_acquire) != 0; }, deadline);
    std::unique_lock lock(state_->mutex);
    state_->changed.wait_until(lock, deadline, [&] { return !state_->queue.empty() || is_finished(); });
    if (!state_->queue.empty()) return take_front();
    return std::unexpected(is_finished() ? RecvError::Closed : RecvError::TimedOut);
  }

  corvane_base::Result<T, RecvError> recv_for(Clock::duration timeout) {
    return recv_until(deadline_after(timeout));
  }

  // Closes the channel for senders; items already queued can still be received.
  void close() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->receiver_closed = true;
  }

  std::size_t len() const {
    if (!state_) return 0;
    std::lock_guard lock(state_->mutex);
    return state_->queue.size();
  }
  std::size_t capacity() const { return state_ ? state_->capacity : 0; }

 private:
  template <class U>
  friend class BoundedChannel;

  explicit Receiver(std::shared_ptr<detail::State<T>> state) : state_(std::move(state)) {}

  // Called with the lock held.
  bool is_finished() const { return state_->senders == 0 || state_->receiver_closed; }

  // Called with the lock held and a non-empty queue.
  T take_front() {
    T item = std::move(state_->queue.front());
    state_->queue.pop_front();
    state_->queued.store(state_->queue.size(), std::memory_order_relaxed);
    return item;
  }

  void shut_down() noexcept {
    if (!state_) return;
    std::deque<T> dropped;
    {
      std::lock_guard lock(state_->mutex);
      state_->receiver_closed = true;
      dropped.swap(state_->queue);
      state_->queued.store(0, std::memory_order_relaxed);
    }
    state_.reset();
    // `dropped` is destroyed here, outside the lock.
  }

  std::shared_ptr<detail::State<T>> state_;
};

// A new channel: one sender and the receiver. Copy the sender for each further producer and let
// `sender` go (move it out or destroy the channel object), or the receiver never sees the channel closed.
// A capacity of 0 is a programming error: it asserts in debug builds and counts as 1 otherwise.
template <class T>
class BoundedChannel {
 public:
  explicit BoundedChannel(std::size_t capacity)
      : BoundedChannel(std::make_shared<detail::State<T>>(checked_capacity(capacity))) {}

  Sender<T> sender;
  Receiver<T> receiver;

 private:
  explicit BoundedChannel(std::shared_ptr<detail::State<T>> state)
      : sender(state), receiver(std::move(state)) {}

  static std::size_t checked_capacity(std::size_t capacity) {
    assert(capacity >= 1 && "a channel needs room for at least one item");
    return capacity == 0 ? 1 : capacity;
  }
};

}  // namespace corvane_base
