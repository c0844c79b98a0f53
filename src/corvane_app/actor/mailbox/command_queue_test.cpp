#include "corvane_app/actor/mailbox/command_queue.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_app/actor/engine_event_test_support.hpp"

namespace corvane_app::actor::mailbox {
namespace {

using corvane_core::ports::engine_event::EngineEventRecord;
using namespace std::chrono_literals;

template <class T>
ReplySender<T> replier() {
  return std::make_unique<reply::Replier<T>>(std::move(reply::channel<T>().replier));
}

// Commands of each class, each telling itself apart by a number.
Command ordinary(std::uint64_t n) {
  return ShowTabSwitcher{n};
}  // no key
Command width(unsigned n) {
  return SetSidebarWidth{0, static_cast<double>(n)};
}  // coalescing
Command hidden(std::uint8_t n) {
  return SetSidebarHidden{n};
}  // coalescing
Command memory(std::uint8_t level) {
  return MemoryPressure{level};
}  // must-deliver
Command pump() {
  return Pump{};
}  // must-deliver
Command settled(unsigned n) {
  return StoreOperationSettled{std::to_string(n), 1};
}  // must-deliver, no key
Command progress(unsigned n) {  // must-deliver, keyed
  return ProfileDeletionProgress{ProfileId(static_cast<unsigned __int128>(n))};
}
Command query() {
  return WorkProfileBinding{replier<std::uint8_t>()};
}  // status query
Command shutdown() {
  return Shutdown{corvane_base::Clock::now() + 8s, replier<std::uint8_t>()};
}
Command event(std::uint8_t kind, unsigned subject) {
  return EngineEvent{test_engine_event(kind, subject)};
}

// "Kind" or "Kind:number", the number telling commands of one kind apart.
std::string label(const Command& command) {
  std::string text(name(command));
  if (const auto* c = command.get<ShowTabSwitcher>()) return text + ":" + std::to_string(c->switcher_token);
  if (const auto* c = command.get<SetSidebarWidth>())
    return text + ":" + std::to_string(static_cast<int>(c->width));
  if (const auto* c = command.get<SetSidebarHidden>()) return text + ":" + std::to_string(c->hidden);
  if (const auto* c = command.get<MemoryPressure>()) return text + ":" + std::to_string(c->level);
  if (const auto* c = command.get<StoreOperationSettled>()) return text + ":" + c->operation_id;
  if (const auto* c = command.get<ProfileDeletionProgress>()) {
    return text + ":" + std::to_string(static_cast<unsigned>(c->profile.value()));
  }
  if (const auto* c = command.get<EngineEvent>()) {
    namespace events = corvane_core::ports::engine_event;
    return text + ":" + std::to_string(static_cast<unsigned>(c->event->kind())) + "/" +
           std::to_string(static_cast<unsigned>(events::subject(*c->event)->value()));
  }
  return text;
}

std::vector<std::string> queued(const CommandQueue& queue) {
  std::vector<std::string> labels;
  queue.visit_queued([&](const Command& command) { labels.push_back(label(command)); });
  return labels;
}

std::vector<std::string> retained(const CommandQueue& queue) {
  std::vector<std::string> labels;
  queue.visit_retained([&](const Command& command) { labels.push_back(label(command)); });
  return labels;
}

PushOutcome push(CommandQueue& queue, Command command) {
  auto result = queue.try_push(std::move(command));
  return result ? PushOutcome::Accepted : result.error().outcome;
}

struct Step {
  std::function<Command()> make;
  PushOutcome outcome;
};

struct Case {
  std::string what;
  std::vector<Step> steps;
  std::vector<std::string> queued;
  std::vector<std::string> retained;
};

constexpr auto kAccepted = PushOutcome::Accepted;
constexpr auto kShuttingDown = PushOutcome::ShuttingDown;

TEST(CommandQueue, PushSequences) {
  const std::vector<Case> cases = {
      {"a newer width replaces the queued one and goes to the back",
       {{[] { return width(1); }, kAccepted},
        {[] { return hidden(1); }, kAccepted},
        {[] { return width(2); }, kAccepted}},
       {"SetSidebarHidden:1", "SetSidebarWidth:2"},
       {}},
      {"a command without a key between two widths keeps both",
       {{[] { return width(1); }, kAccepted},
        {[] { return NewTab{}; }, kAccepted},
        {[] { return width(2); }, kAccepted}},
       {"SetSidebarWidth:1", "NewTab", "SetSidebarWidth:2"},
       {}},
      {"commands without a key are all kept, in order",
       {{[] { return ordinary(1); }, kAccepted},
        {[] { return ordinary(1); }, kAccepted},
        {[] { return ordinary(2); }, kAccepted}},
       {"ShowTabSwitcher:1", "ShowTabSwitcher:1", "ShowTabSwitcher:2"},
       {}},
      {"a second pump is accepted but only one stays",
       {{pump, kAccepted}, {[] { return ordinary(1); }, kAccepted}, {pump, kAccepted}},
       {"Pump", "ShowTabSwitcher:1"},
       {}},
      {"memory pressure replaces the oldest queued one, across commands without a key",
       {{[] { return memory(1); }, kAccepted},
        {[] { return ordinary(1); }, kAccepted},
        {[] { return memory(2); }, kAccepted}},
       {"ShowTabSwitcher:1", "MemoryPressure:2"},
       {}},
      {"engine events coalesce by kind and tab",
       {{[] { return event(18, 1); }, kAccepted},
        {[] { return event(18, 2); }, kAccepted},
        {[] { return event(18, 1); }, kAccepted}},
       {"EngineEvent:18/2", "EngineEvent:18/1"},
       {}},
      {"engine events 19 and 20 share a key",
       {{[] { return event(19, 1); }, kAccepted}, {[] { return event(20, 1); }, kAccepted}},
       {"EngineEvent:20/1"},
       {}},
      {"engine events without a key stay",
       {{[] { return event(4, 1); }, kAccepted}, {[] { return event(4, 1); }, kAccepted}},
       {"EngineEvent:4/1", "EngineEvent:4/1"},
       {}},
      {"after a shutdown request everything is turned away, must-deliver commands retained",
       {{[] { return ordinary(1); }, kAccepted},
        {shutdown, kAccepted},
        {[] {
           return NavigateTab{ItemId(1), "example.com"};
         },
         kShuttingDown},
        {[] { return event(18, 1); }, kShuttingDown},
        {[] { return event(17, 1); }, kShuttingDown},
        {[] { return width(1); }, kShuttingDown},
        {shutdown, kShuttingDown}},
       {"ShowTabSwitcher:1", "Shutdown"},
       {"EngineEvent:18/1"}},
      {"a retained copy with an equal retention key replaces the newest equal one",
       {{shutdown, kAccepted},
        {[] { return event(18, 1); }, kShuttingDown},
        {[] { return event(19, 1); }, kShuttingDown},
        {[] { return event(18, 1); }, kShuttingDown},
        {[] { return event(20, 1); }, kShuttingDown},
        {[] { return event(4, 1); }, kShuttingDown},
        {[] { return event(4, 1); }, kShuttingDown},
        {[] { return progress(3); }, kShuttingDown},
        {[] { return progress(3); }, kShuttingDown},
        {[] { return settled(5); }, kShuttingDown}},
       {"Shutdown"},
       {"EngineEvent:18/1", "EngineEvent:20/1", "EngineEvent:4/1", "EngineEvent:4/1",
        "ProfileDeletionProgress:3", "StoreOperationSettled:5"}},
  };
  for (const auto& c : cases) {
    CommandQueue queue;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      EXPECT_EQ(push(queue, c.steps[i].make()), c.steps[i].outcome) << c.what << ", step " << i;
    }
    EXPECT_EQ(queued(queue), c.queued) << c.what;
    EXPECT_EQ(retained(queue), c.retained) << c.what;
  }
}

TEST(CommandQueue, OrdinaryLimit) {
  CommandQueue queue;
  for (std::uint64_t i = 0; i < kOrdinaryLimit - 1; ++i) ASSERT_EQ(push(queue, ordinary(i)), kAccepted);
  EXPECT_EQ(push(queue, ordinary(959)), kAccepted);
  EXPECT_EQ(queue.size(), 960U);

  // Full, nothing coalescible to evict: the command comes back unchanged.
  auto refused = queue.try_push(ordinary(960));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().outcome, PushOutcome::Full);
  EXPECT_EQ(to_string(refused.error()), "full");
  EXPECT_EQ(label(refused.error().command), "ShowTabSwitcher:960");
  EXPECT_EQ(push(queue, query()), PushOutcome::Full);
  EXPECT_EQ(queue.size(), 960U);

