// The notes service end to end: the real notes thread with the library's own operations, real note folders
// and index files in a temporary directory, real watchers, changes made by other programs (the shell) and a
// writer process killed in the middle of its work.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "corvane_notes/service.hpp"
#include "corvane_notes/service_test_support.hpp"
#include "corvane_sqlite/database.hpp"

namespace corvane_notes {
namespace {

using service::NoteService;

using corvane_core::ids::ProfileId;
using corvane_core::notes::NoteCall;
using corvane_core::notes::NoteChanges;
using corvane_core::notes::NoteError;
using corvane_core::notes::NoteQuery;
using corvane_core::notes::NoteResponse;
using corvane_core::notes::NoteSummary;
using service_test_support::call_and_wait;
using service_test_support::error_of;
using service_test_support::kPatience;
using service_test_support::TempDir;
using service_test_support::TestHost;

std::string new_request_id() {
  return "req-" + ProfileId::generate().to_string();
}

std::unique_ptr<NoteService> start_service(const std::filesystem::path& root,
                                           std::shared_ptr<TestHost> host) {
  auto started = NoteService::start(root, std::move(host));
  if (!started) std::abort();
  return std::move(*started);
}

std::optional<NoteSummary> applied(const NoteResponse& response) {
  const auto* answer = std::get_if<NoteResponse::Applied>(&response.value);
  if (answer == nullptr) return std::nullopt;
  return answer->summary;
}

std::optional<NoteSummary> create(NoteService& notes, ProfileId profile, const std::string& markdown) {
  return applied(call_and_wait(notes, profile, NoteCall{NoteCall::Create{new_request_id(), markdown}}));
}

std::optional<std::string> markdown_of(NoteService& notes, ProfileId profile, const std::string& id) {
  const NoteResponse response = call_and_wait(notes, profile, NoteCall{NoteCall::Get{id}});
  const auto* record = std::get_if<NoteResponse::Record>(&response.value);
  if (record == nullptr) return std::nullopt;
  return record->record.markdown;
}

std::vector<NoteSummary> listing(NoteService& notes, ProfileId profile, bool trashed) {
  const NoteResponse response =
      call_and_wait(notes, profile, NoteCall{NoteCall::List{NoteQuery{"", trashed, std::nullopt, 200}}});
  const auto* page = std::get_if<NoteResponse::Page>(&response.value);
  return page == nullptr ? std::vector<NoteSummary>{} : page->items;
}

std::set<std::string> ids_of(const std::vector<NoteSummary>& notes) {
  std::set<std::string> ids;
  for (const NoteSummary& note : notes) ids.insert(note.id);
  return ids;
}

std::filesystem::path profile_dir(const std::filesystem::path& root, ProfileId profile) {
  return root / "notes" / profile.to_string();
}

void run_shell(const std::string& command) {
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// The index is sound and in step with the folder: SQLite's own checks of the file and of the full-text
// table, and one row for every note file. Run with no service holding the library.
void expect_index_consistent(const std::filesystem::path& root, ProfileId profile) {
  const auto dir = profile_dir(root, profile);
  auto db =
      corvane_sqlite::Database::open(dir / "index.sqlite", corvane_sqlite::OpenOptions{.create = false});
  ASSERT_TRUE(db.has_value());
  auto check = db->prepare("PRAGMA integrity_check");
  ASSERT_TRUE(check.has_value());
  ASSERT_TRUE(check->step().value_or(false));
  EXPECT_EQ(check->column_text(0), "ok");
  EXPECT_TRUE(db->exec("INSERT INTO note_text(note_text) VALUES('integrity-check')").has_value());

  auto rows = db->prepare("SELECT count(*) FROM notes");
  ASSERT_TRUE(rows.has_value());
  ASSERT_TRUE(rows->step().value_or(false));
  std::int64_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir / "Notes")) {
    if (entry.is_regular_file() && entry.path().extension() == ".md") ++files;
  }
  EXPECT_EQ(rows->column_int(0), files);
}

class NotesServiceTest : public ::testing::Test {
 protected:
  void SetUp() override { notes_ = start_service(dir_.path(), host_); }

