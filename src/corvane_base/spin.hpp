#pragma once
// A short look before sleeping. A thread that waits on a condition variable for something that usually
// comes within microseconds (a store reply; the next request of a caller that waits on the last one) pays a
// scheduler round trip for each sleep, which on a virtual machine costs more than the work itself. Looking
// at an atomic flag for a few tens of microseconds first saves it, and costs at most that long on the CPU
// when nothing comes: the store's read round trip went from about 5 times a direct SQLite read to about 1.4
// times with both sides spinning.

#include <algorithm>
#include <chrono>
#include <thread>

#include "corvane_base/deadline.hpp"

namespace corvane_base {

inline constexpr std::chrono::microseconds kSpinBeforeSleep{50};

inline void cpu_relax() noexcept {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
  asm volatile("yield" ::: "memory");
#endif
}

// Whether spinning can help at all: on a single processor the thread being waited for cannot run while this
// one spins.
inline bool spinning_helps() {
  static const bool helps = std::thread::hardware_concurrency() > 1;
  return helps;
}

// Calls `ready` until it answers true, or until kSpinBeforeSleep or the deadline, whichever is sooner, has
// passed; answers whether it became ready. The caller then takes its lock and checks again before it
// sleeps, so a miss costs only the spin.
template <class Ready>
bool spin_until_ready(const Ready& ready, Deadline deadline) {
  if (ready()) return true;
  if (!spinning_helps()) return false;
  const Deadline until = std::min(deadline, Clock::now() + kSpinBeforeSleep);
  for (unsigned round = 1;; ++round) {
    if (ready()) return true;
    if (round % 64 == 0 && Clock::now() >= until) return false;
    cpu_relax();
  }
}

}  // namespace corvane_base
