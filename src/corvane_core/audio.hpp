#pragma once
// Settling a tab's sound indicator: when a page stops playing, the tab stays audible for a fixed delay so
// that short gaps between sounds do not make the indicator flicker. The shell arms a timer for the deadline
// and settles the tab when it fires.

#include <chrono>
#include <optional>

namespace corvane_core::audio {

using Instant = std::chrono::steady_clock::time_point;

inline constexpr std::chrono::seconds kSettleDelay{2};

// The change of a tab's audio that still waits to settle: the monotonic instant the page went quiet.
struct TabAudio {
  std::optional<Instant> quiet_since;

  // The instant the waiting change settles; none when nothing waits.
  std::optional<Instant> deadline() const;
  // Clears the waiting change and answers true when `now` is at or past its deadline; otherwise false and
  // nothing changes.
  bool settle(Instant now);

  friend bool operator==(const TabAudio&, const TabAudio&) = default;
};

}  // namespace corvane_core::audio
