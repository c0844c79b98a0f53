#pragma once
// The profiles' notes folders as the app reaches them. The notes service answers on a thread of its own and
// never makes the caller wait: a request it cannot take is answered at once.

#include <cstddef>

#include "corvane_core/ids.hpp"
#include "corvane_core/notes.hpp"
#include "corvane_core/ports/reply.hpp"

namespace corvane_core::ports::notes {

// How many releases may wait for the notes thread at once.
inline constexpr std::size_t kMaxPendingReleases = 64;

// What a note call's reply answers when it is dropped unanswered: the call may or may not have taken effect
// (repeating a create or write with the same request id is safe).
inline corvane_core::notes::NoteResponse call_dropped() {
  using corvane_core::notes::NoteResponse;
  return NoteResponse{NoteResponse::Error{corvane_core::notes::NoteError::OutcomeUnknown}};
}

class Notes {
 public:
  virtual ~Notes() = default;

  // Carries out a note call for the profile and answers it once: at once with "invalid" for a call that does
  // not validate, "capacity" when the service's queue is full and "unavailable" when the service has stopped;
  // otherwise on the notes thread. The reply's dropped value is call_dropped().
  virtual void call(ids::ProfileId profile, corvane_core::notes::NoteCall call,
                    Reply<corvane_core::notes::NoteResponse> reply) = 0;

  // Closes the profile's notes (its index, its folder watcher) before the profile's data is deleted; later
  // calls for the profile are answered "unavailable". `done` hears true once the profile is released (at once
  // when the service has already ended). When kMaxPendingReleases releases are already waiting the release is
  // refused: `done` hears false at once and the answer is false; otherwise the answer is true. A `done` that
  // is dropped unanswered must be built to answer false.
  virtual bool release(ids::ProfileId profile, Reply<bool> done) = 0;
};

}  // namespace corvane_core::ports::notes
