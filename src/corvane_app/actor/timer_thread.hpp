#pragma once
// The body of the thread "corvane-timer": it sleeps until the earliest armed deadline, turns each due one
// into its command and pushes it into the command queue, one per pass and in the timer state's fixed order,
// and posts a `MaintenanceDeadline` every 60 s. The timer mutex is never held while pushing.
//
// - A full queue never loses a deadline: it is armed again 25 ms later through its own arming rule, until
//   the queue takes it or the actor shuts down.
// - After a shutdown request due commands are dropped: the shell no longer acts on them.
// - The thread ends when the timer state closes (it closes with the queue) or a push finds the queue closed.

#include <chrono>
#include <memory>
#include <string_view>

#include "corvane_app/actor/handle.hpp"

namespace corvane_app::actor {

inline constexpr std::string_view kTimerThreadName = "corvane-timer";
inline constexpr auto kMaintenanceInterval = std::chrono::seconds(60);
inline constexpr auto kFullQueueRetry = std::chrono::milliseconds(25);

// `maintenance_interval` is the tick's period (tests shorten it).
void run_timer_thread(std::shared_ptr<ActorQueue> queue,
                      corvane_base::Clock::duration maintenance_interval = kMaintenanceInterval);

}  // namespace corvane_app::actor
