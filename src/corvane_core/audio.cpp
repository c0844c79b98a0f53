#include "corvane_core/audio.hpp"

namespace corvane_core::audio {

std::optional<Instant> TabAudio::deadline() const {
  if (!quiet_since) return std::nullopt;
  return *quiet_since + kSettleDelay;
}

bool TabAudio::settle(Instant now) {
  const std::optional<Instant> due = deadline();
  if (!due || now < *due) return false;
  quiet_since.reset();
  return true;
}

}  // namespace corvane_core::audio