  // Must-deliver commands still have room.
  EXPECT_EQ(push(queue, settled(1)), kAccepted);
  EXPECT_EQ(queue.size(), 961U);
}

TEST(CommandQueue, AFullQueueEvictsTheOldestCoalescibleCommandThatNeedNotBeDelivered) {
  CommandQueue queue;
  ASSERT_EQ(push(queue, progress(1)), kAccepted);  // coalescible but must-deliver: never evicted for room
  ASSERT_EQ(push(queue, width(1)), kAccepted);
  ASSERT_EQ(push(queue, hidden(1)), kAccepted);
  for (std::uint64_t i = 3; i < kOrdinaryLimit; ++i) ASSERT_EQ(push(queue, ordinary(i)), kAccepted);
  ASSERT_EQ(queue.size(), 960U);

  EXPECT_EQ(push(queue, ordinary(1000)), kAccepted);
  auto labels = queued(queue);
  ASSERT_EQ(labels.size(), 960U);
  EXPECT_EQ(labels[0], "ProfileDeletionProgress:1");
  EXPECT_EQ(labels[1], "SetSidebarHidden:1");
  EXPECT_EQ(labels.back(), "ShowTabSwitcher:1000");

  // A status query is refused outright, whatever could be evicted.
  EXPECT_EQ(push(queue, query()), PushOutcome::Full);
  EXPECT_EQ(push(queue, ordinary(1001)), kAccepted);
  EXPECT_EQ(queued(queue)[1], "ShowTabSwitcher:3");
  EXPECT_EQ(push(queue, ordinary(1002)), PushOutcome::Full);
}

