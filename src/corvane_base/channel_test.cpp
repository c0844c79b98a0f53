#include "corvane_base/channel.hpp"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <latch>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_base/error.hpp"

namespace corvane_base {
namespace {

using namespace std::chrono_literals;

// Generous bound for waits that must end early; reaching it means a lost wakeup, not slowness.
constexpr auto kChannelHangGuard = 10s;

static_assert(DisplayError<ChannelError>);
static_assert(DisplayError<RecvError>);
static_assert(DisplayError<SendError<int>>);

TEST(ChannelTest, ErrorTexts) {
  EXPECT_EQ(to_string(ChannelError::Full), "full");
  EXPECT_EQ(to_string(ChannelError::Closed), "closed");
  EXPECT_EQ(to_string(RecvError::Empty), "empty");
  EXPECT_EQ(to_string(RecvError::TimedOut), "timed out");
  EXPECT_EQ(to_string(RecvError::Closed), "closed");
}

// The refused value comes back whole, move-only payloads included.
TEST(ChannelTest, TrySendHandsTheValueBackWhenFullOrClosed) {
  BoundedChannel<std::unique_ptr<int>> channel(2);
  ASSERT_TRUE(channel.sender.try_send(std::make_unique<int>(1)));
  ASSERT_TRUE(channel.sender.try_send(std::make_unique<int>(2)));
  EXPECT_EQ(channel.sender.len(), 2u);

  auto full = channel.sender.try_send(std::make_unique<int>(3));
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error().kind, ChannelError::Full);
  ASSERT_NE(full.error().value, nullptr);
  EXPECT_EQ(*full.error().value, 3);

  // Taking one item makes room for exactly one more.
  auto first = channel.receiver.try_recv();
  ASSERT_TRUE(first);
  EXPECT_EQ(**first, 1);
  EXPECT_TRUE(channel.sender.try_send(std::move(full.error().value)));
  EXPECT_FALSE(channel.sender.try_send(std::make_unique<int>(4)));

  channel.receiver.close();
  EXPECT_TRUE(channel.sender.is_closed());
  auto closed = channel.sender.try_send(std::make_unique<int>(5));
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error().kind, ChannelError::Closed);
  EXPECT_EQ(*closed.error().value, 5);

  // close() keeps what was queued: the receiver drains it, then sees the channel closed.
  EXPECT_EQ(*channel.receiver.try_recv().value(), 2);
  EXPECT_EQ(*channel.receiver.try_recv().value(), 3);
  EXPECT_EQ(channel.receiver.try_recv().error(), RecvError::Closed);
}

TEST(ChannelTest, QueuedItemsAreDeliveredAfterTheSendersAreGone) {
  BoundedChannel<int> channel(4);
  {
    Sender<int> other = channel.sender;
    ASSERT_TRUE(other.try_send(1));
    ASSERT_TRUE(channel.sender.try_send(2));
    Sender<int> dropped = std::move(channel.sender);
  }
  EXPECT_EQ(channel.receiver.try_recv(), 1);
  EXPECT_EQ(channel.receiver.recv_for(kChannelHangGuard), 2);
  EXPECT_EQ(channel.receiver.try_recv().error(), RecvError::Closed);
  EXPECT_EQ(channel.receiver.recv_for(kChannelHangGuard).error(), RecvError::Closed);
}

TEST(ChannelTest, DroppingTheReceiverClosesForSendersAndDropsQueuedItems) {
  auto item = std::make_shared<int>(7);
  std::optional<BoundedChannel<std::shared_ptr<int>>> channel(std::in_place, 4);
  Sender<std::shared_ptr<int>> sender = channel->sender;
  ASSERT_TRUE(sender.try_send(item));
  EXPECT_EQ(item.use_count(), 2);
  EXPECT_FALSE(sender.is_closed());

  channel.reset();
  EXPECT_EQ(item.use_count(), 1);
  EXPECT_TRUE(sender.is_closed());
  auto refused = sender.try_send(item);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, ChannelError::Closed);
}

TEST(ChannelTest, WaitsEndWithEmptyOrTimedOutWhileSendersRemain) {
  BoundedChannel<int> channel(1);
  EXPECT_EQ(channel.receiver.try_recv().error(), RecvError::Empty);
  EXPECT_EQ(channel.receiver.recv_until(Clock::now() - 1s).error(), RecvError::TimedOut);
  EXPECT_EQ(channel.receiver.recv_for(0s).error(), RecvError::TimedOut);
  // A passed deadline still takes what is already queued.
  ASSERT_TRUE(channel.sender.try_send(9));
  EXPECT_EQ(channel.receiver.recv_until(Clock::now() - 1s), 9);
}

// The receiver waits; the last sender leaves on another thread without sending. The wait must end with
// Closed right away rather than at the deadline.
TEST(ChannelTest, LastSenderLeavingWakesAWaitingReceiver) {
  BoundedChannel<int> channel(1);
  std::latch receiver_started(1);
  std::thread sender_thread([&, sender = std::move(channel.sender)]() mutable {
    receiver_started.wait();
    Sender<int> gone = std::move(sender);
  });
  receiver_started.count_down();
  const Deadline deadline = deadline_after(kChannelHangGuard);
  EXPECT_EQ(channel.receiver.recv_until(deadline).error(), RecvError::Closed);
  EXPECT_LT(Clock::now(), deadline);
  sender_thread.join();
}

// Several producers against one consumer through a small queue: every item arrives once, each producer's
// items in the order it sent them.
TEST(ChannelTest, ManyProducersOneConsumer) {
  constexpr int kProducers = 4;
  constexpr int kItemsEach = 2000;
  struct Item {
    int producer;
    int sequence;
  };
  BoundedChannel<Item> channel(8);
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([p, sender = channel.sender]() mutable {
      for (int i = 0; i < kItemsEach; ++i) {
        Item item{p, i};
        while (true) {
          auto sent = sender.try_send(item);
          if (sent) break;
          ASSERT_EQ(sent.error().kind, ChannelError::Full);
          std::this_thread::yield();
        }
      }
    });
  }
  { Sender<Item> last = std::move(channel.sender); }

  std::vector<int> next(kProducers, 0);
  int received = 0;
  while (true) {
    auto item = channel.receiver.recv_for(kChannelHangGuard);
    if (!item) {
      EXPECT_EQ(item.error(), RecvError::Closed);
      break;
    }
    auto& expected_sequence = next[static_cast<std::size_t>(item->producer)];
    EXPECT_EQ(item->sequence, expected_sequence);
    expected_sequence = item->sequence + 1;
    ++received;
  }
  for (auto& producer : producers) producer.join();
  EXPECT_EQ(received, kProducers * kItemsEach);
}

}  // namespace
}  // namespace corvane_base
