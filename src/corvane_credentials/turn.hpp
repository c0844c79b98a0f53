#pragma once
// The keychain turn: one process-wide token that callers hold around each keychain access, so that those
// accesses never overlap. A flag under a mutex with a condition variable; the mutex is never held during a
// keychain call.
//
// There is no queue: a woken waiter competes with any thread that is just arriving, and a thread that finds
// the turn free takes it even if others have waited longer. A zero timeout takes a free turn at once and
// gives TimedOut at once when it is held. The turn is not re-entrant: asking again while holding it waits
// until the deadline and gives TimedOut.
//
//   auto turn = corvane_credentials::turn_within(std::chrono::seconds(4));
//   if (!turn) return report_busy();
//   auto token = corvane_credentials::keychain::read(*turn, "com.osvek.tiro.account");
//   // the turn is released when `turn` goes out of scope
//
// Every keychain call (keychain.hpp) takes the held Turn as an argument, so code that reaches the keychain
// without the turn does not compile.

#include <chrono>
#include <utility>

#include "corvane_base/deadline.hpp"
#include "corvane_base/error.hpp"
#include "corvane_credentials/error.hpp"

namespace corvane_credentials {

// Proof that the turn is held; releasing it (destruction) frees the turn and wakes one waiter. Move-only: a
// moved-from Turn holds nothing, and the keychain calls refuse it.
class Turn {
 public:
  Turn(Turn&& other) noexcept : held_(std::exchange(other.held_, false)) {}
  Turn& operator=(Turn&& other) noexcept {
    if (this != &other) {
      release();
      held_ = std::exchange(other.held_, false);
    }
    return *this;
  }
  Turn(const Turn&) = delete;
  Turn& operator=(const Turn&) = delete;
  ~Turn() { release(); }

  // False only for a Turn that was moved from.
  bool held() const noexcept { return held_; }

 private:
  friend corvane_base::Result<Turn, CredentialError> turn_within(corvane_base::Clock::duration timeout);
  Turn() : held_(true) {}
  void release() noexcept;

  bool held_;
};

// Waits at most `timeout` (on the monotonic clock) for the turn. TimedOut when it is not free in time.
corvane_base::Result<Turn, CredentialError> turn_within(corvane_base::Clock::duration timeout);

}  // namespace corvane_credentials
