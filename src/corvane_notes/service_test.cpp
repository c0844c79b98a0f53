// The service's shell: its queues, releases, refusals, watcher wake-ups and shutdown. The libraries here are
// real (a real folder, a real index file, a real watcher) but answer every call with "done" after reporting
// a change, so that each test controls when the notes thread is busy; the end-to-end tests with the
// library's own operations are in notes_service_test.cpp.

#include "corvane_notes/service.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_base/thread_name.hpp"
#include "corvane_notes/service_test_support.hpp"

namespace corvane_notes::service {
namespace {

using corvane_core::ids::ProfileId;
using corvane_core::notes::NoteCall;
using corvane_core::notes::NoteError;
using corvane_core::notes::NoteResponse;
using corvane_core::ports::notes::call_dropped;
using service_test_support::Answer;
using service_test_support::error_of;
using service_test_support::kPatience;
using service_test_support::TempDir;
using service_test_support::TestHost;

constexpr std::string_view kSomeNote = "01ARZ3NDEKTSV4RRFFQ69G5FAV";

NoteResponse done() {
  return NoteResponse{NoteResponse::Done{}};
}
NoteCall get_call(std::string id = std::string(kSomeNote)) {
  return NoteCall{NoteCall::Get{std::move(id)}};
}

// One look at a library's news, as the notes thread took it.
struct Look {
  ProfileId profile;
  std::chrono::steady_clock::time_point at;
  news::PendingChanges news;
};

// Libraries over real folders, indexes and watchers whose calls the test answers: every call reports the
// note kSomeNote as changed (so a held host holds the thread) and answers "done".
class TestLibraries {
 public:
  LibraryOperations operations() {
    LibraryOperations operations;
    operations.open = [this](const std::filesystem::path& root, ProfileId profile, Host&, std::int64_t,
                             news::OfferChanged offer,
                             const library::ReportChanges&) -> library::LibraryResult<library::Library> {
      {
        std::lock_guard lock(mutex_);
        ++opens_[profile];
      }
      const auto dir = root / "notes" / profile.to_string();
      std::error_code ignored;
      std::filesystem::create_directories(dir / "Notes", ignored);
      auto folder = folder::Folder::open((dir / "Notes").string());
      if (!folder) return std::unexpected(library::LibraryError::io(folder.error()));
      auto index = index::Index::open(dir / "index.sqlite");
      if (!index) return std::unexpected(library::LibraryError::index(index.error()));
      auto news = std::make_shared<news::LibraryNews>();
      auto watcher =
          watcher::Watcher::start(dir / "Notes", news::watch_callback(std::move(offer), profile, news));
      if (!watcher)
        return std::unexpected(library::LibraryError::io(folder::FolderError{folder::SystemError{EIO}}));
      return library::Library{profile,         std::move(*folder), std::move(*index), std::move(*watcher),
                              std::move(news), std::nullopt};
    };
    operations.serve = [this](library::Library& library, Host&, const NoteCall&, std::int64_t,
                              const library::ReportChanges& report) {
      {
        std::lock_guard lock(mutex_);
        serving_threads_.emplace_back(corvane_base::current_thread_name());
      }
      library::PendingChanges changes;
      changes.ids.emplace_back(kSomeNote);
      report(library, changes);
      return done();
    };
    operations.check_news = [this](library::Library& library, std::int64_t, const library::ReportChanges&) {
      library.deadline.reset();
      Look look{library.profile, std::chrono::steady_clock::now(), library.news->take()};
      {
        std::lock_guard lock(mutex_);
        looks_.push_back(std::move(look));
      }
      looked_.notify_all();
    };
    return operations;
  }

  int opens(ProfileId profile) const {
    std::lock_guard lock(mutex_);
    auto found = opens_.find(profile);
    return found == opens_.end() ? 0 : found->second;
  }
  std::vector<std::string> serving_threads() const {
    std::lock_guard lock(mutex_);
    return serving_threads_;
  }
  // The first look from the `from`th on whose news names `path` or asks for a rescan.
  std::optional<Look> wait_for_look(const std::filesystem::path& path, std::size_t from = 0) {
    std::unique_lock lock(mutex_);
    std::optional<Look> found;
    looked_.wait_for(lock, kPatience, [&] {
      for (std::size_t i = from; i < looks_.size(); ++i) {
        const auto& paths = looks_[i].news.paths;
        if (looks_[i].news.rescan || std::find(paths.begin(), paths.end(), path) != paths.end()) {
          found = looks_[i];
          return true;
        }
      }
      return false;
    });
    return found;
  }
  std::size_t looks() const {
    std::lock_guard lock(mutex_);
    return looks_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable looked_;
  std::map<ProfileId, int> opens_;
  std::vector<std::string> serving_threads_;
  std::vector<Look> looks_;
};

class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = NoteService::start(dir_.path(), host_, libraries_.operations());
    ASSERT_TRUE(started.has_value());
    service_ = std::move(*started);
  }

