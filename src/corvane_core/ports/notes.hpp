#pragma once
// The profiles' notes folders as the app reaches them. The notes service answers on a thread of its own and
// never makes the caller wait: a request it cannot take is answered at once.

#include <cstddef>

#include "corvane_core/ids.hpp"
#include "corvane_core/ports/reply.hpp"

namespace corvane_core::ports::notes {

// How many releases may wait for the notes thread at once.
inline constexpr std::size_t kMaxPendingReleases = 64;

class Notes {
 public:
  virtual ~Notes() = default;

  // Closes the profile's notes (its index, its folder watcher) before the profile's data is deleted; later
  // calls for the profile are answered "unavailable". `done` hears true once the profile is released (at once
  // when the service has already ended). When kMaxPendingReleases releases are already waiting the release is
  // refused: `done` hears false at once and the answer is false; otherwise the answer is true. A `done` that
  // is dropped unanswered must be built to answer false.
  virtual bool release(ids::ProfileId profile, Reply<bool> done) = 0;
};

}  // namespace corvane_core::ports::notes