TEST(CommandQueue, MustDeliverAndShutdownLimits) {
  CommandQueue queue;
  ASSERT_EQ(push(queue, progress(1)), kAccepted);
  for (unsigned i = 1; i < kMustDeliverLimit - 1; ++i) ASSERT_EQ(push(queue, settled(i)), kAccepted);
  EXPECT_EQ(push(queue, settled(0)), kAccepted);
  ASSERT_EQ(queue.size(), kMustDeliverLimit);

  EXPECT_EQ(push(queue, settled(99999)), PushOutcome::Full);
  EXPECT_EQ(push(queue, ordinary(1)), PushOutcome::Full);

  // At the limit, a must-deliver command with a retention key replaces the oldest with an equal key.
  EXPECT_EQ(push(queue, progress(1)), kAccepted);
  auto labels = queued(queue);
  ASSERT_EQ(labels.size(), kMustDeliverLimit);
  EXPECT_EQ(labels.front(), "StoreOperationSettled:1");
  EXPECT_EQ(labels.back(), "ProfileDeletionProgress:1");
  EXPECT_EQ(push(queue, progress(2)), PushOutcome::Full);

  EXPECT_EQ(push(queue, shutdown()), kAccepted);
  EXPECT_EQ(queue.size(), kShutdownLimit);
  EXPECT_TRUE(queue.shutdown_requested());
  EXPECT_FALSE(queue.accepting());
}

TEST(CommandQueue, RetainedCopiesAreBounded) {
  CommandQueue queue;
  ASSERT_EQ(push(queue, shutdown()), kAccepted);
  for (unsigned i = 0; i < kRetainedLimit - 1; ++i) ASSERT_EQ(push(queue, event(4, i)), kShuttingDown);
  ASSERT_EQ(push(queue, event(19, 1)), kShuttingDown);
  EXPECT_EQ(queue.retained_size(), kRetainedLimit);
  // Past the bound a new copy is let go...
  ASSERT_EQ(push(queue, event(4, 99999)), kShuttingDown);
  EXPECT_EQ(queue.retained_size(), kRetainedLimit);
  EXPECT_EQ(retained(queue).back(), "EngineEvent:19/1");
  // ...unless it first lets go of an equal one.
  ASSERT_EQ(push(queue, event(20, 1)), kShuttingDown);
  const auto labels = retained(queue);
  ASSERT_EQ(labels.size(), kRetainedLimit);
  EXPECT_EQ(labels.back(), "EngineEvent:20/1");
  EXPECT_EQ(labels[labels.size() - 2], "EngineEvent:4/" + std::to_string(kRetainedLimit - 2));
}