  std::filesystem::path folder() const { return profile_dir(dir_.path(), profile_) / "Notes"; }

  TempDir dir_;
  std::shared_ptr<TestHost> host_ = std::make_shared<TestHost>();
  ProfileId profile_ = ProfileId::generate();
  std::unique_ptr<NoteService> notes_;
};

TEST_F(NotesServiceTest, NotesCreatedFromSeveralThreadsAtOnceAreAllKept) {
  constexpr int kThreads = 4;
  constexpr int kNotesEach = 8;
  std::vector<std::vector<std::optional<NoteSummary>>> created(kThreads);
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&, t] {
      for (int i = 0; i < kNotesEach; ++i) {
        const std::string text =
            "# Thread " + std::to_string(t) + " note " + std::to_string(i) + "\n\nbody\n";
        created[static_cast<std::size_t>(t)].push_back(create(*notes_, profile_, text));
      }
    });
  }
  for (auto& writer : writers) writer.join();

  std::set<std::string> ids;
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kNotesEach; ++i) {
      const auto& note = created[static_cast<std::size_t>(t)][static_cast<std::size_t>(i)];
      ASSERT_TRUE(note.has_value());
      ids.insert(note->id);
      EXPECT_EQ(markdown_of(*notes_, profile_, note->id),
                "# Thread " + std::to_string(t) + " note " + std::to_string(i) + "\n\nbody\n");
    }
  }
  EXPECT_EQ(ids.size(), std::size_t{kThreads * kNotesEach});
  EXPECT_EQ(ids_of(listing(*notes_, profile_, false)), ids);
  // Every create told the desktop, on the notes thread, before its caller heard back.
  for (const std::string& id : ids) {
    EXPECT_TRUE(host_->wait_for_notice([&](const NoteChanges& notice) {
      return notice.profile == profile_.to_string() && notice.notes.size() == 1 && notice.notes[0].id == id;
    }));
  }
  notes_.reset();
  expect_index_consistent(dir_.path(), profile_);
}

TEST_F(NotesServiceTest, AReleasedProfileAnswersUnavailableButKeepsItsNotes) {
  const auto note = create(*notes_, profile_, "# Kept\n");
  ASSERT_TRUE(note.has_value());
  service_test_support::Answer<bool> released;
  ASSERT_TRUE(notes_->release(profile_, released.reply(false)));
  ASSERT_EQ(released.wait(), true);
  EXPECT_EQ(call_and_wait(*notes_, profile_, NoteCall{NoteCall::Get{note->id}}),
            error_of(NoteError::Unavailable));
  EXPECT_EQ(call_and_wait(*notes_, profile_, NoteCall{NoteCall::Create{new_request_id(), "# New\n"}}),
            error_of(NoteError::Unavailable));

  // The index was closed before the release was answered: another service opens it at once.
  notes_.reset();
  expect_index_consistent(dir_.path(), profile_);
  notes_ = start_service(dir_.path(), host_);
  EXPECT_EQ(markdown_of(*notes_, profile_, note->id), "# Kept\n");
}

