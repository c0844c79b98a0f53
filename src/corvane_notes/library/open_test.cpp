#include "corvane_notes/library/open.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "corvane_base/log.hpp"
#include "corvane_notes/library/scan.hpp"
#include "corvane_notes/library/test_support.hpp"
#include "corvane_notes/names.hpp"

namespace corvane_notes::library {
namespace {

namespace fs = std::filesystem;
using corvane_core::ids::ProfileId;
using corvane_core::notes::NoteCall;
using corvane_core::notes::NoteError;
using corvane_core::notes::NoteResponse;
using test_support::RecordingHost;
using test_support::write_file;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

constexpr std::int64_t kOpenNow = 1'800'000'000'000;
constexpr std::int64_t kOpenDay = 86'400'000;

legacy::LegacyNote open_legacy_note(std::string id, std::string title, std::string body,
                                    bool trashed = false) {
  legacy::LegacyNote note;
  note.id = std::move(id);
  note.title = std::move(title);
  corvane_core::resources::DocumentNode text;
  text.kind = "text";
  text.text = std::move(body);
  corvane_core::resources::DocumentNode paragraph;
  paragraph.kind = "paragraph";
  paragraph.content.push_back(std::move(text));
  note.content.version = 1;
  note.content.document.kind = "doc";
  note.content.document.content.push_back(std::move(paragraph));
  note.time = kOpenNow - kOpenDay;
  note.pinned = !trashed;
  note.trashed = trashed;
  return note;
}

NoteResponse serve_error(NoteError error) {
  return NoteResponse{NoteResponse::Error{error}};
}

class OpenTest : public ::testing::Test {
 protected:
  fs::path profile_dir() const { return dir_.path() / "notes" / profile_.to_string(); }
  fs::path notes() const { return profile_dir() / "Notes"; }

  LibraryResult<Library> open(std::int64_t now = kOpenNow) {
    return open_library(
        dir_.path(), profile_, host_, now, [](ProfileId) { return true; },
        [this](Library&, const PendingChanges& changes) { reported_.push_back(changes); });
  }

  ReportChanges recorder() {
    return [this](Library&, const PendingChanges& changes) { reported_.push_back(changes); };
  }

  std::vector<std::string> indexed_paths(Library& library) {
    std::vector<std::string> paths;
    const auto rows = library.index.all_notes();
    EXPECT_TRUE(rows.has_value());
    if (rows) {
      for (const auto& row : *rows) paths.push_back(row.path);
    }
    return paths;
  }

