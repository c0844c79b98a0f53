#include "corvane_notes/news.hpp"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_base/channel.hpp"
#include "corvane_core/ids.hpp"

namespace corvane_notes::news {
namespace {

using corvane_core::ids::ProfileId;
using watcher::Followup;
using watcher::WatchEvent;
using watcher::WatchReport;

const ProfileId kProfile = ProfileId::parse("01J0000000000000000000000A").value();
const ProfileId kOtherProfile = ProfileId::parse("01J0000000000000000000000B").value();

std::filesystem::path news_test_path(std::size_t number) {
  return "/home/me/notes/" + std::to_string(number) + ".md";
}

// The library's news with the notes thread's real queue behind the offer. The test plays both sides: the
// watcher's reports and what the notes thread does with the Changed messages.
class NewsHarness {
 public:
  explicit NewsHarness(std::size_t capacity) : channel_(capacity) {}

  Followup report_paths(std::size_t count) {
    WatchEvent event;
    for (std::size_t i = 0; i < count; ++i)
      event.paths.push_back(made_.emplace_back(news_test_path(made_.size())));
    return record(event);
  }
  Followup report_rescan_mark() { return record(WatchEvent{{news_test_path(9999)}, true}); }
  Followup report_error() { return record(std::unexpected(std::make_error_code(std::errc::io_error))); }
  Followup retry() { return record(WatchEvent{}); }

  // The notes thread takes one message; it must be this library's Changed.
  void take_wake_up() {
    auto message = channel_.receiver.try_recv();
    ASSERT_TRUE(message);
    ASSERT_EQ(*message, kProfile);
    ++taken_;
    news_.wake_up_taken();
  }
  void fill_queue() {
    while (channel_.sender.try_send(kOtherProfile)) ++fillers_;
  }
  void make_room() {
    ASSERT_GT(fillers_, 0u);
    auto message = channel_.receiver.try_recv();
    ASSERT_TRUE(message);
    ASSERT_EQ(*message, kOtherProfile);
    --fillers_;
  }
  void close_queue() { channel_.receiver.close(); }

  // What must hold after every step.
  void check_invariants() const {
    const PendingChanges pending = news_.peek();
    EXPECT_LE(pending.paths.size(), kMaxPendingPaths);
    if (pending.rescan) {
      EXPECT_TRUE(pending.paths.empty());
    }
    const std::size_t queued = sent_ - taken_;
    EXPECT_LE(queued, 1u) << "more than one wake-up outstanding";
    EXPECT_EQ(news_.wake_up_outstanding(), queued == 1);
  }

  std::size_t wake_ups_sent() const { return sent_; }
  const std::vector<std::filesystem::path>& made() const { return made_; }
  LibraryNews& news() { return news_; }

 private:
  Followup record(const WatchReport& report) {
    return news_.record(report, kProfile, [this](ProfileId profile) {
      const bool sent = channel_.sender.try_send(profile).has_value();
      if (sent) ++sent_;
      return sent;
    });
  }