TEST_F(NotesServiceTest, ChangesMadeByOtherProgramsReachTheIndexAndTheHost) {
  ASSERT_TRUE(listing(*notes_, profile_, false).empty());  // opens the library and its watcher
  const auto file = folder() / "Outside.md";

  // A new file: a notice names a note with its revision, and the note reads back as written.
  std::size_t seen = host_->notices().size();
  run_shell("printf '# Outside\\n\\nfrom the shell\\n' > '" + file.string() + "'");
  auto added = host_->wait_for_notice(
      [](const NoteChanges& notice) { return notice.notes.size() == 1 && notice.notes[0].revision; }, seen);
  ASSERT_TRUE(added.has_value());
  const std::string id = added->notes[0].id;
  EXPECT_EQ(markdown_of(*notes_, profile_, id), "# Outside\n\nfrom the shell\n");

  // An edit: the same note with another revision.
  seen = host_->notices().size();
  run_shell("printf 'more\\n' >> '" + file.string() + "'");
  auto edited = host_->wait_for_notice(
      [&](const NoteChanges& notice) {
        return notice.notes.size() == 1 && notice.notes[0].id == id && notice.notes[0].revision &&
               notice.notes[0].revision != added->notes[0].revision;
      },
      seen);
  ASSERT_TRUE(edited.has_value());
  EXPECT_EQ(markdown_of(*notes_, profile_, id), "# Outside\n\nfrom the shell\nmore\n");

  // A removal: the note without a revision, and gone from the index.
  seen = host_->notices().size();
  run_shell("rm '" + file.string() + "'");
  auto removed = host_->wait_for_notice(
      [&](const NoteChanges& notice) {
        return notice.notes.size() == 1 && notice.notes[0].id == id && !notice.notes[0].revision;
      },
      seen);
  ASSERT_TRUE(removed.has_value());
  EXPECT_EQ(call_and_wait(*notes_, profile_, NoteCall{NoteCall::Get{id}}), error_of(NoteError::NotFound));
  EXPECT_TRUE(listing(*notes_, profile_, false).empty());

  notes_.reset();
  expect_index_consistent(dir_.path(), profile_);
}

TEST_F(NotesServiceTest, TrashRestoreAndDelete) {
  const auto note = create(*notes_, profile_, "# Shopping\n\nmilk\n");
  ASSERT_TRUE(note.has_value());
  const auto live_file = folder() / note->path;
  ASSERT_TRUE(std::filesystem::is_regular_file(live_file));

  // Deleting needs the trash first.
  EXPECT_EQ(call_and_wait(*notes_, profile_, NoteCall{NoteCall::Delete{note->id}}),
            error_of(NoteError::Invalid));

  auto trashed = applied(call_and_wait(*notes_, profile_, NoteCall{NoteCall::Trash{note->id}}));
  ASSERT_TRUE(trashed.has_value());
  EXPECT_TRUE(trashed->trashed);
  EXPECT_FALSE(std::filesystem::exists(live_file));
  EXPECT_TRUE(std::filesystem::is_regular_file(folder() / ".trash" / live_file.filename()));
  EXPECT_TRUE(listing(*notes_, profile_, false).empty());
  EXPECT_EQ(ids_of(listing(*notes_, profile_, true)), std::set<std::string>{note->id});

  auto restored = applied(call_and_wait(*notes_, profile_, NoteCall{NoteCall::Restore{note->id}}));
  ASSERT_TRUE(restored.has_value());
  EXPECT_FALSE(restored->trashed);
  EXPECT_TRUE(std::filesystem::is_regular_file(live_file));
  EXPECT_EQ(ids_of(listing(*notes_, profile_, false)), std::set<std::string>{note->id});
  EXPECT_EQ(markdown_of(*notes_, profile_, note->id), "# Shopping\n\nmilk\n");

  ASSERT_TRUE(applied(call_and_wait(*notes_, profile_, NoteCall{NoteCall::Trash{note->id}})).has_value());
  EXPECT_EQ(call_and_wait(*notes_, profile_, NoteCall{NoteCall::Delete{note->id}}),
            NoteResponse{NoteResponse::Done{}});
  EXPECT_TRUE(listing(*notes_, profile_, false).empty());
  EXPECT_TRUE(listing(*notes_, profile_, true).empty());
  EXPECT_FALSE(std::filesystem::exists(folder() / ".trash" / live_file.filename()));
  EXPECT_EQ(call_and_wait(*notes_, profile_, NoteCall{NoteCall::Get{note->id}}),
            error_of(NoteError::NotFound));

  notes_.reset();
  expect_index_consistent(dir_.path(), profile_);
}

// --- A writer killed mid-write ---------------------------------------------------------------------------

constexpr int kCrashNotes = 6;

// The text of note `k` at version `v`: large enough that each write takes real work on disk.
std::string crash_text(int k, int v) {
  std::string text = "# Crash note " + std::to_string(k) + "\n\nversion " + std::to_string(v) + "\n\n";
  for (int line = 0; line < 400; ++line)
    text += "line " + std::to_string(line) + " of version " + std::to_string(v) + "\n";
  return text;
}