  test_support::TempDir dir_;
  ProfileId profile_ = ProfileId::generate();
  RecordingHost host_;
  std::vector<PendingChanges> reported_;
};

TEST_F(OpenTest, TheFirstOpeningMakesThePlacesImportsAndWatches) {
  const std::string live_id = corvane_core::ids::ResourceId::generate().to_string();
  const std::string trashed_id = corvane_core::ids::ResourceId::generate().to_string();
  host_.legacy = std::vector{open_legacy_note(live_id, "Plans", "next week"),
                             open_legacy_note(trashed_id, "Old", "x", true)};

  auto library = open();
  ASSERT_TRUE(library.has_value());
  EXPECT_TRUE(fs::is_directory(notes()));
  EXPECT_TRUE(fs::is_regular_file(profile_dir() / "index.sqlite"));
  EXPECT_EQ((fs::status(notes()).permissions() & fs::perms::all), fs::perms::owner_all);
  EXPECT_TRUE(library->watcher.has_value());
  EXPECT_EQ(library->profile, profile_);

  EXPECT_THAT(indexed_paths(*library), UnorderedElementsAre("Plans.md", ".trash/Old.md"));
  const auto live = library->index.note_by_id(live_id).value();
  ASSERT_TRUE(live.has_value());
  EXPECT_TRUE(live->pinned);
  EXPECT_EQ(live->modified, kOpenNow - kOpenDay);
  const auto trashed = library->index.note_by_id(trashed_id).value();
  ASSERT_TRUE(trashed.has_value());
  EXPECT_EQ(trashed->trashed_at, kOpenNow);
  EXPECT_EQ(trashed->origin, "Old.md");
  EXPECT_THAT(host_.retired, ElementsAre(UnorderedElementsAre(live_id, trashed_id)));
  EXPECT_EQ(library->index.setting("legacy-imported").value(), "1");
  // The import's files already have their rows, so the opening's scan finds nothing new.
  EXPECT_THAT(reported_, ElementsAre(PendingChanges{}));

  // Later openings do not ask for the older notes again.
  library = open();
  ASSERT_TRUE(library.has_value());
  EXPECT_EQ(host_.legacy_asked, 1);
}

TEST_F(OpenTest, ALegacyNoteTheIndexRefusesLeavesNoFileToBeImportedTwice) {
  const std::string id = corvane_core::ids::ResourceId::generate().to_string();
  host_.legacy = std::vector{open_legacy_note(id, "Plan", "soon")};
  Library library = test_support::open_test_library(dir_.path());
  ASSERT_TRUE(
      library.index.database()
          .exec("CREATE TEMP TRIGGER refuse BEFORE INSERT ON notes BEGIN SELECT RAISE(ABORT, 'no'); END")
          .has_value());
  {
    corvane_base::log::Capture capture;
    import_legacy_notes(library, host_, kOpenNow);
    EXPECT_EQ(capture.events("legacy note not imported").size(), 1u);
  }
  EXPECT_THAT(host_.retired, IsEmpty());

  // The index works again: the opening's scan, then the next opening's import.
  ASSERT_TRUE(library.index.database().exec("DROP TRIGGER refuse").has_value());
  ASSERT_TRUE(reconcile_folder(library, kOpenNow).has_value());
  import_legacy_notes(library, host_, kOpenNow + 1);

  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(dir_.path() / "Notes"))
    files.push_back(entry.path().filename().string());
  EXPECT_THAT(files, ElementsAre("Plan.md"));
  EXPECT_THAT(indexed_paths(library), ElementsAre("Plan.md"));
  EXPECT_TRUE(library.index.note_by_id(id).value().has_value());
  EXPECT_THAT(host_.retired, ElementsAre(ElementsAre(id)));
}

TEST_F(OpenTest, AnUnfinishedImportResumesAndRetiresEveryNote) {
  const std::string first = corvane_core::ids::ResourceId::generate().to_string();
  const std::string second = corvane_core::ids::ResourceId::generate().to_string();
  host_.legacy = std::vector{open_legacy_note(first, "First", "one")};
  host_.retire_answer = false;
  ASSERT_TRUE(open().has_value());

  host_.legacy =
      std::vector{open_legacy_note(first, "First", "one"), open_legacy_note(second, "Second", "two")};
  host_.retire_answer = true;
  auto library = open();
  ASSERT_TRUE(library.has_value());
  EXPECT_THAT(indexed_paths(*library), UnorderedElementsAre("First.md", "Second.md"));
  EXPECT_THAT(host_.retired.back(), ElementsAre(first, second));
  EXPECT_EQ(library->index.setting("legacy-imported").value(), "1");

  // No answer from the host leaves the import for the next opening.
  test_support::TempDir other;
  RecordingHost silent;
  silent.legacy = std::nullopt;
  auto quiet = open_library(
      other.path(), profile_, silent, kOpenNow, [](ProfileId) { return true; }, recorder());
  ASSERT_TRUE(quiet.has_value());
  EXPECT_EQ(quiet->index.setting("legacy-imported").value(), std::nullopt);
}

TEST_F(OpenTest, ABrokenPlaceMakesTheOpeningFail) {
  struct Case {
    const char* name;
    void (*plant)(const fs::path& profile_dir);
  };
  const Case cases[] = {
      {"file named Notes", [](const fs::path& p) { write_file(p / "Notes", "not a folder"); }},
      {"link named Notes",
       [](const fs::path& p) {
         fs::create_directories(p / "elsewhere");
         fs::create_directory_symlink(p / "elsewhere", p / "Notes");
       }},
      {"folder named index.sqlite", [](const fs::path& p) { fs::create_directories(p / "index.sqlite"); }},
      {"link named index.sqlite",
       [](const fs::path& p) {
         write_file(p / "real.sqlite", "");
         fs::create_symlink(p / "real.sqlite", p / "index.sqlite");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    profile_ = ProfileId::generate();
    fs::create_directories(profile_dir());
    c.plant(profile_dir());
    corvane_base::log::Capture capture;
    for (int attempt = 0; attempt < 2; ++attempt) EXPECT_FALSE(open().has_value());
    const auto events = capture.events("notes folder unavailable");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].target, "corvane_notes::service");
    EXPECT_EQ(events[0].field("error"), "not a regular note file");
  }
  EXPECT_THAT(reported_, IsEmpty());
}

// The purge deletes a note trashed more than 30 days before the opening, measured against the newest time
// the library has recorded, so a clock that jumped ahead does not delete notes early.
TEST_F(OpenTest, TheTrashPurgeTrustsOnlyARecordedClock) {
  struct Case {
    const char* name;
    std::int64_t now;
    std::vector<std::string> kept;
  };
  const std::int64_t trashed_at = kOpenNow - 40 * kOpenDay;
  const std::int64_t recorded = trashed_at + 30 * kOpenDay + 1;  // the newest time the index holds
  const Case cases[] = {
      {"clock in step", recorded + 1, {".trash/exactly.md", "live.md"}},
      {"clock a year ahead", recorded + 365 * kOpenDay, {".trash/exactly.md", "live.md"}},
      {"clock behind the recorded times", recorded - 1, {".trash/early.md", ".trash/exactly.md", "live.md"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    profile_ = ProfileId::generate();
    {
      fs::create_directories(notes());
      Library setup = test_support::open_test_library(profile_dir());
      ASSERT_TRUE(setup.folder.create(".trash/early.md", "early\n", trashed_at - kOpenDay).has_value());
      ASSERT_TRUE(setup.folder.create(".trash/late.md", "late\n", trashed_at - kOpenDay).has_value());
      ASSERT_TRUE(reconcile_folder(setup, trashed_at).has_value());
      ASSERT_TRUE(setup.folder.create(".trash/exactly.md", "exactly\n", trashed_at - kOpenDay).has_value());
      ASSERT_TRUE(reconcile_folder(setup, trashed_at + 1).has_value());
      ASSERT_TRUE(setup.folder.create("live.md", "live\n", recorded).has_value());
      ASSERT_TRUE(reconcile_folder(setup, recorded).has_value());
      // "late" has a trash time in the future of every case's clock (a clock that was once far ahead): it
      // stays, however old that time makes the other notes look.
      auto late = setup.index.note_by_path_key(".trash/late.md").value().value();
      late.trashed_at = recorded + 400 * kOpenDay;
      ASSERT_TRUE(setup.index.update_note(late).has_value());
    }
    reported_.clear();
    auto library = open(c.now);
    ASSERT_TRUE(library.has_value());
    std::vector<std::string> expected = c.kept;
    expected.push_back(".trash/late.md");
    std::vector<std::string> paths = indexed_paths(*library);
    std::ranges::sort(expected);
    std::ranges::sort(paths);
    EXPECT_EQ(paths, expected);
    const bool purged = c.kept.size() == 2;
    EXPECT_EQ(fs::exists(notes() / ".trash/early.md"), !purged);
    ASSERT_EQ(reported_.size(), 1u);
    EXPECT_EQ(reported_[0].reset, purged);
    EXPECT_EQ(reported_[0].ids.size(), purged ? 1u : 0u);
  }
}

TEST(PurgeClockTest, TakesTheNewestTimeBeforeNow) {
  index::NoteRow a;
  a.modified = 100;
  index::NoteRow b;
  b.modified = 50;
  b.trashed_at = 300;
  index::NoteRow future;
  future.modified = 900;
  EXPECT_EQ(purge_clock({a, b, future}, 500), 300);
  EXPECT_EQ(purge_clock({a, b}, 200), 100);
  EXPECT_EQ(purge_clock({future}, 500), std::nullopt);
  EXPECT_EQ(purge_clock({}, 500), std::nullopt);
}

class ServeTest : public OpenTest {
 protected:
  void SetUp() override {
    auto opened = open();
    ASSERT_TRUE(opened.has_value());
    library_.emplace(std::move(*opened));
    reported_.clear();
  }
  NoteResponse serve(const NoteCall& call) {
    return serve_call(*library_, host_, call, kOpenNow, recorder());
  }

  std::optional<Library> library_;
};

TEST_F(ServeTest, RevealShowsTheFolderOrTheNoteFile) {
  write_file(notes() / "sub/a.md", "# A\n");
  ASSERT_TRUE(reconcile_folder(*library_, kOpenNow).has_value());
  const std::string id = library_->index.note_by_path_key("sub/a.md").value().value().id;

  EXPECT_EQ(serve(NoteCall{NoteCall::Reveal{std::nullopt}}), NoteResponse{NoteResponse::Done{}});
  EXPECT_EQ(serve(NoteCall{NoteCall::Reveal{id}}), NoteResponse{NoteResponse::Done{}});
  const std::string unknown = corvane_core::ids::ResourceId::generate().to_string();
  EXPECT_EQ(serve(NoteCall{NoteCall::Reveal{unknown}}), serve_error(NoteError::NotFound));
  EXPECT_THAT(host_.revealed, ElementsAre(notes(), notes() / "sub/a.md"));
  EXPECT_THAT(reported_, IsEmpty());
}

TEST_F(ServeTest, ChangesAreReportedBeforeTheAnswerAndFailuresAnswerUnavailable) {
  const NoteCall create{NoteCall::Create{"request-0000000001", "# Hello\n"}};
  const NoteResponse answer = serve(create);
  ASSERT_TRUE(std::holds_alternative<NoteResponse::Applied>(answer.value));
  const std::string id = std::get<NoteResponse::Applied>(answer.value).summary.id;
  EXPECT_THAT(reported_, ElementsAre(PendingChanges{{id}, {}, true}));

  ASSERT_TRUE(library_->index.database().exec("DROP TABLE notes").has_value());
  corvane_base::log::Capture capture;
  reported_.clear();
  EXPECT_EQ(serve(NoteCall{NoteCall::Get{id}}), serve_error(NoteError::Unavailable));
  const auto events = capture.events("notes index failed");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].target, "corvane_notes::library");
  EXPECT_FALSE(events[0].field("failure").empty());
  EXPECT_THAT(reported_, IsEmpty());
}

// The news is told here as the watcher would tell it, so what the thread hears is exactly the case's.
class LibraryNewsTest : public ServeTest {
 protected:
  void SetUp() override {
    ServeTest::SetUp();
    if (library_) library_->watcher.reset();
  }
  void hear(std::vector<fs::path> paths, bool rescan = false) {
    library_->news->record(watcher::WatchReport{watcher::WatchEvent{std::move(paths), rescan}}, profile_,
                           [](ProfileId) { return true; });
  }
  void check() {
    library_->deadline = std::chrono::steady_clock::now();
    check_news(*library_, kOpenNow, recorder());
    EXPECT_FALSE(library_->deadline.has_value());
    EXPECT_EQ(library_->news->peek(), news::PendingChanges{});
  }
};

TEST_F(LibraryNewsTest, ASaveThroughTheFolderNeedsNoRescan) {
  write_file(notes() / "a.md", "# A\n");
  ASSERT_TRUE(reconcile_folder(*library_, kOpenNow).has_value());
  auto row = library_->index.note_by_path_key("a.md").value().value();
  auto stat = library_->folder.replace("a.md", "# A, saved\n");
  ASSERT_TRUE(stat.has_value());
  auto file = library_->folder.read("a.md");
  ASSERT_TRUE(library_->index.upsert_note(row, "a.md", *file, false, kOpenNow).has_value());

  hear({notes() / "a.md.corvane-save", notes() / "a.md", notes() / ".trash/.hidden", notes() / "x.md.md",
        notes() / "notes.md"});
  check();
  EXPECT_THAT(reported_, IsEmpty());
}

TEST_F(LibraryNewsTest, DifferencesAskForOneRescan) {
  struct Case {
    const char* name;
    void (*outside)(const fs::path& notes);
    const char* heard;
  };
  const Case cases[] = {
      {"renamed subfolder", [](const fs::path& n) { fs::rename(n / "sub", n / "moved"); }, "moved"},
      {"edited note", [](const fs::path& n) { write_file(n / "sub/a.md", "# A, edited elsewhere\n"); },
       "sub/a.md"},
      {"deleted note", [](const fs::path& n) { fs::remove(n / "sub/a.md"); }, "sub/a.md"},
      {"new note", [](const fs::path& n) { write_file(n / "b.md", "# B\n"); }, "b.md"},
      {"trash folder", [](const fs::path& n) { fs::create_directories(n / ".trash"); }, ".trash"},
      {"outside the folder", [](const fs::path&) {}, "../elsewhere.md"},
      {"folder named like a note, moved away",
       [](const fs::path& n) { fs::rename(n / "box.md", n.parent_path() / "box.md"); }, "box.md"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& entry : fs::directory_iterator(notes())) fs::remove_all(entry.path());
    fs::remove_all(notes().parent_path() / "box.md");
    write_file(notes() / "sub/a.md", "# A\n");
    write_file(notes() / "box.md/b.md", "# B in a box\n");
    ASSERT_TRUE(reconcile_folder(*library_, kOpenNow).has_value());
    reported_.clear();
    c.outside(notes());
    hear({notes() / "ignored.md.corvane-save", notes() / c.heard});
    check();
    ASSERT_EQ(reported_.size(), 1u);
    EXPECT_EQ(reconcile_folder(*library_, kOpenNow).value_or(PendingChanges{{"failed"}, {}, true}),
              PendingChanges{})
        << "the rescan left nothing for another";
  }
}

TEST_F(LibraryNewsTest, LostEventsRescanAndAFailedRescanIsLogged) {
  write_file(notes() / "a.md", "# A\n");
  hear({}, true);
  check();
  ASSERT_EQ(reported_.size(), 1u);
  EXPECT_EQ(reported_[0].ids.size(), 1u);
  EXPECT_TRUE(reported_[0].reset);

  ASSERT_TRUE(library_->index.database().exec("DROP TABLE notes").has_value());
  corvane_base::log::Capture capture;
  hear({notes() / "b.md"});
  check();
  EXPECT_EQ(capture.events("notes folder scan failed").size(), 1u);
  EXPECT_EQ(reported_.size(), 1u);
}

}  // namespace
}  // namespace corvane_notes::library