TEST(CommandQueue, ShutdownRequestStillDeliversWhatWasQueuedInOrder) {
  CommandQueue queue;
  ASSERT_EQ(push(queue, ordinary(1)), kAccepted);
  ASSERT_EQ(push(queue, shutdown()), kAccepted);
  ASSERT_EQ(push(queue, ordinary(2)), kShuttingDown);
  const auto now = corvane_base::Clock::now();
  auto first = queue.pop_until(now);
  ASSERT_TRUE(first);
  EXPECT_EQ(label(*first), "ShowTabSwitcher:1");
  auto second = queue.pop_until(now);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->kind(), CommandKind::Shutdown);
  auto third = queue.pop_until(now);
  ASSERT_FALSE(third);
  EXPECT_EQ(third.error(), PopError::TimedOut);
}

TEST(CommandQueue, CloseAndDrain) {
  int timer_closes = 0;
  CommandQueue queue([&] { ++timer_closes; });
  ASSERT_EQ(push(queue, ordinary(1)), kAccepted);
  ASSERT_EQ(push(queue, width(2)), kAccepted);
  ASSERT_EQ(push(queue, shutdown()), kAccepted);
  auto record = std::make_shared<const EngineEventRecord>(EngineEventRecord{
      corvane_core::ports::engine_event::UrlCommitted{"https://example.org/", corvane_core::ids::ItemId(1)}});
  std::weak_ptr<const EngineEventRecord> watch = record;
  ASSERT_EQ(push(queue, EngineEvent{std::move(record)}), kShuttingDown);
  EXPECT_FALSE(watch.expired());  // the retained copy keeps the payload alive

  auto drained = queue.close_and_drain();
  EXPECT_TRUE(watch.expired());
  ASSERT_EQ(drained.size(), 3U);
  EXPECT_EQ(label(drained[0]), "ShowTabSwitcher:1");
  EXPECT_EQ(label(drained[1]), "SetSidebarWidth:2");
  EXPECT_EQ(drained[2].kind(), CommandKind::Shutdown);
  EXPECT_EQ(timer_closes, 1);
  EXPECT_EQ(queue.retained_size(), 0U);

  EXPECT_EQ(push(queue, ordinary(3)), PushOutcome::Closed);
  EXPECT_EQ(push(queue, settled(3)), PushOutcome::Closed);
  EXPECT_EQ(push(queue, shutdown()), PushOutcome::Closed);
  // Closed and empty: no wait, even with a far deadline.
  auto popped = queue.pop_until(corvane_base::Clock::now() + 1h);
  ASSERT_FALSE(popped);
  EXPECT_EQ(popped.error(), PopError::Closed);
  EXPECT_TRUE(queue.close_and_drain().empty());
  EXPECT_EQ(timer_closes, 1);
}

TEST(CommandQueue, ARefusedCommandIsHandedBackWithItsReplySender) {
  CommandQueue queue;
  static_cast<void>(queue.close_and_drain());
  using Answer = Shared<const SitePermissionsView>;
  auto [sender, receiver] = reply::channel<Answer>();
  auto refused = queue.try_push(
      SitePermissions{std::nullopt, std::make_unique<reply::Replier<Answer>>(std::move(sender))});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().outcome, PushOutcome::Closed);
  // The caller answers the handed-back command: here with the absent answer of a refused query.
  auto* command = refused.error().command.get<SitePermissions>();
  ASSERT_NE(command, nullptr);
  std::move(*command->reply).send(nullptr);
  auto answer = receiver.wait_until(corvane_base::Clock::now());
  ASSERT_TRUE(answer);
  ASSERT_TRUE(answer->has_value());
  EXPECT_EQ(**answer, nullptr);
}