  corvane_base::BoundedChannel<ProfileId> channel_;
  LibraryNews news_;
  std::vector<std::filesystem::path> made_;
  std::size_t sent_ = 0;
  std::size_t taken_ = 0;
  std::size_t fillers_ = 0;
};

enum class NewsStep { Paths, RescanMark, Error, Retry, TakeWakeUp, FillQueue, MakeRoom, CloseQueue };

struct NewsAction {
  NewsStep step;
  std::size_t repeat = 1;
  std::size_t paths = 1;  // per report, for NewsStep::Paths
};

struct NewsCase {
  std::string_view name;
  std::size_t capacity;
  std::vector<NewsAction> actions;
  bool rescan;             // the news at the end
  std::size_t paths;       // the first this many reported paths, in order
  std::size_t wake_ups;    // Changed messages that reached the queue
  Followup last_followup;  // the answer to the last report
};

TEST(NewsTest, ReportsBetweenTwoDrains) {
  using enum NewsStep;
  const std::vector<NewsCase> cases = {
      {"300 single-path reports turn into a rescan at the 257th",
       64,
       {{Paths, 300}},
       true,
       0,
       1,
       Followup::Idle},
      {"256 single-path reports are all kept", 64, {{Paths, 256}}, false, 256, 1, Followup::Idle},
      {"10 paths onto 250 make 260: rescan",
       64,
       {{Paths, 1, 250}, {Paths, 1, 10}},
       true,
       0,
       1,
       Followup::Idle},
      {"6 paths onto 250 make exactly 256",
       64,
       {{Paths, 1, 250}, {Paths, 1, 6}},
       false,
       256,
       1,
       Followup::Idle},
      {"an error, then ordinary reports: one rescan",
       64,
       {{Paths, 1, 5}, {Error}, {Paths, 3, 2}},
       true,
       0,
       1,
       Followup::Idle},
      {"the rescan mark drops its own paths and later ones",
       64,
       {{Paths, 2}, {RescanMark}, {Paths, 4}},
       true,
       0,
       1,
       Followup::Idle},
      {"a burst sends one wake-up; once taken, the next report sends another",
       64,
       {{Paths, 20}, {TakeWakeUp}, {Paths, 5}},
       false,
       25,
       2,
       Followup::Idle},
      {"a full queue: the next report after room was made sends the wake-up",
       1,
       {{FillQueue}, {Paths, 3}, {MakeRoom}, {Paths, 1}},
       false,
       4,
       1,
       Followup::Idle},
      {"a full queue: the retry after room was made sends the wake-up",
       1,
       {{FillQueue}, {Paths, 2}, {MakeRoom}, {Retry}},
       false,
       2,
       1,
       Followup::Idle},
      {"a full queue: retries keep asking while it stays full",
       1,
       {{FillQueue}, {Paths, 1}, {Retry, 3}},
       false,
       1,
       0,
       Followup::Retry},
      {"a closed queue: the news stays and a retry is asked for",
       4,
       {{CloseQueue}, {Paths, 2}},
       false,
       2,
       0,
       Followup::Retry},
      {"a retry with nothing pending sends nothing", 64, {{Retry}}, false, 0, 0, Followup::Idle},
      {"a retry while a wake-up is outstanding sends nothing more",
       64,
       {{Paths, 1}, {Retry}},
       false,
       1,
       1,
       Followup::Idle},
  };
  for (const NewsCase& test : cases) {
    SCOPED_TRACE(test.name);
    NewsHarness harness(test.capacity);
    Followup last = Followup::Idle;
    for (const NewsAction& action : test.actions) {
      for (std::size_t i = 0; i < action.repeat; ++i) {
        switch (action.step) {
          case Paths:
            last = harness.report_paths(action.paths);
            break;
          case RescanMark:
            last = harness.report_rescan_mark();
            break;
          case Error:
            last = harness.report_error();
            break;
          case Retry:
            last = harness.retry();
            break;
          case TakeWakeUp:
            harness.take_wake_up();
            break;
          case FillQueue:
            harness.fill_queue();
            break;
          case MakeRoom:
            harness.make_room();
            break;
          case CloseQueue:
            harness.close_queue();
            break;
        }
        harness.check_invariants();
      }
    }
    EXPECT_EQ(last, test.last_followup);
    EXPECT_EQ(harness.wake_ups_sent(), test.wake_ups);

    const PendingChanges taken = harness.news().take();
    EXPECT_EQ(taken.rescan, test.rescan);
    ASSERT_EQ(taken.paths.size(), test.paths);
    EXPECT_TRUE(std::equal(taken.paths.begin(), taken.paths.end(), harness.made().begin()));
    EXPECT_EQ(harness.news().peek(), PendingChanges{});
  }
}

// The 257th path is the one that turns the list into a rescan; until then every path is kept in order.
TEST(NewsTest, TheLimitIsReachedExactlyAt256) {
  NewsHarness harness(64);
  for (std::size_t i = 0; i < kMaxPendingPaths; ++i) static_cast<void>(harness.report_paths(1));
  PendingChanges pending = harness.news().peek();
  EXPECT_FALSE(pending.rescan);
  EXPECT_EQ(pending.paths, harness.made());

  static_cast<void>(harness.report_paths(1));
  pending = harness.news().peek();
  EXPECT_TRUE(pending.rescan);
  EXPECT_TRUE(pending.paths.empty());

  // The drain leaves the news fresh: paths are trusted again.
  EXPECT_TRUE(harness.news().take().rescan);
  static_cast<void>(harness.report_paths(2));
  pending = harness.news().peek();
  EXPECT_FALSE(pending.rescan);
  EXPECT_EQ(pending.paths.size(), 2u);
}

// The watcher's thread reports while the notes thread takes wake-ups and drains, as in the service. Never two
// wake-ups queued at once, and nothing is lost: once the reports end and the last wake-up is taken, every
// path was drained, unless a rescan was drained after it.
TEST(NewsTest, ReportsRaceWithTheNotesThread) {
  corvane_base::BoundedChannel<ProfileId> channel(64);
  auto news = std::make_shared<LibraryNews>();
  const watcher::WatchCallback callback = watch_callback(
      [sender = channel.sender](ProfileId profile) mutable { return sender.try_send(profile).has_value(); },
      kProfile, news);

  constexpr std::size_t kReports = 3000;
  std::atomic<bool> reports_done = false;
  std::thread watcher_thread([&] {
    for (std::size_t i = 0; i < kReports; ++i) {
      WatchEvent event{{news_test_path(i)}, false};
      EXPECT_EQ(callback(event), Followup::Idle);  // the queue never fills: one wake-up at most
    }
    reports_done = true;
  });

  std::vector<std::filesystem::path> drained;
  bool rescanned = false;
  for (;;) {
    const bool done = reports_done.load();
    auto message = channel.receiver.recv_for(std::chrono::milliseconds(20));
    if (message) {
      EXPECT_EQ(channel.receiver.len(), 0u) << "a second wake-up was queued";
      news->wake_up_taken();
      PendingChanges taken = news->take();
      rescanned = rescanned || taken.rescan;
      drained.insert(drained.end(), taken.paths.begin(), taken.paths.end());
    } else if (done && !news->wake_up_outstanding()) {
      break;
    }
  }
  watcher_thread.join();

  EXPECT_EQ(news->peek(), PendingChanges{});
  if (!rescanned) {
    ASSERT_EQ(drained.size(), kReports);
    for (std::size_t i = 0; i < kReports; ++i) EXPECT_EQ(drained[i], news_test_path(i));
  }
}

}  // namespace
}  // namespace corvane_notes::news
