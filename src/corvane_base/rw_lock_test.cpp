#include "corvane_base/rw_lock.hpp"

#include <chrono>
#include <latch>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_base/deadline.hpp"

namespace corvane_base {
namespace {

using namespace std::chrono_literals;

using RwLog = RwLock<std::vector<std::string>>;

TEST(RwLockTest, ReadersShareAndWritersExclude) {
  RwLog log;
  {
    auto reader = log.read();
    ASSERT_TRUE(reader);
    // A second reader on another thread gets in while this one holds; a writer does not.
    std::thread([&] {
      auto other = log.read();
      ASSERT_TRUE(other);
      EXPECT_TRUE((*other)->empty());
      EXPECT_EQ(log.try_write().error().kind(), LockError::WouldBlock);
    }).join();
  }
  {
    auto writer = log.write();
    ASSERT_TRUE(writer);
    (*writer)->push_back("written");
    std::thread([&] {
      EXPECT_EQ(log.try_read().error().kind(), LockError::WouldBlock);
      EXPECT_EQ(to_string(log.try_write().error()), "would block");
    }).join();
  }
  auto reader = log.try_read();
  ASSERT_TRUE(reader);
  EXPECT_EQ(**reader, std::vector<std::string>{"written"});
}

// A reader holds the lock and a writer queues behind it. From then on new readers are turned away (try_read
// fails) or wait (read), and the writer has its turn before them.
TEST(RwLockTest, WaitingWriterGoesBeforeNewReaders) {
  RwLog log;
  std::vector<std::string> late_reader_saw;
  // Declared before the first reader's guard so that an early test failure releases the guard first and the
  // threads can finish and be joined.
  std::jthread writer;
  std::jthread late_reader;
  std::optional<RwLog::ReadGuard> first_reader(log.read_ignoring_poison());
  ASSERT_TRUE(log.try_read());  // readers share while no writer waits

  writer = std::jthread([&] { log.write_ignoring_poison()->push_back("writer"); });
  // The writer has queued once try_read is refused; readers still hold the lock, so only its waiting can
  // refuse it. The deadline only guards against a hang.
  const Deadline give_up = deadline_after(10s);
  while (log.try_read() && Clock::now() < give_up) std::this_thread::yield();
  ASSERT_FALSE(log.try_read());

  late_reader = std::jthread([&] { late_reader_saw = *log.read_ignoring_poison(); });
  first_reader.reset();
  writer.join();
  late_reader.join();
  EXPECT_EQ(late_reader_saw, std::vector<std::string>{"writer"});
}

TEST(RwLockTest, FailingWriterPoisonsFailingReaderDoesNot) {
  RwLog log;
  EXPECT_THROW(
      {
        auto reader = log.read();
        throw std::runtime_error("reader failed");
      },
      std::runtime_error);
  EXPECT_FALSE(log.is_poisoned());

  EXPECT_THROW(
      {
        auto writer = log.write();
        (*writer)->push_back("half");
        throw std::runtime_error("writer failed");
      },
      std::runtime_error);
  EXPECT_TRUE(log.is_poisoned());
  auto read = log.read();
  ASSERT_FALSE(read);
  EXPECT_EQ(to_string(read.error()), "poisoned");
  EXPECT_EQ(*std::move(read).error().into_guard(), std::vector<std::string>{"half"});
  EXPECT_EQ(log.try_write().error().kind(), LockError::Poisoned);

  log.clear_poison();
  {
    auto writer = log.write();
    ASSERT_TRUE(writer);
    writer->poison();
  }
  EXPECT_FALSE(log.write());
}

// Writers keep two counters equal; readers must never see them differ, and every write lands. A lost
// wakeup shows as a hang, broken exclusion as a mismatch.
TEST(RwLockTest, ConcurrentReadersAndWritersKeepTheInvariant) {
  struct Pair {
    long a = 0;
    long b = 0;
  };
  RwLock<Pair> pair;
  constexpr int kWriters = 3;
  constexpr int kReaders = 3;
  constexpr int kRounds = 3000;
  std::latch start(kWriters + kReaders);
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([&] {
      start.arrive_and_wait();
      for (int i = 0; i < kRounds; ++i) {
        auto guard = pair.write_ignoring_poison();
        ++guard->a;
        ++guard->b;
      }
    });
  }
  for (int r = 0; r < kReaders; ++r) {
    threads.emplace_back([&] {
      start.arrive_and_wait();
      for (int i = 0; i < kRounds; ++i) {
        auto guard = pair.read_ignoring_poison();
        ASSERT_EQ(guard->a, guard->b);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  const auto total = pair.read_ignoring_poison();
  EXPECT_EQ(total->a, long{kWriters} * kRounds);
  EXPECT_EQ(total->b, long{kWriters} * kRounds);
}

}  // namespace
}  // namespace corvane_base