  // Keeps the notes thread inside the host's `changed` until host_->let_go().
  void hold_thread(ProfileId profile) {
    host_->hold();
    service_->call(profile, get_call(),
                   corvane_core::ports::Reply<NoteResponse>([](NoteResponse) {}, call_dropped()));
    ASSERT_TRUE(host_->wait_until_held());
  }

  std::filesystem::path folder_of(ProfileId profile) const {
    return dir_.path() / "notes" / profile.to_string() / "Notes";
  }

  TempDir dir_;
  std::shared_ptr<TestHost> host_ = std::make_shared<TestHost>();
  TestLibraries libraries_;
  std::unique_ptr<NoteService> service_;
};

TEST_F(ServiceTest, InvalidCallsAreAnsweredAtOnceOnTheCallersThread) {
  using corvane_core::notes::NoteQuery;
  const std::vector<NoteCall> calls = {
      NoteCall{NoteCall::List{NoteQuery{"", false, std::nullopt, 0}}},
      NoteCall{NoteCall::Get{"not a note id"}},
      NoteCall{NoteCall::Create{"short", "# Title"}},
  };
  const ProfileId profile = ProfileId::generate();
  for (const NoteCall& call : calls) {
    Answer<NoteResponse> answer;
    service_->call(profile, call, answer.reply(call_dropped()));
    ASSERT_EQ(answer.count(), 1u);  // before call returned
    EXPECT_EQ(*answer.wait(), error_of(NoteError::Invalid));
    EXPECT_EQ(answer.thread(), std::this_thread::get_id());
  }
  EXPECT_EQ(libraries_.opens(profile), 0);
}

TEST_F(ServiceTest, CallsFromSeveralThreadsAreEachAnsweredOnceOnTheNotesThread) {
  constexpr int kThreads = 4;
  constexpr int kCallsEach = 12;  // 48 in flight at most: below the queue's capacity
  const std::vector<ProfileId> profiles = {ProfileId::generate(), ProfileId::generate()};
  std::vector<Answer<NoteResponse>> answers(kThreads * kCallsEach);
  std::vector<std::thread> callers;
  for (int t = 0; t < kThreads; ++t) {
    callers.emplace_back([&, t] {
      for (int i = 0; i < kCallsEach; ++i) {
        auto& answer = answers[static_cast<std::size_t>(t * kCallsEach + i)];
        service_->call(profiles[static_cast<std::size_t>(i % 2)], get_call(), answer.reply(call_dropped()));
      }
    });
  }
  for (auto& caller : callers) caller.join();
  for (auto& answer : answers) {
    EXPECT_EQ(answer.wait(), done());
    EXPECT_EQ(answer.count(), 1u);
  }
  for (ProfileId profile : profiles) EXPECT_EQ(libraries_.opens(profile), 1);
  for (const std::string& name : libraries_.serving_threads()) EXPECT_EQ(name, kThreadName);
}

TEST_F(ServiceTest, TheCallBeyondAFullQueueIsAnsweredCapacityAtOnce) {
  const ProfileId profile = ProfileId::generate();
  hold_thread(profile);
  std::vector<Answer<NoteResponse>> queued(kRequestCapacity);
  for (auto& answer : queued) service_->call(profile, get_call(), answer.reply(call_dropped()));
  Answer<NoteResponse> refused;
  service_->call(profile, get_call(), refused.reply(call_dropped()));
  ASSERT_EQ(refused.count(), 1u);
  EXPECT_EQ(*refused.wait(), error_of(NoteError::Capacity));
  EXPECT_EQ(refused.thread(), std::this_thread::get_id());
  for (const auto& answer : queued) EXPECT_EQ(answer.count(), 0u);

  host_->let_go();
  for (auto& answer : queued) {
    EXPECT_EQ(answer.wait(), done());
    EXPECT_EQ(answer.count(), 1u);
  }
}

TEST_F(ServiceTest, TheReleaseBeyondThePendingLimitIsRefusedAndHearsFalse) {
  hold_thread(ProfileId::generate());
  std::vector<Answer<bool>> pending(kMaxPendingReleases);
  for (auto& answer : pending) EXPECT_TRUE(service_->release(ProfileId::generate(), answer.reply(false)));
  Answer<bool> refused;
  EXPECT_FALSE(service_->release(ProfileId::generate(), refused.reply(false)));
  ASSERT_EQ(refused.count(), 1u);
  EXPECT_EQ(refused.wait(), false);

  host_->let_go();
  for (auto& answer : pending) {
    EXPECT_EQ(answer.wait(), true);
    EXPECT_EQ(answer.count(), 1u);
  }
  // Room again: the next release is taken.
  Answer<bool> later;
  EXPECT_TRUE(service_->release(ProfileId::generate(), later.reply(false)));
  EXPECT_EQ(later.wait(), true);
}

TEST_F(ServiceTest, AReleasedProfileIsUnavailableForTheRestOfTheRun) {
  const ProfileId open_one = ProfileId::generate();
  const ProfileId never_opened = ProfileId::generate();
  ASSERT_EQ(service_test_support::call_and_wait(*service_, open_one, get_call()), done());

  for (ProfileId profile : {open_one, never_opened}) {
    Answer<bool> released;
    ASSERT_TRUE(service_->release(profile, released.reply(false)));
    ASSERT_EQ(released.wait(), true);
    EXPECT_EQ(service_test_support::call_and_wait(*service_, profile, get_call()),
              error_of(NoteError::Unavailable));
  }
  EXPECT_EQ(libraries_.opens(open_one), 1);
  EXPECT_EQ(libraries_.opens(never_opened), 0);
  // Releasing closes the library, not the files.
  EXPECT_TRUE(std::filesystem::is_directory(folder_of(open_one)));
}

TEST_F(ServiceTest, AFailedOpeningAnswersUnavailableAndTheNextCallTriesAgain) {
  const ProfileId profile = ProfileId::generate();
  const auto profile_dir = dir_.path() / "notes" / profile.to_string();
  std::filesystem::create_directories(profile_dir.parent_path());
  {
    std::ofstream file(profile_dir);  // a regular file where the profile's folder belongs
  }
  EXPECT_EQ(service_test_support::call_and_wait(*service_, profile, get_call()),
            error_of(NoteError::Unavailable));
  EXPECT_EQ(service_test_support::call_and_wait(*service_, profile, get_call()),
            error_of(NoteError::Unavailable));
  EXPECT_EQ(libraries_.opens(profile), 2);

  std::filesystem::remove(profile_dir);
  EXPECT_EQ(service_test_support::call_and_wait(*service_, profile, get_call()), done());
  EXPECT_EQ(libraries_.opens(profile), 3);
}

TEST_F(ServiceTest, OutsideChangesAreLookedAtAfterTheDebounce) {
  const ProfileId profile = ProfileId::generate();
  ASSERT_EQ(service_test_support::call_and_wait(*service_, profile, get_call()), done());
  const auto note = folder_of(profile) / "Outside.md";

  const auto before = std::chrono::steady_clock::now();
  ASSERT_EQ(std::system(("printf '# Outside\\n' > '" + note.string() + "'").c_str()), 0);
  auto look = libraries_.wait_for_look(note);
  ASSERT_TRUE(look.has_value());
  EXPECT_EQ(look->profile, profile);
  // The thread waits out the debounce from the wake-up, which came after the write began.
  EXPECT_GE(look->at - before, kWatcherDebounce);

  // A burst of changes gathers into few looks, each a debounce after the wake-up that armed it.
  const std::size_t looks_before = libraries_.looks();
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(std::system(("printf 'more\\n' >> '" + note.string() + "'").c_str()), 0);
  }
  ASSERT_TRUE(libraries_.wait_for_look(note, looks_before).has_value());
}

