#pragma once
// RwLock<T>: a read-write lock that owns its data. Many readers share it; a writer has it alone.
//
// Writer-preferring: once a writer waits, new readers (read() and try_read()) wait behind it, so a steady
// stream of readers cannot starve writers. (glibc's pthread rwlock prefers readers by default, hence this
// small lock on a mutex and two condition variables.) Consequently a thread must not take a second read
// guard while it holds one: a writer queued in between would deadlock it.
//
// Poisoning works as with Guarded (guarded.hpp), with the same error types: a write guard destroyed by
// unwinding, or one whose holder calls poison(), marks the lock poisoned. Readers cannot change the data and
// so never poison it.

#include <atomic>
#include <concepts>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <utility>

#include "corvane_base/error.hpp"
#include "corvane_base/guarded.hpp"

namespace corvane_base {

template <class T>
class RwLock {
 public:
  // Shared access: const only.
  class ReadGuard {
   public:
    ReadGuard(ReadGuard&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)) {}
    ReadGuard& operator=(ReadGuard&& other) noexcept {
      if (this != &other) {
        release();
        owner_ = std::exchange(other.owner_, nullptr);
      }
      return *this;
    }
    ReadGuard(const ReadGuard&) = delete;
    ReadGuard& operator=(const ReadGuard&) = delete;
    ~ReadGuard() { release(); }

    const T& operator*() const noexcept { return owner_->value_; }
    const T* operator->() const noexcept { return &owner_->value_; }

   private:
    friend class RwLock;
    explicit ReadGuard(RwLock& owner) : owner_(&owner) {}

    void release() noexcept {
      if (owner_) std::exchange(owner_, nullptr)->release_read();
    }

    RwLock* owner_;
  };

  // Exclusive access.
  class WriteGuard {
   public:
    WriteGuard(WriteGuard&& other) noexcept
        : owner_(std::exchange(other.owner_, nullptr)), failure_(other.failure_) {}
    WriteGuard& operator=(WriteGuard&& other) noexcept {
      if (this != &other) {
        release();
        owner_ = std::exchange(other.owner_, nullptr);
        failure_ = other.failure_;
      }
      return *this;
    }
    WriteGuard(const WriteGuard&) = delete;
    WriteGuard& operator=(const WriteGuard&) = delete;
    ~WriteGuard() { release(); }

    T& operator*() noexcept { return owner_->value_; }
    const T& operator*() const noexcept { return owner_->value_; }
    T* operator->() noexcept { return &owner_->value_; }
    const T* operator->() const noexcept { return &owner_->value_; }

    // Marks the lock poisoned when this guard is released: the holder found the data inconsistent.
    void poison() noexcept { failure_.poison(); }

   private:
    friend class RwLock;
    explicit WriteGuard(RwLock& owner) : owner_(&owner) {}

    void release() noexcept {
      if (!owner_) return;
      if (failure_.failed()) owner_->poisoned_.store(true);
      std::exchange(owner_, nullptr)->release_write();
    }

    RwLock* owner_;
    detail::HolderFailure failure_;
  };

  template <class... Args>
  requires std::constructible_from<T, Args...>
  explicit RwLock(Args&&... args) : value_(std::forward<Args>(args)...) {}
  RwLock(const RwLock&) = delete;
  RwLock& operator=(const RwLock&) = delete;

  // Waits until no writer holds or waits for the lock.
  corvane_base::Result<ReadGuard, PoisonError<ReadGuard>> read() { return checked(read_ignoring_poison()); }
  ReadGuard read_ignoring_poison() {
    std::unique_lock lock(mutex_);
    readers_may_enter_.wait(lock, [&] { return !writer_active_ && writers_waiting_ == 0; });
    ++readers_;
    return ReadGuard(*this);
  }
  // Fails with WouldBlock while a writer holds or waits for the lock.
  corvane_base::Result<ReadGuard, TryLockError<ReadGuard>> try_read() {
    {
      std::lock_guard lock(mutex_);
      if (writer_active_ || writers_waiting_ > 0)
        return std::unexpected(TryLockError<ReadGuard>::would_block());
      ++readers_;
    }
    return checked_try(ReadGuard(*this));
  }

  // Waits until no reader or writer holds the lock; new readers wait from now on.
  corvane_base::Result<WriteGuard, PoisonError<WriteGuard>> write() {
    return checked(write_ignoring_poison());
  }
  WriteGuard write_ignoring_poison() {
    std::unique_lock lock(mutex_);
    ++writers_waiting_;
    writer_may_enter_.wait(lock, [&] { return !writer_active_ && readers_ == 0; });
    --writers_waiting_;
    writer_active_ = true;
    return WriteGuard(*this);
  }
  corvane_base::Result<WriteGuard, TryLockError<WriteGuard>> try_write() {
    {
      std::lock_guard lock(mutex_);
      if (writer_active_ || readers_ > 0) return std::unexpected(TryLockError<WriteGuard>::would_block());
      writer_active_ = true;
    }
    return checked_try(WriteGuard(*this));
  }

  bool is_poisoned() const noexcept { return poisoned_.load(); }
  void clear_poison() noexcept { poisoned_.store(false); }

 private:
  template <class G>
  corvane_base::Result<G, PoisonError<G>> checked(G guard) {
    if (poisoned_.load()) return std::unexpected(PoisonError<G>(std::move(guard)));
    return guard;
  }
  template <class G>
  corvane_base::Result<G, TryLockError<G>> checked_try(G guard) {
    if (poisoned_.load()) return std::unexpected(TryLockError<G>(PoisonError<G>(std::move(guard))));
    return guard;
  }

  // Notifying under the mutex: once it is released, a woken thread may finish and destroy this lock.
  void release_read() noexcept {
    std::lock_guard lock(mutex_);
    if (--readers_ == 0 && writers_waiting_ > 0) writer_may_enter_.notify_one();
  }

  void release_write() noexcept {
    std::lock_guard lock(mutex_);
    writer_active_ = false;
    // A waiting writer goes first; readers are woken when no writer is left waiting.
    if (writers_waiting_ > 0) {
      writer_may_enter_.notify_one();
    } else {
      readers_may_enter_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable readers_may_enter_;
  std::condition_variable writer_may_enter_;
  std::size_t readers_ = 0;
  std::size_t writers_waiting_ = 0;
  bool writer_active_ = false;
  std::atomic<bool> poisoned_{false};
  T value_;
};

}  // namespace corvane_base
