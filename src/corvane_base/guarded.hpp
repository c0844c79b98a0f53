#pragma once
// Guarded<T>: a mutex that owns its data, so the data is only reached through a guard that holds the lock.
//
//   Guarded<std::vector<int>> items;
//   if (auto guard = items.lock()) (*guard)->push_back(1);
//   items.with([](std::vector<int>& v) { v.clear(); });
//
// Poisoning: a lock is marked poisoned when a holder fails while holding it, so later users learn that the
// data may be half-updated. A holder fails when its guard is destroyed by stack unwinding (an exception left
// the scope that took the guard) or when it calls guard.poison() on a detected inconsistency. lock() on a
// poisoned lock gives a PoisonError that still carries the guard: into_guard() takes it for callers that use
// the state as it is. The mark stays until clear_poison().
//
// The lock and error types here are shared with RwLock (rw_lock.hpp). Not recursive.

#include <atomic>
#include <cassert>
#include <concepts>
#include <exception>
#include <mutex>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "corvane_base/error.hpp"

namespace corvane_base {

enum class LockError { Poisoned, WouldBlock };

constexpr std::string_view to_string(LockError error) {
  switch (error) {
    case LockError::Poisoned:
      return "poisoned";
    case LockError::WouldBlock:
      return "would block";
  }
  return "poisoned";
}

// The lock was taken but is poisoned; the guard is inside for callers that choose to go on.
template <class G>
class PoisonError {
 public:
  explicit PoisonError(G guard) : guard_(std::move(guard)) {}

  G into_guard() && { return std::move(guard_); }
  G& guard() & { return guard_; }

 private:
  G guard_;
};

template <class G>
std::string_view to_string(const PoisonError<G>&) {
  return to_string(LockError::Poisoned);
}

// A try_lock that failed: the lock was busy (WouldBlock), or it was taken but is poisoned (Poisoned, with the
// guard inside).
template <class G>
class TryLockError {
 public:
  static TryLockError would_block() { return TryLockError(); }
  explicit TryLockError(PoisonError<G> poisoned) : poisoned_(std::move(poisoned)) {}

  LockError kind() const noexcept { return poisoned_ ? LockError::Poisoned : LockError::WouldBlock; }
  // Only when kind() is Poisoned.
  G into_guard() && {
    assert(poisoned_);
    return std::move(*poisoned_).into_guard();
  }

 private:
  TryLockError() = default;
  std::optional<PoisonError<G>> poisoned_;
};

template <class G>
std::string_view to_string(const TryLockError<G>& error) {
  return to_string(error.kind());
}

namespace detail {

// Whether the holder of a write guard failed: unwinding since the guard was taken, or an explicit poison().
class HolderFailure {
 public:
  void poison() noexcept { poisoned_ = true; }
  bool failed() const noexcept { return poisoned_ || std::uncaught_exceptions() > uncaught_at_start_; }

 private:
  int uncaught_at_start_ = std::uncaught_exceptions();
  bool poisoned_ = false;
};

}  // namespace detail

template <class T>
class Guarded {
 public:
  // Holds the lock; gives access to the data. Move-only; releasing a moved-from guard does nothing.
  class Guard {
   public:
    Guard(Guard&& other) noexcept
        : owner_(std::exchange(other.owner_, nullptr)),
          lock_(std::move(other.lock_)),
          failure_(other.failure_) {}
    Guard& operator=(Guard&& other) noexcept {
      if (this != &other) {
        release();
        owner_ = std::exchange(other.owner_, nullptr);
        lock_ = std::move(other.lock_);
        failure_ = other.failure_;
      }
      return *this;
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    ~Guard() { release(); }

    T& operator*() noexcept { return owner_->value_; }
    const T& operator*() const noexcept { return owner_->value_; }
    T* operator->() noexcept { return &owner_->value_; }
    const T* operator->() const noexcept { return &owner_->value_; }

    // Marks the lock poisoned when this guard is released: the holder found the data inconsistent.
    void poison() noexcept { failure_.poison(); }

   private:
    friend class Guarded;
    Guard(Guarded& owner, std::unique_lock<std::mutex> lock) : owner_(&owner), lock_(std::move(lock)) {}

    void release() noexcept {
      if (!owner_) return;
      if (failure_.failed()) owner_->poisoned_.store(true);
      lock_.unlock();
      owner_ = nullptr;
    }

    Guarded* owner_;
    std::unique_lock<std::mutex> lock_;
    detail::HolderFailure failure_;
  };

  template <class... Args>
  requires std::constructible_from<T, Args...>
  explicit Guarded(Args&&... args) : value_(std::forward<Args>(args)...) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  // Waits for the lock. Poisoned: the error carries the guard.
  corvane_base::Result<Guard, PoisonError<Guard>> lock() {
    return checked(Guard(*this, std::unique_lock(mutex_)));
  }

  // Waits for the lock and uses the data whether or not it is poisoned.
  Guard lock_ignoring_poison() { return Guard(*this, std::unique_lock(mutex_)); }

  // Takes the lock only if it is free.
  corvane_base::Result<Guard, TryLockError<Guard>> try_lock() {
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) return std::unexpected(TryLockError<Guard>::would_block());
    auto locked = checked(Guard(*this, std::move(lock)));
    if (!locked) return std::unexpected(TryLockError<Guard>(std::move(locked).error()));
    return std::move(*locked);
  }

  // Runs f(T&) under the lock and returns its result; a poisoned lock gives LockError::Poisoned and f does
  // not run. An exception from f poisons the lock and passes on.
  template <class F>
  auto with(F&& f) -> corvane_base::Result<std::invoke_result_t<F, T&>, LockError> {
    auto locked = lock();
    if (!locked) return std::unexpected(LockError::Poisoned);
    if constexpr (std::is_void_v<std::invoke_result_t<F, T&>>) {
      std::forward<F>(f)(**locked);
      return {};
    } else {
      return std::forward<F>(f)(**locked);
    }
  }

  bool is_poisoned() const noexcept { return poisoned_.load(); }
  void clear_poison() noexcept { poisoned_.store(false); }

 private:
  corvane_base::Result<Guard, PoisonError<Guard>> checked(Guard guard) {
    if (poisoned_.load()) return std::unexpected(PoisonError<Guard>(std::move(guard)));
    return guard;
  }

  std::mutex mutex_;
  std::atomic<bool> poisoned_{false};
  T value_;
};

}  // namespace corvane_base
