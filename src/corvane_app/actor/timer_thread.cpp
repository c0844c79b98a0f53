#include "corvane_app/actor/timer_thread.hpp"

#include <utility>

namespace corvane_app::actor {

void run_timer_thread(std::shared_ptr<ActorQueue> queue, corvane_base::Clock::duration maintenance_interval) {
  auto& timers = queue->timers;
  auto& commands = queue->commands;
  auto maintenance = corvane_base::Clock::now() + maintenance_interval;
  while (!timers.closed()) {
    const auto now = corvane_base::Clock::now();
    if (auto due = timers.take_due(now)) {
      auto pushed = commands.try_push(std::move(due->command));
      if (pushed) continue;
      switch (pushed.error().outcome) {
        case mailbox::PushOutcome::Full:
          due->rearm(timers, corvane_base::Clock::now() + kFullQueueRetry);
          continue;
        case mailbox::PushOutcome::Closed:
          return;
        case mailbox::PushOutcome::ShuttingDown:
        case mailbox::PushOutcome::Accepted:
          continue;
      }
    }
    if (maintenance <= now) {
      maintenance = now + maintenance_interval;
      auto pushed = commands.try_push(MaintenanceDeadline{});
      if (!pushed && pushed.error().outcome == mailbox::PushOutcome::Closed) return;
      continue;
    }
    timers.wait_next(maintenance);
  }
}

}  // namespace corvane_app::actor
