#include "corvane_notes/watcher.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "corvane_base/channel.hpp"
#include "corvane_base/temp_dir.hpp"
#include "corvane_core/ids.hpp"
#include "corvane_notes/news.hpp"

namespace corvane_notes::watcher {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Generous bound for waits that must end early; reaching it means a lost event, not slowness.
constexpr auto kWatchHangGuard = 10s;

// A fresh directory under the system's temporary folder, removed at the end. The watched folder is "watched"
// in it; "outside" is a sibling for moves in and out.
class WatchTempDir {
 public:
  WatchTempDir() : dir_("corvane-watcher-test") {
    fs::create_directory(watched());
    fs::create_directory(outside());
  }

  fs::path watched() const { return dir_ / "watched"; }
  fs::path outside() const { return dir_ / "outside"; }

  // Runs a shell command inside the watched folder.
  void run(std::string_view command) const {
    const std::string line = "cd '" + watched().string() + "' && " + std::string(command);
    ASSERT_EQ(std::system(line.c_str()), 0) << line;
  }

 private:
  corvane_base::TempDir dir_;
};

// Gathers what the watcher reports and lets the test wait for it with a deadline. Must outlive the watcher.
class WatchRecorder {
 public:
  WatchCallback callback() {
    return [this](const WatchReport& report) { return on_report(report); };
  }

  // What the callback answers, and what it does first (on the watcher's thread).
  void set_behaviour(std::function<Followup(const WatchReport&)> behaviour) {
    std::lock_guard lock(mutex_);
    behaviour_ = std::move(behaviour);
  }

  // Waits until every one of `paths` has been reported.
  bool wait_for_paths(const std::vector<fs::path>& paths) {
    return wait([&] {
      return std::all_of(paths.begin(), paths.end(), [&](const fs::path& path) { return seen_locked(path); });
    });
  }
  bool wait_for_rescan() {
    return wait([&] { return rescans_ > 0; });
  }
  bool wait_for_retries(int count) {
    return wait([&] { return retries_ >= count; });
  }

  bool seen(const fs::path& path) {
    std::lock_guard lock(mutex_);
    return seen_locked(path);
  }
  std::vector<fs::path> paths() {
    std::lock_guard lock(mutex_);
    return paths_;
  }
  int rescans() {
    std::lock_guard lock(mutex_);
    return rescans_;
  }
  int errors() {
    std::lock_guard lock(mutex_);
    return errors_;
  }

 private:
  Followup on_report(const WatchReport& report) {
    std::function<Followup(const WatchReport&)> behaviour;
    {
      std::lock_guard lock(mutex_);
      if (!report) {
        ++errors_;
      } else {
        if (report->paths.empty() && !report->rescan) ++retries_;
        if (report->rescan) ++rescans_;
        // Each batch names a path once.
        std::vector<fs::path> batch = report->paths;
        std::sort(batch.begin(), batch.end());
        EXPECT_EQ(std::adjacent_find(batch.begin(), batch.end()), batch.end());
        paths_.insert(paths_.end(), report->paths.begin(), report->paths.end());
      }
      behaviour = behaviour_;
    }
    changed_.notify_all();
    return behaviour ? behaviour(report) : Followup::Idle;
  }

  bool seen_locked(const fs::path& path) const {
    return std::find(paths_.begin(), paths_.end(), path) != paths_.end();
  }

  template <class Predicate>
  bool wait(Predicate predicate) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kWatchHangGuard, predicate);
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<fs::path> paths_;
  int rescans_ = 0;
  int retries_ = 0;
  int errors_ = 0;
  std::function<Followup(const WatchReport&)> behaviour_;
};

Watcher start_watching(const WatchTempDir& dir, WatchRecorder& recorder) {
  auto watcher = Watcher::start(dir.watched(), recorder.callback());
  if (!watcher) {
    ADD_FAILURE() << to_string(watcher.error()) << ": " << watcher.error().system_error().message();
    std::abort();
  }
  return std::move(*watcher);
}

// One shell command while the watcher runs, the paths (relative to the watched folder) it must report, and
// paths that must not have been reported by the time those were.
struct WatchPhase {
  std::string_view command;
  std::vector<std::string_view> reported;
  std::vector<std::string_view> not_reported = {};
};

struct WatchCase {
  std::string_view name;
  std::string_view setup;  // before the watcher starts
  std::vector<WatchPhase> phases;
};

