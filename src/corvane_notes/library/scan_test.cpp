#include "corvane_notes/library/scan.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "corvane_notes/library/test_support.hpp"
#include "corvane_notes/names.hpp"

namespace corvane_notes::library {
namespace {

namespace fs = std::filesystem;
using test_support::open_test_library;
using test_support::write_file;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

constexpr std::int64_t kScanNow = 1'800'000'000'000;

class ScanTest : public ::testing::Test {
 protected:
  fs::path notes() const { return dir_.path() / "Notes"; }

  PendingChanges scan(std::int64_t now = kScanNow) {
    auto changes = reconcile_folder(library_, now);
    EXPECT_TRUE(changes.has_value());
    return changes.value_or(PendingChanges{});
  }

  index::NoteRow row_at(const std::string& path) {
    auto row = library_.index.note_by_path_key(names::path_key(path));
    EXPECT_TRUE(row.has_value() && row->has_value()) << path;
    return row && *row ? **row : index::NoteRow{};
  }

  std::vector<std::string> indexed_paths() {
    std::vector<std::string> paths;
    const auto rows = library_.index.all_notes();
    EXPECT_TRUE(rows.has_value());
    if (rows) {
      for (const auto& row : *rows) paths.push_back(row.path);
    }
    return paths;
  }

  test_support::TempDir dir_;
  Library library_ = open_test_library(dir_.path());
};

TEST_F(ScanTest, AnEmptyFolderChangesNothing) {
  EXPECT_EQ(scan(), PendingChanges{});
  EXPECT_THAT(indexed_paths(), IsEmpty());
}

TEST_F(ScanTest, IndexesNoteFilesAndLeavesOutEverythingElse) {
  write_file(notes() / "a.md", "# Alpha\n\nbody\n");
  write_file(notes() / "sub/b.md", "bee\n");
  write_file(notes() / ".trash/old/c.md", "# Gone\n");
  const std::vector<std::string> left_out = {".hidden.md",      ".git/d.md", "sub/.cache/e.md",
                                             "sub/.trash/f.md", "notes.txt", ".trash/.x/g.md",
                                             "README"};
  for (const auto& path : left_out) write_file(notes() / path, "x\n");
  fs::create_symlink(notes() / "a.md", notes() / "link.md");

  const PendingChanges changes = scan();
  EXPECT_TRUE(changes.reset);
  EXPECT_EQ(changes.ids.size(), 3u);
  EXPECT_THAT(changes.links, IsEmpty());
  EXPECT_THAT(indexed_paths(), UnorderedElementsAre("a.md", "sub/b.md", ".trash/old/c.md"));

  const index::NoteRow alpha = row_at("a.md");
  EXPECT_EQ(alpha.title, "Alpha");
  EXPECT_FALSE(alpha.trashed_at.has_value());
  const index::NoteRow gone = row_at(".trash/old/c.md");
  EXPECT_EQ(gone.trashed_at, kScanNow);
  EXPECT_EQ(gone.origin, "old/c.md");

  // A second scan of an unchanged folder finds nothing to do.
  EXPECT_EQ(scan(), PendingChanges{});
}

TEST_F(ScanTest, AFileEditedElsewhereIsReReadAndKeepsItsIdAndPin) {
  write_file(notes() / "a.md", "# One\n");
  scan();
  index::NoteRow before = row_at("a.md");
  before.pinned = true;
  ASSERT_TRUE(library_.index.update_note(before).has_value());

  write_file(notes() / "a.md", "# Two, longer\n");
  const PendingChanges changes = scan();
  EXPECT_THAT(changes.ids, ElementsAre(before.id));
  EXPECT_FALSE(changes.reset);
  const index::NoteRow after = row_at("a.md");
  EXPECT_EQ(after.id, before.id);
  EXPECT_TRUE(after.pinned);
  EXPECT_EQ(after.title, "Two, longer");
  EXPECT_EQ(after.created, before.created);
}

// Outside moves keep the note's id: by file identity for a rename in place, by content for a copy and
// delete. A change of letter case only moves the row's path.
TEST_F(ScanTest, MovedFilesKeepTheirNotes) {
  struct Case {
    const char* name;
    void (*move)(const fs::path& from, const fs::path& to);
    const char* to;
    bool reset;
  };
  const Case cases[] = {
      {"rename", [](const fs::path& f, const fs::path& t) { fs::rename(f, t); }, "b.md", true},
      {"copy and delete",
       [](const fs::path& f, const fs::path& t) {
         fs::copy_file(f, t);
         fs::remove(f);
       },
       "sub/c.md", true},
      {"letter case", [](const fs::path& f, const fs::path& t) { fs::rename(f, t); }, "A.md", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& entry : fs::directory_iterator(notes())) fs::remove_all(entry.path());
    write_file(notes() / "a.md", std::string("# Moving ") + c.name + "\n");
    scan();
    index::NoteRow before = row_at("a.md");
    before.pinned = true;
    ASSERT_TRUE(library_.index.update_note(before).has_value());

    fs::create_directories((notes() / c.to).parent_path());
    c.move(notes() / "a.md", notes() / c.to);
    const PendingChanges changes = scan();
    EXPECT_THAT(changes.ids, ElementsAre(before.id));
    EXPECT_EQ(changes.reset, c.reset);
    EXPECT_THAT(indexed_paths(), ElementsAre(c.to));
    const index::NoteRow after = row_at(c.to);
    EXPECT_EQ(after.id, before.id);
    EXPECT_TRUE(after.pinned);
    EXPECT_EQ(after.created, before.created);
  }
}

TEST_F(ScanTest, MovingIntoAndOutOfTheTrashByHandTrashesAndRestores) {
  write_file(notes() / "dir/a.md", "# A\n");
  scan(kScanNow);
  const std::string id = row_at("dir/a.md").id;

  fs::create_directories(notes() / ".trash/dir");
  fs::rename(notes() / "dir/a.md", notes() / ".trash/dir/a.md");
  EXPECT_EQ(scan(kScanNow + 5), (PendingChanges{{id}, {}, true}));
  index::NoteRow trashed = row_at(".trash/dir/a.md");
  EXPECT_EQ(trashed.id, id);
  EXPECT_EQ(trashed.trashed_at, kScanNow + 5);
  EXPECT_EQ(trashed.origin, "dir/a.md");

  fs::rename(notes() / ".trash/dir/a.md", notes() / "dir/a.md");
  EXPECT_EQ(scan(kScanNow + 9), (PendingChanges{{id}, {}, true}));
  const index::NoteRow restored = row_at("dir/a.md");
  EXPECT_EQ(restored.id, id);
  EXPECT_FALSE(restored.trashed_at.has_value());
  EXPECT_FALSE(restored.origin.has_value());
}

TEST_F(ScanTest, FoldersAreWalkedSevenLevelsDeep) {
  write_file(notes() / "1/2/3/4/5/6/7/seven.md", "seven\n");
  write_file(notes() / "1/2/3/4/5/6/7/8/eight.md", "eight\n");
  write_file(notes() / ".trash/2/3/4/5/6/7/trashed.md", "trashed\n");
  write_file(notes() / ".trash/2/3/4/5/6/7/8/too-deep.md", "too deep\n");
  scan();
  EXPECT_THAT(indexed_paths(),
              UnorderedElementsAre("1/2/3/4/5/6/7/seven.md", ".trash/2/3/4/5/6/7/trashed.md"));
}

TEST_F(ScanTest, ADeletedFileLosesItsRow) {
  write_file(notes() / "a.md", "a\n");
  write_file(notes() / "b.md", "b\n");
  scan();
  const std::string id = row_at("a.md").id;
  fs::remove(notes() / "a.md");
  EXPECT_EQ(scan(), (PendingChanges{{id}, {}, true}));
  EXPECT_THAT(indexed_paths(), ElementsAre("b.md"));
  EXPECT_EQ(library_.index.note_by_id(id).value(), std::nullopt);
}

// Two names that differ only in letter case share one path key; the scan indexes one of them instead of
// failing on the index's unique key, and goes on with the rest of the folder.
TEST_F(ScanTest, NamesDifferingOnlyInCaseGiveOneRow) {
  write_file(notes() / "Note.md", "upper\n");
  write_file(notes() / "note.md", "lower\n");
  write_file(notes() / "other.md", "other\n");
  const PendingChanges changes = scan();
  EXPECT_EQ(changes.ids.size(), 2u);
  EXPECT_EQ(indexed_paths().size(), 2u);
  EXPECT_EQ(scan(), PendingChanges{});
}

}  // namespace
}  // namespace corvane_notes::library
