#pragma once
// Every wait has a deadline on the monotonic clock.

#include <chrono>

namespace corvane_base {

using Clock = std::chrono::steady_clock;
using Deadline = Clock::time_point;

inline Deadline deadline_after(Clock::duration timeout) {
  return Clock::now() + timeout;
}

}  // namespace corvane_base