TEST(WatcherTest, ReportsChangesBelowTheFolder) {
  const std::vector<WatchCase> cases = {
      {"a file written", "", {{"echo note > a.md", {"a.md"}}}},
      {"a file renamed", "echo note > old.md", {{"mv old.md new.md", {"old.md", "new.md"}}}},
      {"a file in a folder present at the start",
       "mkdir -p sub/deep",
       {{"echo x > sub/deep/b.md", {"sub/deep/b.md"}}}},
      {"folders made, filled at once, and written again",
       "",
       {{"mkdir -p x/y/z && echo x > x/y/z/c.md", {"x", "x/y", "x/y/z", "x/y/z/c.md"}},
        {"echo x > x/y/z/d.md", {"x/y/z/d.md"}}}},
      {"a folder moved in: its content is reported and watched",
       "mkdir -p ../outside/m/n && echo x > ../outside/m/n/o.md",
       {{"mv ../outside/m m", {"m", "m/n", "m/n/o.md"}}, {"echo x > m/n/p.md", {"m/n/p.md"}}}},
      {"a folder moved out is no longer watched",
       "mkdir -p gone/deep",
       {{"mv gone ../outside/gone", {"gone"}},
        {"echo x > ../outside/gone/deep/q.md && echo x > sentinel.md", {"sentinel.md"}, {"gone/deep/q.md"}}}},
      {"a folder moved within the tree is watched under its new name",
       "mkdir -p a/b",
       {{"mv a c", {"a", "c", "c/b"}}, {"echo x > c/b/r.md", {"c/b/r.md"}, {"a/b/r.md"}}}},
      {"a folder removed with rm -r, then made again",
       "mkdir -p d/e && echo x > d/e/f.md",
       {{"rm -r d", {"d", "d/e", "d/e/f.md"}}, {"mkdir d && echo x > d/g.md", {"d", "d/g.md"}}}},
  };
  for (const WatchCase& test : cases) {
    SCOPED_TRACE(test.name);
    WatchTempDir dir;
    if (!test.setup.empty()) dir.run(test.setup);
    WatchRecorder recorder;
    Watcher watcher = start_watching(dir, recorder);
    for (const WatchPhase& phase : test.phases) {
      SCOPED_TRACE(phase.command);
      dir.run(phase.command);
      std::vector<fs::path> expected;
      for (std::string_view path : phase.reported) expected.push_back(dir.watched() / path);
      ASSERT_TRUE(recorder.wait_for_paths(expected));
      // Events arrive in order, so anything that came before the expected paths has been reported by now.
      for (std::string_view path : phase.not_reported) EXPECT_FALSE(recorder.seen(dir.watched() / path));
      for (const fs::path& path : recorder.paths()) {
        EXPECT_TRUE(path.string().starts_with(dir.watched().string() + "/")) << path;
      }
    }
    EXPECT_EQ(recorder.rescans(), 0);
    EXPECT_EQ(recorder.errors(), 0);
  }
}

TEST(WatcherTest, StartFailsWhenTheFolderCannotBeWatched) {
  struct StartCase {
    std::string_view name;
    std::string_view setup;  // inside the watched folder
    std::string_view folder;
    std::errc error;
  };
  const std::vector<StartCase> cases = {
      {"a missing folder", "", "missing", std::errc::no_such_file_or_directory},
      {"a regular file", "echo x > file", "file", std::errc::not_a_directory},
      {"a symbolic link to a folder", "mkdir real && ln -s real link", "link", std::errc::not_a_directory},
  };
  for (const StartCase& test : cases) {
    SCOPED_TRACE(test.name);
    WatchTempDir dir;
    if (!test.setup.empty()) dir.run(test.setup);
    auto watcher =
        Watcher::start(dir.watched() / test.folder, [](const WatchReport&) { return Followup::Idle; });
    ASSERT_FALSE(watcher);
    EXPECT_TRUE(std::holds_alternative<FolderNotWatched>(watcher.error().reason));
    EXPECT_EQ(to_string(watcher.error()), "folder not watched");
    EXPECT_TRUE(watcher.error().system_error() == test.error) << watcher.error().system_error().message();
  }
  EXPECT_EQ(to_string(WatchError{WatcherUnavailable{std::make_error_code(std::errc::too_many_files_open)}}),
            "watcher unavailable");
}

TEST(WatcherTest, TheFolderItselfGoneAsksForARescan) {
  struct GoneCase {
    std::string_view name;
    std::string_view command;
  };
  const std::vector<GoneCase> cases = {
      {"removed", "echo x > a.md && cd .. && rm -r watched"},
      {"moved away, then written in its new place", "cd .. && mv watched moved && echo x > moved/later.md"},
  };
  for (const GoneCase& test : cases) {
    SCOPED_TRACE(test.name);
    WatchTempDir dir;
    WatchRecorder recorder;
    Watcher watcher = start_watching(dir, recorder);
    dir.run(test.command);
    ASSERT_TRUE(recorder.wait_for_rescan());
    EXPECT_TRUE(recorder.seen(dir.watched()));
  }
}