TEST_F(ServiceTest, AWatcherWakeUpThatFindsTheQueueFullIsNotLost) {
  const ProfileId profile = ProfileId::generate();
  ASSERT_EQ(service_test_support::call_and_wait(*service_, profile, get_call()), done());
  hold_thread(profile);
  std::vector<Answer<NoteResponse>> queued(kRequestCapacity - 1);
  for (auto& answer : queued) service_->call(profile, get_call(), answer.reply(call_dropped()));
  // The last place goes to another call, so the watcher's offer finds the queue full.
  Answer<NoteResponse> last;
  service_->call(profile, get_call(), last.reply(call_dropped()));
  ASSERT_EQ(last.count(), 0u);

  const auto note = folder_of(profile) / "While-busy.md";
  ASSERT_EQ(std::system(("printf '# Busy\\n' > '" + note.string() + "'").c_str()), 0);
  host_->let_go();
  EXPECT_TRUE(libraries_.wait_for_look(note).has_value());
  EXPECT_EQ(last.wait(), done());
}

TEST_F(ServiceTest, DroppingTheServiceAnswersWhatWasQueuedAndPendingReleases) {
  const ProfileId profile = ProfileId::generate();
  hold_thread(profile);
  std::vector<Answer<NoteResponse>> queued(10);
  for (auto& answer : queued) service_->call(profile, get_call(), answer.reply(call_dropped()));
  Answer<bool> released;
  ASSERT_TRUE(service_->release(ProfileId::generate(), released.reply(false)));

  // The stop goes behind what is queued; whichever comes first, the drop or letting the host go, the drop
  // returns only once all of it is answered.
  std::thread dropping([&] { service_.reset(); });
  host_->let_go();
  dropping.join();
  for (auto& answer : queued) {
    EXPECT_EQ(answer.count(), 1u);
    EXPECT_EQ(answer.wait(), done());
  }
  EXPECT_EQ(released.count(), 1u);
  EXPECT_EQ(released.wait(), true);
}

