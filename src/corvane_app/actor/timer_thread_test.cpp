// The timer thread on a real thread over the real queue: due deadlines become commands, a full queue delays a
// deadline without losing it, a shutdown request drops due commands, the maintenance tick comes without any
// deadline, and closing ends the thread.

#include "corvane_app/actor/timer_thread.hpp"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "corvane_app/actor/actor_test_support.hpp"

namespace corvane_app::actor {
namespace {

using namespace std::chrono_literals;

// The queue with the timer thread running over it; closing the queue ends the thread, which is joined.
struct RunningTimer {
  std::shared_ptr<ActorQueue> queue = std::make_shared<ActorQueue>();
  corvane_base::BoundedChannel<bool> ended{1};
  std::thread thread;

  explicit RunningTimer(corvane_base::Clock::duration maintenance = kMaintenanceInterval) {
    thread = std::thread([queue = queue, done = std::move(ended.sender), maintenance]() mutable {
      run_timer_thread(std::move(queue), maintenance);
      (void)done.try_send(true);
    });
  }
  ~RunningTimer() {
    (void)queue->commands.close_and_drain();
    thread.join();
  }

  bool has_ended() { return ended.receiver.recv_for(kTestWait).has_value(); }

  bool queued(CommandKind kind) const {
    bool found = false;
    queue->commands.visit_queued([&](const Command& command) { found = found || command.kind() == kind; });
    return found;
  }
};

TEST(TimerThread, PostsDueDeadlinesInTheFixedOrder) {
  RunningTimer t;
  const auto now = corvane_base::Clock::now();
  timers::arm_focus_deadline(t.queue->timers, now);
  timers::arm_session_save_deadline(t.queue->timers, now);
  ASSERT_TRUE(eventually([&] { return t.queue->commands.size() == 2; }));
  auto first = t.queue->commands.pop_until(now);
  auto second = t.queue->commands.pop_until(now);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->kind(), CommandKind::SessionSaveDeadline);
  EXPECT_EQ(second->kind(), CommandKind::FocusDeadline);

  // A deadline armed while the thread sleeps wakes it.
  timers::arm_tab_audio_deadline(t.queue->timers, corvane_base::Clock::now() + 5ms);
  EXPECT_TRUE(eventually([&] { return t.queued(CommandKind::TabAudioDeadline); }));
}

TEST(TimerThread, AFullQueueDelaysADeadlineUntilThereIsRoom) {
  RunningTimer t;
  for (std::size_t i = 0; i < mailbox::kOrdinaryLimit; ++i) ASSERT_TRUE(t.queue->commands.try_push(NewTab{}));
  const auto armed = corvane_base::Clock::now() - 1s;
  timers::arm_session_save_deadline(t.queue->timers, armed);

  // Refused, it is armed again later, and again while the queue stays full.
  std::optional<timers::Instant> retry;
  ASSERT_TRUE(eventually([&] {
    retry = t.queue->timers.earliest();
    return retry && *retry > armed;
  }));
  ASSERT_TRUE(eventually([&] {
    auto next = t.queue->timers.earliest();
    return next && *next > *retry;
  }));
  EXPECT_FALSE(t.queued(CommandKind::SessionSaveDeadline));

  ASSERT_TRUE(t.queue->commands.pop_until(corvane_base::Clock::now()));
  EXPECT_TRUE(eventually([&] { return t.queued(CommandKind::SessionSaveDeadline); }));
  EXPECT_EQ(t.queue->timers.earliest(), std::nullopt);
}

TEST(TimerThread, AfterAShutdownRequestDueCommandsAreDropped) {
  RunningTimer t;
  ASSERT_TRUE(t.queue->commands.try_push(Shutdown{corvane_base::Clock::now() + 8s, nullptr}));
  timers::arm_focus_deadline(t.queue->timers, corvane_base::Clock::now());
  ASSERT_TRUE(eventually([&] { return !t.queue->timers.earliest(); }));
  EXPECT_EQ(t.queue->commands.size(), 1U);
  EXPECT_FALSE(t.queued(CommandKind::FocusDeadline));
}

TEST(TimerThread, PostsTheMaintenanceTickWithoutAnyDeadline) {
  RunningTimer t(1ms);
  ASSERT_TRUE(eventually([&] { return t.queued(CommandKind::MaintenanceDeadline); }));
  // Ticks coalesce in the queue; once taken, the next one comes.
  ASSERT_TRUE(t.queue->commands.pop_until(corvane_base::Clock::now()));
  EXPECT_TRUE(eventually([&] { return t.queued(CommandKind::MaintenanceDeadline); }));
}

TEST(TimerThread, ClosingEndsTheThreadAndLaterArmingDoesNothing) {
  RunningTimer t;
  (void)t.queue->commands.close_and_drain();
  EXPECT_TRUE(t.has_ended());
  EXPECT_TRUE(t.queue->timers.closed());
  timers::arm_session_save_deadline(t.queue->timers, corvane_base::Clock::now());
  EXPECT_EQ(t.queue->timers.earliest(), std::nullopt);
}

}  // namespace
}  // namespace corvane_app::actor