// While the callback holds the thread, the kernel's queue overflows. The next batch asks for a rescan, and
// a folder made among the lost events is watched afterwards.
TEST(WatcherTest, LostEventsAskForARescanAndTheWatchesCatchUp) {
  WatchTempDir dir;
  WatchRecorder recorder;
  std::mutex gate_mutex;
  std::condition_variable gate_changed;
  bool held = false;
  bool open = false;
  recorder.set_behaviour([&](const WatchReport&) {
    std::unique_lock lock(gate_mutex);
    held = true;
    gate_changed.notify_all();
    gate_changed.wait_for(lock, kWatchHangGuard, [&] { return open; });
    return Followup::Idle;
  });
  Watcher watcher = start_watching(dir, recorder);

  dir.run("echo x > first.md");
  {
    std::unique_lock lock(gate_mutex);
    ASSERT_TRUE(gate_changed.wait_for(lock, kWatchHangGuard, [&] { return held; }));
  }
  int queue_limit = 16384;
  std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> queue_limit;
  // Each file gives two events (created, closed after writing): more than the queue holds.
  dir.run("for i in $(seq 1 " + std::to_string(queue_limit / 2 + 100) + "); do : > f$i; done && mkdir late");
  recorder.set_behaviour(nullptr);
  {
    std::lock_guard lock(gate_mutex);
    open = true;
  }
  gate_changed.notify_all();

  ASSERT_TRUE(recorder.wait_for_rescan());
  dir.run("echo x > late/caught.md");
  EXPECT_TRUE(recorder.wait_for_paths({dir.watched() / "late" / "caught.md"}));
}

TEST(WatcherTest, ARetryIsACallWithAnEmptyEvent) {
  WatchTempDir dir;
  WatchRecorder recorder;
  int retries = 0;  // on the watcher's thread only
  recorder.set_behaviour([&](const WatchReport& report) {
    // A batch asks for retries; the third retry in a row ends them.
    if (!report->paths.empty()) return Followup::Retry;
    EXPECT_FALSE(report->rescan);
    return ++retries < 3 ? Followup::Retry : Followup::Idle;
  });
  Watcher watcher = start_watching(dir, recorder);
  dir.run("echo x > a.md");
  ASSERT_TRUE(recorder.wait_for_retries(3));
  EXPECT_EQ(recorder.rescans(), 0);
}

// Destroying the watcher while its callback runs waits for the callback; nothing runs after it returns.
TEST(WatcherTest, DestroyingWaitsForTheRunningCallback) {
  WatchTempDir dir;
  WatchRecorder recorder;
  std::atomic<bool> inside = false;
  std::atomic<bool> destroyed = false;
  std::atomic<bool> called_after = false;
  recorder.set_behaviour([&](const WatchReport&) {
    if (destroyed) called_after = true;
    inside = true;
    std::this_thread::sleep_for(50ms);  // keeps the thread busy while the owner destroys the watcher
    inside = false;
    return Followup::Retry;  // the watcher would call again and again
  });
  std::optional<Watcher> watcher = start_watching(dir, recorder);
  dir.run("echo x > a.md");
  ASSERT_TRUE(recorder.wait_for_paths({dir.watched() / "a.md"}));
  watcher.reset();
  destroyed = true;
  EXPECT_FALSE(inside);
  EXPECT_FALSE(called_after);
}

// The watcher feeding a library's news, with the notes thread's queue full when the change comes: once the
// queue has room the wake-up arrives without any further file event.
TEST(WatcherTest, AFullQueueDelaysTheWakeUpButDoesNotLoseIt) {
  using corvane_core::ids::ProfileId;
  const ProfileId profile = ProfileId::parse("01J0000000000000000000000A").value();
  const ProfileId other = ProfileId::parse("01J0000000000000000000000B").value();
  corvane_base::BoundedChannel<ProfileId> channel(1);
  ASSERT_TRUE(channel.sender.try_send(other));

  // Counts the offers, so that the test can wait for the refused one and the retry after it.
  struct OfferCount {
    std::mutex mutex;
    std::condition_variable changed;
    int offers = 0;
  };
  auto count = std::make_shared<OfferCount>();
  news::OfferChanged offer = [sender = channel.sender, count](ProfileId id) mutable {
    {
      std::lock_guard lock(count->mutex);
      ++count->offers;
    }
    count->changed.notify_all();
    return sender.try_send(id).has_value();
  };

  WatchTempDir dir;
  auto news = std::make_shared<news::LibraryNews>();
  auto watcher = Watcher::start(dir.watched(), news::watch_callback(std::move(offer), profile, news));
  ASSERT_TRUE(watcher);

  dir.run("echo x > a.md");
  {
    // The offer was refused, then retried on the watcher's timer without another file event.
    std::unique_lock lock(count->mutex);
    ASSERT_TRUE(count->changed.wait_for(lock, kWatchHangGuard, [&] { return count->offers >= 2; }));
  }
  auto filler = channel.receiver.try_recv();
  ASSERT_TRUE(filler);
  EXPECT_EQ(*filler, other);
  auto wake_up = channel.receiver.recv_for(kWatchHangGuard);
  ASSERT_TRUE(wake_up);
  EXPECT_EQ(*wake_up, profile);
  news->wake_up_taken();

  const news::PendingChanges changes = news->take();
  EXPECT_FALSE(changes.rescan);
  EXPECT_NE(std::find(changes.paths.begin(), changes.paths.end(), dir.watched() / "a.md"),
            changes.paths.end());
}

}  // namespace
}  // namespace corvane_notes::watcher