TEST(ReportChanges, SendsANoticeOnlyForNotesOrAReset) {
  TempDir dir;
  auto folder = folder::Folder::open(dir.path().string());
  auto index = index::Index::open(dir.path() / "index.sqlite");
  ASSERT_TRUE(folder && index);
  const ProfileId profile = ProfileId::generate();
  library::Library library{
      profile,     std::move(*folder), std::move(*index), std::nullopt, std::make_shared<news::LibraryNews>(),
      std::nullopt};
  struct Case {
    library::PendingChanges changes;
    bool sent;
  };
  const std::vector<Case> cases = {
      {{{}, {"some key"}, false}, false},
      {{{}, {}, false}, false},
      {{{}, {"k"}, true}, true},
      {{{std::string(kSomeNote)}, {"k"}, false}, true},
  };
  for (const Case& c : cases) {
    TestHost host;
    report_changes(host, profile, library, c.changes);
    const auto notices = host.notices();
    ASSERT_EQ(notices.size(), c.sent ? 1u : 0u);
    if (!c.sent) continue;
    EXPECT_EQ(notices[0].profile, profile.to_string());
    EXPECT_EQ(notices[0].reset, c.changes.reset);
    EXPECT_EQ(notices[0].links, c.changes.links);
    ASSERT_EQ(notices[0].notes.size(), c.changes.ids.size());
    for (std::size_t i = 0; i < c.changes.ids.size(); ++i) {
      EXPECT_EQ(notices[0].notes[i].id, c.changes.ids[i]);
      EXPECT_EQ(notices[0].notes[i].revision, std::nullopt);  // no row in the index
    }
  }
}

TEST(NowMillis, CountsFromTheEpochAndNeverBelowIt) {
  using std::chrono::system_clock;
  struct Case {
    system_clock::time_point time;
    std::int64_t millis;
  };
  const std::vector<Case> cases = {
      {system_clock::time_point{}, 0},
      {system_clock::time_point{} - std::chrono::seconds(1), 0},
      {system_clock::time_point{} - std::chrono::nanoseconds(1), 0},
      {system_clock::time_point{} + std::chrono::microseconds(999), 0},
      {system_clock::time_point{} + std::chrono::milliseconds(1'718'000'000'123), 1'718'000'000'123},
      {system_clock::time_point::max(), std::chrono::duration_cast<std::chrono::milliseconds>(
                                            system_clock::time_point::max().time_since_epoch())
                                            .count()},
  };
  for (const Case& c : cases) EXPECT_EQ(millis_since_epoch(c.time), c.millis);
  EXPECT_GT(now_millis(), 1'700'000'000'000);
}

}  // namespace
}  // namespace corvane_notes::service