// In the child: creates the notes, then rewrites them for ever, telling the parent of each acknowledged
// step ("C k id" after a create, "W k v" after a write). Never returns.
[[noreturn]] void crash_writer(const std::filesystem::path& root, ProfileId profile, int out) {
  auto notes = start_service(root, std::make_shared<TestHost>());
  auto tell = [out](const std::string& line) {
    if (::write(out, line.data(), line.size()) != static_cast<ssize_t>(line.size())) ::_exit(3);
  };
  std::vector<NoteSummary> summaries;
  for (int k = 0; k < kCrashNotes; ++k) {
    auto note = create(*notes, profile, crash_text(k, 0));
    if (!note) ::_exit(4);
    summaries.push_back(*note);
    tell("C " + std::to_string(k) + " " + note->id + "\n");
  }
  for (int v = 1;; ++v) {
    for (int k = 0; k < kCrashNotes; ++k) {
      NoteSummary& note = summaries[static_cast<std::size_t>(k)];
      auto written = applied(call_and_wait(
          *notes, profile,
          NoteCall{NoteCall::Write{new_request_id(), note.id, note.revision, crash_text(k, v), false}}));
      if (!written) ::_exit(5);
      note = *written;
      tell("W " + std::to_string(k) + " " + std::to_string(v) + "\n");
    }
  }
}

TEST(NotesServiceCrash, AWriterKilledMidWriteLosesNoAcknowledgedNoteAndLeavesTheIndexSound) {
  TempDir dir;
  const ProfileId profile = ProfileId::generate();
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipe_ends[0]);
    crash_writer(dir.path(), profile, pipe_ends[1]);
  }
  ::close(pipe_ends[1]);

  // Read acknowledgements until the writer is well into its rewrites, then kill it without warning.
  std::map<int, std::string> ids;
  std::map<int, int> acknowledged;  // the last version of each note the writer heard was written
  std::string buffer;
  int writes = 0;
  const auto give_up = std::chrono::steady_clock::now() + kPatience;
  while (writes < 3 * kCrashNotes + 2 && std::chrono::steady_clock::now() < give_up) {
    pollfd ready{pipe_ends[0], POLLIN, 0};
    if (::poll(&ready, 1, 1000) <= 0) continue;
    char chunk[256];
    const ssize_t got = ::read(pipe_ends[0], chunk, sizeof chunk);
    if (got <= 0) break;
    buffer.append(chunk, static_cast<std::size_t>(got));
    for (std::size_t end; (end = buffer.find('\n')) != std::string::npos; buffer.erase(0, end + 1)) {
      std::istringstream line(buffer.substr(0, end));
      char kind = 0;
      int k = 0;
      line >> kind >> k;
      if (kind == 'C') {
        line >> ids[k];
        acknowledged[k] = 0;
      } else {
        line >> acknowledged[k];
        ++writes;
      }
    }
  }
  ::kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::close(pipe_ends[0]);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped on its own with " << status;
  ASSERT_EQ(ids.size(), std::size_t{kCrashNotes});

  // A new service on the same root: every acknowledged note is there, holding the acknowledged version or
  // the one being written when the writer died, never a mix.
  auto host = std::make_shared<TestHost>();
  auto notes = start_service(dir.path(), host);
  const auto live = listing(*notes, profile, false);
  EXPECT_EQ(live.size(), std::size_t{kCrashNotes});
  for (const auto& [k, id] : ids) {
    const auto markdown = markdown_of(*notes, profile, id);
    ASSERT_TRUE(markdown.has_value()) << "note " << k << " lost";
    const int v = acknowledged[k];
    EXPECT_TRUE(*markdown == crash_text(k, v) || *markdown == crash_text(k, v + 1))
        << "note " << k << " holds neither version " << v << " nor " << v + 1;
  }
  notes.reset();
  expect_index_consistent(dir.path(), profile);
}

}  // namespace
}  // namespace corvane_notes
