#pragma once
// The store thread's loop: it serves the request queue and writes what callers left pending (settings,
// visits, the session snapshot) on their timing.
//
// - Settings and visits are written at the turn after they arrive; the session 400 ms after its last
//   update, but no later than 2 s after its first unwritten one, so a burst of tab changes costs one write.
// - A failed write is kept and tried again later: settings and visits after a second, the session after 1,
//   2, 4, 8, 16 and then every 30 s.
// - Flush and shutdown force everything out at once and answer whether all of it was committed.
//
// The loop returns when a shutdown request committed everything, or when the queue closed (every sender
// gone), after one forced write of what is pending.

#include <chrono>

#include "corvane_base/channel.hpp"
#include "corvane_store/actor/pending.hpp"
#include "corvane_store/actor/request.hpp"
#include "corvane_store/hub/hub.hpp"

namespace corvane_store::actor {

inline constexpr std::chrono::milliseconds kSessionQuiet{400};
inline constexpr std::chrono::milliseconds kSessionMaxDelay{2000};
inline constexpr std::chrono::seconds kSessionFirstRetry{1};
inline constexpr std::chrono::seconds kSessionMaxRetry{30};
inline constexpr std::chrono::seconds kWriteRetry{1};

void run_dispatcher(hub::Hub& hub, corvane_base::Receiver<StoreRequest>& requests, PendingWrites& pending);

}  // namespace corvane_store::actor
