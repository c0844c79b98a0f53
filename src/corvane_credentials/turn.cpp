#include "corvane_credentials/turn.hpp"

#include <condition_variable>
#include <mutex>

#include "corvane_base/error.hpp"

namespace corvane_credentials {

namespace {

struct KeychainTurn {
  std::mutex mutex;
  std::condition_variable freed;
  bool held = false;
};

KeychainTurn& keychain_turn() {
  static KeychainTurn turn;
  return turn;
}

}  // namespace

void Turn::release() noexcept {
  if (!held_) return;
  held_ = false;
  KeychainTurn& turn = keychain_turn();
  {
    std::lock_guard lock(turn.mutex);
    turn.held = false;
  }
  turn.freed.notify_one();
}

corvane_base::Result<Turn, CredentialError> turn_within(corvane_base::Clock::duration timeout) {
  // A deadline past any real wait, without overflowing the clock.
  constexpr auto kLongest = std::chrono::hours(24 * 365);
  if (timeout < corvane_base::Clock::duration::zero()) timeout = corvane_base::Clock::duration::zero();
  if (timeout > kLongest) timeout = kLongest;
  const corvane_base::Deadline deadline = corvane_base::deadline_after(timeout);

  KeychainTurn& turn = keychain_turn();
  std::unique_lock lock(turn.mutex);
  while (turn.held) {
    if (corvane_base::Clock::now() >= deadline) return std::unexpected(CredentialError::TimedOut);
    turn.freed.wait_until(lock, deadline);
  }
  turn.held = true;
  return Turn();
}

}  // namespace corvane_credentials
