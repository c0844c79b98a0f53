// The handles over the real queue: owners counted by clones and releases, the start gate, posting and
// operations, the status queries and their refusal answers, the shutdown request with its deadline and the
// worker joins.

#include "corvane_app/actor/handle.hpp"

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "corvane_app/actor/actor_test_support.hpp"
#include "corvane_app/actor/answer_refused.hpp"
#include "corvane_base/log.hpp"

namespace corvane_app::actor {
namespace {

using namespace std::chrono_literals;

struct Parts {
  std::shared_ptr<ActorQueue> queue = std::make_shared<ActorQueue>();
  std::shared_ptr<WorkerRegistry> workers = std::make_shared<WorkerRegistry>();
  std::shared_ptr<StartGate> gate = std::make_shared<StartGate>();

  Handle handle() const { return Handle(queue, workers, gate); }
  bool open() const { return !queue->commands.closed(); }
};

// Answers a queued `Shutdown` as the shell would.
void answer_status(Command& command, std::uint8_t status) {
  auto* shutdown = command.get<Shutdown>();
  ASSERT_TRUE(shutdown != nullptr && shutdown->status != nullptr);
  std::move(*shutdown->status).send(status);
}

TEST(StartGate, AdmitsOnceAndStopsOnlyBeforeRunning) {
  StartGate gate;
  EXPECT_TRUE(gate.admit());
  EXPECT_FALSE(gate.admit());
  EXPECT_EQ(gate.state(), StartState::Admitted);
  EXPECT_TRUE(gate.wait_for_admission());
  EXPECT_EQ(gate.state(), StartState::Running);
  gate.mark_stopping();
  EXPECT_EQ(gate.state(), StartState::Running);
  EXPECT_FALSE(gate.admit());

  StartGate stopped;
  stopped.mark_stopping();
  EXPECT_EQ(stopped.state(), StartState::Stopping);
  EXPECT_FALSE(stopped.admit());
  EXPECT_FALSE(stopped.wait_for_admission());
}

TEST(StartGate, TheShellWaitsAnnouncedUntilAdmitted) {
  auto gate = std::make_shared<StartGate>();
  auto admitted = std::async(std::launch::async, [gate] { return gate->wait_for_admission(); });
  ASSERT_TRUE(eventually([&] { return gate->state() == StartState::ShellWaiting; }));
  EXPECT_TRUE(gate->admit());
  EXPECT_TRUE(admitted.get());
  EXPECT_EQ(gate->state(), StartState::Running);

  auto stopping = std::make_shared<StartGate>();
  auto refused = std::async(std::launch::async, [stopping] { return stopping->wait_for_admission(); });
  ASSERT_TRUE(eventually([&] { return stopping->state() == StartState::ShellWaiting; }));
  stopping->mark_stopping();
  EXPECT_FALSE(refused.get());
}

TEST(Handle, TheLastOwnerClosesTheQueueTheTimersAndTheStart) {
  Parts p;
  const CallbackHandle callback(p.queue);
  {
    auto first = p.handle();
    EXPECT_TRUE(first.is_owner());
    {
      auto clone = first;
      EXPECT_TRUE(clone.is_owner());
      auto moved = std::move(clone);
      EXPECT_TRUE(moved.is_owner());
    }
    // One owner left: still open.
    EXPECT_TRUE(p.open());
    EXPECT_TRUE(callback.is_accepting_commands());
    EXPECT_TRUE(first.dispatch(NewTab{}));
  }
  EXPECT_FALSE(p.open());
  EXPECT_TRUE(p.queue->timers.closed());
  EXPECT_EQ(p.gate->state(), StartState::Stopping);
  EXPECT_FALSE(callback.dispatch(NewTab{}));
  EXPECT_FALSE(callback.is_accepting_commands());
  // The command queued before the close stays for the shell thread.
  EXPECT_EQ(p.queue->commands.size(), 1U);

  // A clone of a closed queue owns nothing, and dropping it changes nothing.
  auto late = p.handle();
  EXPECT_FALSE(late.is_owner());
  EXPECT_FALSE(Handle(late).is_owner());
}

TEST(Handle, AGoneActorAcceptsNothing) {
  CallbackHandle callback;
  {
    Parts p;
    callback = p.handle().callback();
  }
  EXPECT_FALSE(callback.dispatch(NewTab{}));
  EXPECT_FALSE(callback.is_accepting_commands());
}

TEST(Handle, DispatchesOperationsWithIdsOfOneTo64Bytes) {
  Parts p;
  auto handle = p.handle();
  EXPECT_TRUE(handle.dispatch_operation(std::string(64, 'a'), NewTab{}));
  EXPECT_FALSE(handle.dispatch_operation(std::string(65, 'a'), NewTab{}));
  EXPECT_FALSE(handle.dispatch_operation("", NewTab{}));
  // A kind an operation may not wrap.
  EXPECT_FALSE(handle.dispatch_operation("op", MaintenanceDeadline{}));
  ASSERT_EQ(p.queue->commands.size(), 1U);
  auto queued = p.queue->commands.pop_until(corvane_base::Clock::now());
  ASSERT_TRUE(queued);
  ASSERT_EQ(queued->kind(), CommandKind::Operation);
  EXPECT_EQ(queued->get<Operation>()->inner->kind(), CommandKind::NewTab);
}

TEST(Handle, QueriesPostTheirCommandAndAnswerAtOnceWhenRefused) {
  Parts p;
  auto handle = p.handle();
  auto binding = handle.work_profile_binding();
  auto tabs = handle.window_tabs(ProfileId::generate());
  ASSERT_EQ(p.queue->commands.size(), 2U);
  // The shell answers the first and releases the second unanswered.
  auto first = p.queue->commands.pop_until(corvane_base::Clock::now());
  ASSERT_TRUE(first && first->kind() == CommandKind::WorkProfileBinding);
  std::move(*first->get<WorkProfileBinding>()->reply).send(3);
  EXPECT_EQ(binding.wait_for(kTestWait).value(), std::optional<std::uint8_t>(3));
  { [[maybe_unused]] auto dropped = p.queue->commands.pop_until(corvane_base::Clock::now()); }
  EXPECT_EQ(tabs.wait_for(kTestWait).value(), std::nullopt);

  // Once the queue is closed every query is answered on the spot with its refusal.
  (void)p.queue->commands.close_and_drain();
  EXPECT_EQ(handle.work_profile_binding().wait_until(corvane_base::Clock::now()).value(),
            std::optional<std::uint8_t>(kRefusedBindingStatus));
  auto status =
      handle.web_extension_status(ProfileId::generate()).wait_until(corvane_base::Clock::now()).value();
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->empty());
  auto permissions = handle.site_permissions(std::nullopt).wait_until(corvane_base::Clock::now()).value();
  ASSERT_TRUE(permissions);
  EXPECT_EQ(*permissions, nullptr);
  auto statistics = handle.blocker_statistics(ProfileId::generate()).wait_until(corvane_base::Clock::now());
  ASSERT_TRUE(statistics && *statistics);
  EXPECT_EQ(**statistics, nullptr);
  auto target = handle.web_extension_target(nullptr).wait_until(corvane_base::Clock::now()).value();
  ASSERT_TRUE(target);
  EXPECT_EQ(*target, nullptr);
  EXPECT_EQ(handle.focused_content_policy_status().recv_timeout(0s), nullptr);
  // The queries without a refusal value close their channel; completions are released.
  EXPECT_EQ(handle.profiles().wait_until(corvane_base::Clock::now()).value(), std::nullopt);
  EXPECT_EQ(handle.tab_metadata(ProfileId::generate(), {}).wait_until(corvane_base::Clock::now()).value(),
            std::nullopt);
  EXPECT_FALSE(
      handle.resource_call(ProfileId::generate(), nullptr).wait_until(corvane_base::Clock::now()).value());
  EXPECT_FALSE(
      handle.note_call(ProfileId::generate(), nullptr).wait_until(corvane_base::Clock::now()).value());
}

TEST(AnswerRefused, AShutdownHearsTheGivenStatus) {
  for (const std::uint8_t status : {std::uint8_t{0}, std::uint8_t{2}}) {
    auto [replier, reply] = reply::channel<std::uint8_t>();
    answer_refused(Shutdown{corvane_base::Clock::now(),
                            std::make_unique<reply::Replier<std::uint8_t>>(std::move(replier))},
                   status);
    EXPECT_EQ(reply.wait_until(corvane_base::Clock::now()).value(), std::optional<std::uint8_t>(status));
  }
}

TEST(Shutdown, TheDeadlineIsAtMostEightSecondsAhead) {
  Parts p;
  auto handle = p.handle();
  const auto before = corvane_base::Clock::now();
  auto far = handle.shutdown_with_deadline(before + 30s);
  EXPECT_GE(far.deadline(), before + 8s);
  EXPECT_LE(far.deadline(), corvane_base::Clock::now() + 8s);

  Parts q;
  auto near_deadline = corvane_base::Clock::now() + 2s;
  EXPECT_EQ(q.handle().shutdown_with_deadline(near_deadline).deadline(), near_deadline);

  // The request was queued with that deadline, and the start was abandoned.
  auto queued = p.queue->commands.pop_until(corvane_base::Clock::now());
  ASSERT_TRUE(queued && queued->kind() == CommandKind::Shutdown);
  EXPECT_EQ(queued->get<Shutdown>()->deadline, far.deadline());
  EXPECT_EQ(p.gate->state(), StartState::Stopping);
}

TEST(Shutdown, ASecondRequestWhileTheFirstIsQueuedHearsZeroAtOnce) {
  Parts p;
  auto handle = p.handle();
  auto first = handle.shutdown();
  auto second = handle.shutdown();
  EXPECT_EQ(second.recv_until_deadline(), std::uint8_t{0});
  EXPECT_EQ(p.queue->commands.size(), 1U);
}

TEST(Shutdown, AClosedQueueAnswersTwoAfterJoiningTheWorkers) {
  Parts p;
  auto handle = p.handle();
  (void)p.queue->commands.close_and_drain();
  EXPECT_EQ(handle.shutdown().recv_until_deadline(), std::uint8_t{2});
}

TEST(Shutdown, APassedDeadlineTimesOutAtOnceUnlessTheStatusIsThere) {
  Parts p;
  auto handle = p.handle();
  auto request = handle.shutdown_with_deadline(corvane_base::Clock::now() - 1s);
  EXPECT_EQ(request.recv_until_deadline().error(), ShutdownWaitError::TimedOut);

  // Answered before the wait: the status is taken even though the deadline has passed.
  Parts q;
  auto answered = q.handle().shutdown_with_deadline(corvane_base::Clock::now() + 50ms);
  auto queued = q.queue->commands.pop_until(corvane_base::Clock::now());
  ASSERT_TRUE(queued);
  answer_status(*queued, 1);
  ASSERT_TRUE(eventually([&] { return corvane_base::Clock::now() > answered.deadline(); }));
  EXPECT_EQ(answered.recv_until_deadline(), std::uint8_t{1});
}

TEST(Shutdown, ADroppedStatusIsAClosedChannel) {
  Parts p;
  auto request = p.handle().shutdown();
  { [[maybe_unused]] auto dropped = p.queue->commands.pop_until(corvane_base::Clock::now()); }
  EXPECT_EQ(request.recv_until_deadline().error(), ShutdownWaitError::Closed);
}

// A worker thread over a real exit report, as spawn_suspended starts them.
Worker worker(std::shared_future<void> release, bool normal) {
  WorkerExit report(1);
  std::thread thread([release, normal, sender = std::move(report.sender)]() mutable {
    release.wait();
    (void)sender.try_send(normal);
  });
  return Worker{std::move(thread), std::move(report.receiver)};
}

TEST(WorkerRegistry, JoinsAreProvenOnlyForWorkersThatEndedNormallyInTime) {
  std::promise<void> go;
  auto released = go.get_future().share();
  WorkerRegistry registry;
  registry.set(WorkerRole::Shell, worker(released, true));
  registry.set(WorkerRole::Timer, worker(released, true));
  // Not ended before the deadline: not proven, and the slots stay.
  EXPECT_FALSE(registry.join_workers(corvane_base::Clock::now() + 5ms));
  EXPECT_TRUE(registry.occupied(WorkerRole::Shell));
  go.set_value();
  EXPECT_TRUE(registry.join_workers(corvane_base::deadline_after(kTestWait)));
  EXPECT_FALSE(registry.occupied(WorkerRole::Shell));
  EXPECT_FALSE(registry.occupied(WorkerRole::Timer));

  std::promise<void> now;
  now.set_value();
  registry.set(WorkerRole::StoreReader, worker(now.get_future().share(), false));
  EXPECT_FALSE(registry.join_workers(corvane_base::deadline_after(kTestWait)));
  EXPECT_FALSE(registry.occupied(WorkerRole::StoreReader));
}

TEST(Shutdown, AnUnprovenJoinTurnsTheStatusIntoTwo) {
  Parts p;
  std::promise<void> never;
  p.workers->set(WorkerRole::Timer, worker(never.get_future().share(), true));
  auto request = p.handle().shutdown_with_deadline(corvane_base::Clock::now() + 100ms);
  auto queued = p.queue->commands.pop_until(corvane_base::Clock::now());
  ASSERT_TRUE(queued);
  answer_status(*queued, 1);
  corvane_base::log::Capture capture;
  EXPECT_EQ(request.recv_until_deadline(), std::uint8_t{2});
  EXPECT_EQ(
      capture
          .events("shell, timer and storage-reader worker joins were not proven before the shared deadline")
          .size(),
      1U);
  never.set_value();
  EXPECT_TRUE(p.workers->join_workers(corvane_base::deadline_after(kTestWait)));
}

}  // namespace
}  // namespace corvane_app::actor