TEST(CommandQueue, TheLastOwnerClosesTheQueueButLeavesItsCommands) {
  int timer_closes = 0;
  CommandQueue queue([&] { ++timer_closes; });
  EXPECT_TRUE(queue.add_owner());
  EXPECT_TRUE(queue.add_owner());
  ASSERT_EQ(push(queue, ordinary(1)), kAccepted);
  EXPECT_FALSE(queue.release_owner());
  EXPECT_TRUE(queue.accepting());
  EXPECT_TRUE(queue.release_owner());
  EXPECT_TRUE(queue.closed());
  EXPECT_EQ(timer_closes, 1);
  EXPECT_FALSE(queue.add_owner());
  EXPECT_EQ(push(queue, ordinary(2)), PushOutcome::Closed);

  auto left = queue.pop_until(corvane_base::Clock::now());
  ASSERT_TRUE(left);
  EXPECT_EQ(label(*left), "ShowTabSwitcher:1");
  auto none = queue.pop_until(corvane_base::Clock::now());
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), PopError::Closed);
}

TEST(CommandQueue, ADiscardedCommandIsDestroyedOutsideTheQueueLock) {
  // The reply sender of a coalesced command is released when the newer one replaces it; its waiter may post
  // again at once. Here the release itself pushes, which would deadlock under the queue's mutex.
  CommandQueue queue;
  struct PostOnRelease {
    CommandQueue* queue;
    ~PostOnRelease() {
      if (queue != nullptr) static_cast<void>(queue->try_push(ordinary(7)));
    }
  };
  auto poster = std::shared_ptr<const PostOnRelease>(new PostOnRelease{&queue});
  // A preview capture is coalescing with no fields; its image is the payload being released.
  auto image = std::shared_ptr<const Bytes>(poster, nullptr);
  ASSERT_EQ(push(queue, TabPreviewCaptured{1, std::move(image)}), kAccepted);
  poster.reset();
  ASSERT_EQ(push(queue, TabPreviewCaptured{2, nullptr}), kAccepted);
  EXPECT_EQ(queued(queue), (std::vector<std::string>{"TabPreviewCaptured", "ShowTabSwitcher:7"}));
}

TEST(CommandQueue, PostersAndOneConsumer) {
  constexpr unsigned kPosters = 4;
  constexpr std::uint64_t kPerPoster = 3000;
  constexpr unsigned kWidths = 3000;
  CommandQueue queue;

  std::vector<std::thread> posters;
  for (unsigned p = 0; p < kPosters; ++p) {
    posters.emplace_back([&queue, p] {
      for (std::uint64_t i = 0; i < kPerPoster; ++i) {
        Command command = ordinary(p * 1'000'000 + i);
        while (true) {
          auto result = queue.try_push(std::move(command));
          if (result) break;
          ASSERT_EQ(result.error().outcome, PushOutcome::Full);
          command = std::move(result.error().command);
          std::this_thread::yield();
        }
      }
    });
  }
  posters.emplace_back([&queue] {
    for (unsigned i = 1; i <= kWidths; ++i) {
      auto result = queue.try_push(width(i));
      if (!result) {
        ASSERT_EQ(result.error().outcome, PushOutcome::Full);
      }
      std::this_thread::yield();
    }
  });

  std::vector<std::uint64_t> next(kPosters, 0);
  unsigned last_width = 0;
  std::size_t received = 0;
  bool ordered = true;
  std::thread consumer([&] {
    while (true) {
      auto command = queue.pop_until(corvane_base::Clock::now() + 10s);
      if (!command) {
        ADD_FAILURE() << "the consumer waited in vain: " << to_string(command.error());
        return;
      }
      if (command->kind() == CommandKind::Shutdown) return;
      if (const auto* c = command->get<ShowTabSwitcher>()) {
        const auto poster = c->switcher_token / 1'000'000;
        ordered = ordered && c->switcher_token % 1'000'000 == next[poster];
        next[poster] = c->switcher_token % 1'000'000 + 1;
        ++received;
      } else if (const auto* w = command->get<SetSidebarWidth>()) {
        const auto value = static_cast<unsigned>(w->width);
        ordered = ordered && value > last_width;
        last_width = value;
      }
    }
  });

  for (auto& poster : posters) poster.join();
  // Nothing else is posted now, so the last width cannot be evicted before the consumer takes it.
  while (!queue.try_push(width(kWidths + 1))) std::this_thread::yield();
  while (!queue.try_push(shutdown())) std::this_thread::yield();
  consumer.join();

  EXPECT_TRUE(ordered);
  EXPECT_EQ(received, kPosters * kPerPoster);
  EXPECT_EQ(last_width, kWidths + 1);
  EXPECT_EQ(queue.size(), 0U);
}

}  // namespace
}  // namespace corvane_app::actor::mailbox
