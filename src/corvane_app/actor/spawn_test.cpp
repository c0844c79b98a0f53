// The actor started for real: spawn_suspended with the real store on a temporary folder, the three threads,
// the start gate, the shell thread's loop and its exit guards, the shutdown with its worker joins, and the
// roll-back of a start-up that fails at each step.

#include "corvane_app/actor/spawn.hpp"

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_app/actor/actor_test_support.hpp"
#include "corvane_app/actor/answer_refused.hpp"
#include "corvane_app/actor/shell_thread.hpp"

namespace corvane_app::actor {
namespace {

using api::ShellTerminalFailure;
using corvane_core::ports::store::ShutdownOutcome;

struct Spawned : TestStore {
  corvane_base::BoundedChannel<ShellTerminalFailure> failures{4};
  corvane_base::Result<Handle, SpawnFailure> spawned;

  explicit Spawned(const ThreadStarter& start = start_named_thread)
      : spawned(spawn_suspended(
            nullptr, store, nullptr, nullptr, nullptr, nullptr,
            [sender = failures.sender](ShellTerminalFailure failure) mutable {
              (void)sender.try_send(failure);
            },
            start)) {}

  Handle& handle() { return *spawned; }

  std::optional<ShellTerminalFailure> failure() {
    auto received = failures.receiver.recv_for(kTestWait);
    return received ? std::optional(*received) : std::nullopt;
  }
  bool no_failure() { return !failures.receiver.try_recv(); }
  bool store_shut_down() const {
    return store->shutdown_until(corvane_base::Clock::now()) == ShutdownOutcome::Proven;
  }
};

// Waits until the shell thread has taken a command: an unhandled query is released, closing its channel.
bool shell_takes_commands(const Handle& handle) {
  auto binding = handle.work_profile_binding().wait_for(kTestWait);
  return binding && !*binding;
}

TEST(Spawn, RunsOnceAdmittedAndShutsDownProven) {
  Spawned s;
  ASSERT_TRUE(s.spawned) << debug_string(s.spawned.error());
  EXPECT_TRUE(s.handle().admit_startup());
  EXPECT_FALSE(s.handle().admit_startup());
  ASSERT_TRUE(shell_takes_commands(s.handle()));

  auto registry = s.handle().worker_registry();
  EXPECT_EQ(s.handle().shutdown().recv_until_deadline(), std::uint8_t{1});
  // Every worker was joined, the store is shut down and no failure was reported.
  EXPECT_FALSE(registry->occupied(WorkerRole::Shell));
  EXPECT_FALSE(registry->occupied(WorkerRole::Timer));
  EXPECT_FALSE(registry->occupied(WorkerRole::StoreReader));
  EXPECT_TRUE(s.store_shut_down());
  EXPECT_TRUE(s.no_failure());
  // The actor accepts nothing afterwards.
  EXPECT_FALSE(s.handle().dispatch(NewTab{}));
  EXPECT_EQ(s.handle().shutdown().recv_until_deadline(), std::uint8_t{2});
}

TEST(Spawn, AShutdownBeforeAdmissionRefusesWhatCameBeforeAndStillShutsDown) {
  Spawned s;
  ASSERT_TRUE(s.spawned);
  auto binding = s.handle().work_profile_binding();
  auto tabs = s.handle().window_tabs(ProfileId::generate());
  auto request = s.handle().shutdown();
  EXPECT_EQ(request.recv_until_deadline(), std::uint8_t{1});
  EXPECT_EQ(binding.wait_for(kTestWait).value(), std::optional<std::uint8_t>(kRefusedBindingStatus));
  EXPECT_EQ(tabs.wait_for(kTestWait).value(), std::nullopt);
  EXPECT_FALSE(s.handle().admit_startup());
  EXPECT_TRUE(s.store_shut_down());
  EXPECT_TRUE(s.no_failure());
}

TEST(Spawn, AnAbandonedStartWithoutShutdownReportsTheUnexpectedExit) {
  Spawned s;
  ASSERT_TRUE(s.spawned);
  auto binding = s.handle().work_profile_binding();
  s.handle().mark_stopping();
  auto registry = s.handle().worker_registry();
  { [[maybe_unused]] auto last = std::move(s.handle()); }
  EXPECT_EQ(binding.wait_for(kTestWait).value(), std::optional<std::uint8_t>(kRefusedBindingStatus));
  // A new shell starts running, so dropping it unshut is the unexpected exit.
  EXPECT_EQ(s.failure(), ShellTerminalFailure::ActorExitedUnexpectedly);
  EXPECT_TRUE(registry->join_workers(corvane_base::deadline_after(kTestWait)));
  EXPECT_TRUE(s.store_shut_down());
}

TEST(Spawn, TheQueueClosingUnderARunningShellReportsTheUnexpectedExitOnce) {
  Spawned s;
  ASSERT_TRUE(s.spawned);
  ASSERT_TRUE(s.handle().admit_startup());
  ASSERT_TRUE(shell_takes_commands(s.handle()));
  auto registry = s.handle().worker_registry();
  { [[maybe_unused]] auto last = std::move(s.handle()); }
  EXPECT_EQ(s.failure(), ShellTerminalFailure::ActorExitedUnexpectedly);
  EXPECT_TRUE(registry->join_workers(corvane_base::deadline_after(kTestWait)));
  EXPECT_TRUE(s.store_shut_down());
  EXPECT_TRUE(s.no_failure());
}

TEST(Spawn, AFailedStepRollsBackWhatWasStarted) {
  const auto refused = std::make_error_code(std::errc::resource_unavailable_try_again);
  struct Case {
    std::string failing;
    std::vector<std::string> started;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"corvane-store-reader",
       {"corvane-store-reader"},
       "could not start shell storage reader: " + refused.message()},
      {"corvane-shell",
       {"corvane-store-reader", "corvane-shell"},
       "could not start shell actor: " + refused.message()},
      {"corvane-timer",
       {"corvane-store-reader", "corvane-shell", "corvane-timer"},
       "could not start shell timer: " + refused.message()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failing);
    std::vector<std::string> started;
    Spawned s(
        [&](std::string_view name, ThreadBody body) -> corvane_base::Result<std::thread, std::error_code> {
          started.emplace_back(name);
          if (name == c.failing) return std::unexpected(refused);
          return start_named_thread(name, std::move(body));
        });
    ASSERT_FALSE(s.spawned);
    EXPECT_EQ(started, c.started);
    EXPECT_EQ(to_string(s.spawned.error()), c.text);
    EXPECT_TRUE(s.spawned.error().worker_cleanup_proven);
    EXPECT_TRUE(s.no_failure());
  }
}

TEST(Spawn, AShellThreadGoneBeforeTheHandOverFailsIt) {
  Spawned s([](std::string_view name, ThreadBody body) -> corvane_base::Result<std::thread, std::error_code> {
    // The shell's body is let go unrun, which closes the hand-over channel.
    if (name == kShellThreadName) {
      { [[maybe_unused]] auto dropped = std::move(body); }
      return std::thread([] {});
    }
    return start_named_thread(name, std::move(body));
  });
  ASSERT_FALSE(s.spawned);
  EXPECT_EQ(s.spawned.error().error, SpawnError{SpawnError::HandOver{shell_gone_cause()}});
  EXPECT_EQ(debug_string(s.spawned.error()),
            "SpawnFailure { error: \"could not hand the shell to its actor: shell actor exited before "
            "accepting its "
            "unique owner\", worker_cleanup_proven: true }");
  EXPECT_EQ(shell_gone_cause().code, std::make_error_code(std::errc::broken_pipe));
}

}  // namespace
}  // namespace corvane_app::actor
