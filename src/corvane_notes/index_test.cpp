#include "corvane_notes/index.hpp"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include "corvane_base/temp_dir.hpp"
#include "corvane_json/record.hpp"
#include "corvane_notes/markdown.hpp"

namespace corvane_notes::index {
namespace {

using corvane_sqlite::Database;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

using corvane_base::TempDir;

// A 26-character note id ending in the number.
std::string note_id(int n) {
  std::string digits = std::to_string(n);
  return std::string(26 - digits.size(), '0').replace(0, 3, "01J") + digits;
}

NoteRow make_row(int n, std::string path, std::string title, std::int64_t modified) {
  NoteRow row;
  row.id = note_id(n);
  row.path = std::move(path);
  row.title = std::move(title);
  row.headed = true;
  row.preview = "preview of " + row.title;
  row.revision = std::string(32, 'a');
  row.size = 100 + n;
  row.modified = modified;
  row.created = modified - 1000;
  row.identity = FileIdentity{2049, 1000 + n};
  row.editable = true;
  return row;
}

// The value of a result that must succeed.
template <class T>
T ok(corvane_base::Result<T, Error> result) {
  EXPECT_TRUE(result) << (result ? "" : result.error().message);
  return result ? std::move(*result) : T{};
}

Index open_index(const std::filesystem::path& file) {
  auto index = Index::open(file);
  EXPECT_TRUE(index) << (index ? "" : index.error().message);
  return std::move(*index);
}

void write(Index& index, const NoteRow& row, std::string_view body = "",
           std::vector<std::string> links = {}) {
  auto written = index.write_note(row, body, links);
  ASSERT_TRUE(written) << written.error().message;
}

std::int64_t scalar(Database& database, std::string_view sql) {
  auto statement = database.prepare(sql);
  EXPECT_TRUE(statement) << (statement ? "" : statement.error().message);
  EXPECT_EQ(statement->step(), true);
  return statement->column_int(0);
}

std::string text_of(Database& database, std::string_view sql) {
  auto statement = database.prepare(sql);
  EXPECT_TRUE(statement) << (statement ? "" : statement.error().message);
  EXPECT_EQ(statement->step(), true);
  return std::string(statement->column_text(0));
}

// Both checks every test ends with: SQLite's own and the full-text table's.
void expect_intact(Index& index) {
  EXPECT_EQ(text_of(index.database(), "PRAGMA integrity_check"), "ok");
  EXPECT_TRUE(index.database().exec("INSERT INTO note_text(note_text, rank) VALUES('integrity-check', 0)"));
}

std::vector<std::string> ids_of(const std::vector<NoteRow>& rows) {
  std::vector<std::string> ids;
  for (const NoteRow& row : rows) ids.push_back(row.id);
  return ids;
}

std::vector<std::string> search_ids(Index& index, std::string_view text, bool trashed = false) {
  std::string expression;
  for (const std::string& phrase : search_phrases(text, 8))
    expression += (expression.empty() ? "" : " ") + phrase;
  auto page = index.search_page(expression, trashed, 50, 0);
  EXPECT_TRUE(page) << (page ? "" : page.error().message);
  return page ? ids_of(*page) : std::vector<std::string>{};
}

TEST(Index, OpeningCreatesTheSchemaOnceAndKeepsTheRows) {
  TempDir dir;
  const NoteRow row = [] {
    NoteRow r = make_row(1, ".trash/Groceries.md", "Groceries", 1718);
    r.origin = "lists/Groceries.md";
    r.trashed_at = 1719;
    r.pinned = true;
    r.headed = false;
    r.identity.reset();
    r.editable = false;
    r.crlf = true;
    r.bom = true;
    return r;
  }();
  {
    Index index = open_index(dir / "index.sqlite");
    Database& database = index.database();
    EXPECT_EQ(scalar(database, "PRAGMA user_version"), 1);
    EXPECT_EQ(text_of(database, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(scalar(database, "PRAGMA foreign_keys"), 1);
    EXPECT_EQ(scalar(database, "PRAGMA synchronous"), 1);
    EXPECT_EQ(scalar(database, "PRAGMA secure_delete"), 2);
    EXPECT_EQ(scalar(database, "PRAGMA trusted_schema"), 0);
    EXPECT_EQ(scalar(database, "PRAGMA cache_size"), -512);
    EXPECT_EQ(scalar(database,
                     "SELECT count(*) FROM pragma_table_list WHERE strict=1 AND name IN "
                     "('notes','note_links','receipts','settings')"),
              4);
    EXPECT_EQ(scalar(database,
                     "SELECT count(*) FROM sqlite_schema WHERE type='index' AND name IN "
                     "('notes_listing','notes_stem','notes_title','note_links_target')"),
              4);
    write(index, row, "milk and eggs");
  }
  Index index = open_index(dir / "index.sqlite");
  EXPECT_EQ(ok(index.note_by_id(row.id)), std::optional<NoteRow>(row));
  EXPECT_EQ(ok(index.note_by_path_key(".trash/groceries.md")), std::optional<NoteRow>(row));
  EXPECT_EQ(ok(index.note_by_id(note_id(2))), std::optional<NoteRow>());
  EXPECT_EQ(ok(index.note_count()), 1);
  EXPECT_THAT(search_ids(index, "eggs", true), ElementsAre(row.id));
  expect_intact(index);
}

TEST(Index, RefusesAnotherVersionAndLeavesItUntouched) {
  for (std::int64_t version : {2, 7, -1}) {
    TempDir dir;
    {
      auto database = Database::open(dir / "index.sqlite", {});
      ASSERT_TRUE(database);
      ASSERT_TRUE(database->exec("PRAGMA user_version=" + std::to_string(version)));
    }
    auto refused = Index::open(dir / "index.sqlite");
    ASSERT_FALSE(refused) << version;
    EXPECT_EQ(refused.error().code, SQLITE_ERROR);
    EXPECT_EQ(refused.error().message, "unsupported notes index version " + std::to_string(version));
    auto database = Database::open(dir / "index.sqlite", {});
    ASSERT_TRUE(database);
    EXPECT_EQ(scalar(*database, "PRAGMA user_version"), version);
    EXPECT_EQ(scalar(*database, "SELECT count(*) FROM sqlite_schema"), 0);
  }
}

TEST(Index, AFailedSchemaLeavesVersionZeroForTheNextOpening) {
  TempDir dir;
  {
    auto database = Database::open(dir / "index.sqlite", {});
    ASSERT_TRUE(database);
    ASSERT_TRUE(database->exec("CREATE TABLE settings(other INTEGER)"));  // the schema's last table clashes
  }
  auto refused = Index::open(dir / "index.sqlite");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "table settings already exists");
  {
    auto database = Database::open(dir / "index.sqlite", {});
    ASSERT_TRUE(database);
    EXPECT_EQ(scalar(*database, "PRAGMA user_version"), 0);
    EXPECT_EQ(scalar(*database, "SELECT count(*) FROM sqlite_schema WHERE name='notes'"), 0);
    ASSERT_TRUE(database->exec("DROP TABLE settings"));
  }
  Index index = open_index(dir / "index.sqlite");
  EXPECT_EQ(scalar(index.database(), "PRAGMA user_version"), 1);
  expect_intact(index);
}

TEST(Index, DoesNotFollowASymbolicLinkAtItsPlace) {
  TempDir dir;
  { Index elsewhere = open_index(dir / "real.sqlite"); }
  std::filesystem::create_symlink(dir / "real.sqlite", dir / "index.sqlite");
  auto refused = Index::open(dir / "index.sqlite");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, SQLITE_CANTOPEN);
}

TEST(Index, RewritingANoteReplacesItsTextAndLinksInPlace) {
  TempDir dir;
  Index index = open_index(dir / "index.sqlite");
  NoteRow row = make_row(1, "Plan.md", "Plan", 1000);
  write(index, row, "apples pears", {"shopping", "garden", "shopping"});
  const std::int64_t rowid = scalar(index.database(), "SELECT rowid FROM notes");
  EXPECT_EQ(scalar(index.database(), "SELECT count(*) FROM note_links"), 2);

  row.title = "Weekly plan";
  row.modified = 2000;
  write(index, row, "oranges", {"garden", "kitchen"});
  EXPECT_EQ(scalar(index.database(), "SELECT rowid FROM notes"), rowid);
  EXPECT_EQ(ok(index.note_by_id(row.id)), std::optional<NoteRow>(row));
  EXPECT_THAT(search_ids(index, "apples"), ElementsAre());
  EXPECT_THAT(search_ids(index, "oranges"), ElementsAre(row.id));
  EXPECT_THAT(search_ids(index, "weekly"), ElementsAre(row.id));
  EXPECT_EQ(text_of(index.database(),
                    "SELECT group_concat(target, ',') FROM (SELECT target FROM note_links "
                    "ORDER BY target)"),
            "garden,kitchen");

  write(index, row, "oranges", {});
  EXPECT_EQ(scalar(index.database(), "SELECT count(*) FROM note_links"), 0);
  expect_intact(index);
}

TEST(Index, ASecondNoteWithTheSamePathKeyChangesNothing) {
  TempDir dir;
  Index index = open_index(dir / "index.sqlite");
  const NoteRow first = make_row(1, "Notes/Plan.md", "Plan", 1000);
  write(index, first, "first body");
  // "notes/plan.md" and "Notes/PLAN.md" share the key: the second cannot be indexed.
  const NoteRow second = make_row(2, "Notes/PLAN.md", "Other", 2000);
  auto refused = index.write_note(second, "second body", std::vector<std::string>{"x"});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().extended_code, SQLITE_CONSTRAINT_UNIQUE);
  EXPECT_FALSE(index.database().in_transaction());
  EXPECT_EQ(ok(index.note_count()), 1);
  EXPECT_THAT(search_ids(index, "second"), ElementsAre());
  EXPECT_THAT(search_ids(index, "first"), ElementsAre(first.id));
  EXPECT_EQ(scalar(index.database(), "SELECT count(*) FROM note_links"), 0);
  // Nor can a path that differs only in its Unicode normal form: "é" composed and decomposed.
  const NoteRow composed = make_row(4, "Caf\u00e9.md", "Cafe", 1000);
  const NoteRow decomposed = make_row(5, "Cafe\u0301.md", "Cafe", 1000);
  write(index, composed);
  auto refused_form = index.write_note(decomposed, "", {});
  ASSERT_FALSE(refused_form);
  EXPECT_EQ(refused_form.error().extended_code, SQLITE_CONSTRAINT_UNIQUE);

  NoteRow short_id = make_row(3, "Short.md", "Short", 1000);
  short_id.id = "01J";
  auto checked = index.write_note(short_id, "", {});
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().extended_code, SQLITE_CONSTRAINT_CHECK);
  expect_intact(index);
}

TEST(Index, RemovingANoteTakesEverythingOfItAndNothingElse) {
  TempDir dir;
  Index index = open_index(dir / "index.sqlite");
  NoteRow trashed = make_row(1, ".trash/Gone.md", "Gone", 1000);
  trashed.origin = "Gone.md";
  trashed.trashed_at = 5000;
  const NoteRow kept = make_row(2, "Kept.md", "Kept", 1000);
  write(index, trashed, "vanishing words", {"kept"});
  write(index, kept, "staying words", {"gone"});
  for (const auto& [request, id] : {std::pair{"r1", trashed.id}, {"r2", kept.id}, {"r3", trashed.id}}) {
    ASSERT_TRUE(index.record_receipt(request, id));
  }
  ASSERT_TRUE(index.set_setting("named-after:" + trashed.id, "Old title"));
  ASSERT_TRUE(index.set_setting("named-after:" + kept.id, "Kept title"));

  ASSERT_TRUE(index.remove_note(trashed.id));
  EXPECT_EQ(ok(index.note_by_id(trashed.id)), std::optional<NoteRow>());
  EXPECT_EQ(ok(index.receipt("r1")), std::optional<std::string>());
  EXPECT_EQ(ok(index.receipt("r3")), std::optional<std::string>());
  EXPECT_EQ(ok(index.receipt("r2")), std::optional<std::string>(kept.id));
  EXPECT_EQ(ok(index.setting("named-after:" + trashed.id)), std::optional<std::string>());
  EXPECT_EQ(ok(index.setting("named-after:" + kept.id)), std::optional<std::string>("Kept title"));
  EXPECT_EQ(scalar(index.database(), "SELECT count(*) FROM note_links"), 1);
  EXPECT_THAT(search_ids(index, "words", true), ElementsAre());
  EXPECT_THAT(search_ids(index, "words"), ElementsAre(kept.id));

  ASSERT_TRUE(index.remove_note(note_id(99)));
  EXPECT_EQ(ok(index.note_count()), 1);
  expect_intact(index);
}

TEST(Index, UpdatingAPlaceLeavesTitleTextAndLinks) {
  TempDir dir;
  Index index = open_index(dir / "index.sqlite");
  NoteRow row = make_row(1, "Draft.md", "Heading", 1000);
  write(index, row, "body words", {"target"});

  row.path = ".trash/Draft.md";
  row.origin = "Draft.md";
  row.trashed_at = 9000;
  row.pinned = true;
  row.size = 7;
  row.modified = 3000;
  row.identity = FileIdentity{1, 2};
  NoteRow written = row;
  row.title = "ignored";  // update_note never writes the title
  row.preview = "ignored";
  ASSERT_TRUE(index.update_note(row));
  EXPECT_EQ(ok(index.note_by_id(row.id)), std::optional<NoteRow>(written));
  EXPECT_EQ(text_of(index.database(), "SELECT title_key||'|'||stem_key||'|'||path_key FROM notes"),
            "heading|draft|.trash/draft.md");
  EXPECT_THAT(search_ids(index, "body", true), ElementsAre(row.id));
  EXPECT_EQ(scalar(index.database(), "SELECT count(*) FROM note_links"), 1);

  row.identity.reset();
  ASSERT_TRUE(index.update_note(row));
  EXPECT_EQ(ok(index.note_by_id(row.id))->identity, std::nullopt);
  expect_intact(index);
}

TEST(Index, ListingPagesFollowTheCursorThroughEveryNote) {
  TempDir dir;
  Index index = open_index(dir / "index.sqlite");
  struct Note {
    int n;
    bool pinned;
    std::int64_t modified;
    bool trashed;
  };
  // The expected order of the live notes: pinned first, then newer, then the larger id.
  const std::vector<Note> notes = {
      {1, false, 500, false}, {2, true, 100, false}, {3, false, 900, false}, {4, false, 500, false},
      {5, true, 100, false},  {6, false, 900, true}, {7, true, 50, true},    {8, false, -5, false},
  };
  for (const Note& note : notes) {
    NoteRow row = make_row(note.n, "n" + std::to_string(note.n) + ".md", "Note", note.modified);
    row.pinned = note.pinned;
    if (note.trashed) {
      row.path = ".trash/" + row.path;
      row.trashed_at = 1;
    }
    write(index, row);
  }
  const std::vector<std::string> live = {note_id(5), note_id(2), note_id(3),
                                         note_id(4), note_id(1), note_id(8)};
  const std::vector<std::string> trash = {note_id(7), note_id(6)};

  for (std::int64_t page_size : {1, 2, 4, 6, 10}) {
    for (bool trashed : {false, true}) {
      std::vector<std::string> seen;
      ListingAfter after;  // the first page: pinned 2 lets pinned and unpinned notes pass
      for (int guard = 0; guard < 20; ++guard) {
        auto rows = ok(index.listing_page(trashed, after, page_size + 1));
        const bool more = static_cast<std::int64_t>(rows.size()) > page_size;
        if (more) rows.resize(static_cast<std::size_t>(page_size));
        for (const NoteRow& row : rows) seen.push_back(row.id);
        auto cursor = more ? listing_cursor(&rows.back()) : std::nullopt;
        if (!cursor) break;
        // The cursor's three parts are the next page's keys.
        const NoteRow& last = rows.back();
        EXPECT_EQ(*cursor,
                  std::string(last.pinned ? "1" : "0") + ":" + std::to_string(last.modified) + ":" + last.id);
        after = ListingAfter{last.pinned ? 1 : 0, last.modified, last.id};
      }
      EXPECT_EQ(seen, trashed ? trash : live) << "page size " << page_size;
    }
  }
  EXPECT_THAT(ids_of(ok(index.listing_page(false, ListingAfter{}, 100))), ElementsAreArray(live));
}

// A note file written into the folder and read back through it, as the folder scan reads one.
folder::NoteFile put_file(const folder::Folder& notes, const std::filesystem::path& root,
                          const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories((root / path).parent_path());
  { std::ofstream(root / path, std::ios::binary) << bytes; }
  auto file = notes.read(path);
  EXPECT_TRUE(file);
  return file ? std::move(*file) : folder::NoteFile{};
}

TEST(Index, UpsertReadsTheFileAndKeepsPinCreationAndTrashState) {
  TempDir dir;
  std::filesystem::create_directories(dir / "Notes");
  auto notes = folder::Folder::open((dir / "Notes").string());
  ASSERT_TRUE(notes);
  const std::filesystem::path root = dir / "Notes";
  {
    Index index = open_index(dir / "index.sqlite");
    // A new note: the base is the row just read from its file.
    auto file =
        put_file(*notes, root, "Lists/Groceries.md", "# Groceries\n\nMilk and eggs, see [[Recipes]].\n");
    NoteRow base = markdown::row_from_file(note_id(1), "Lists/Groceries.md", file).row;
    base.created = 42;
    NoteRow written = ok(index.upsert_note(base, "Lists/Groceries.md", file, false, 1000));
    EXPECT_EQ(written.title, "Groceries");
    EXPECT_TRUE(written.headed);
    EXPECT_EQ(written.preview, "Milk and eggs, see Recipes.");
    EXPECT_EQ(written.created, 42);
    EXPECT_EQ(written.revision, markdown::revision_of(file.bytes));
    EXPECT_EQ(written.identity,
              (FileIdentity{file.stat.identity->dev, static_cast<std::int64_t>(file.stat.identity->ino)}));
    EXPECT_EQ(ok(index.note_by_id(note_id(1))), std::optional<NoteRow>(written));
    EXPECT_EQ(ids_of(ok(index.backlinks_page(note_id(2), "recipes", std::nullopt))), ids_of({written}));
    EXPECT_EQ(ok(index.resolve_key("groceries"))->id, note_id(1));

    // Pinned, then edited outside: re-read under the same id, pin and creation time kept.
    written.pinned = true;
    ASSERT_TRUE(index.update_note(written));
    file = put_file(*notes, root, "Lists/Groceries.md", "Shopping for [[Dinner]]\r\n");
    NoteRow reread = ok(index.upsert_note(written, "Lists/Groceries.md", file, false, 2000));
    EXPECT_TRUE(reread.pinned);
    EXPECT_EQ(reread.created, 42);
    EXPECT_EQ(reread.title, "Groceries");  // no heading now: the file's stem
    EXPECT_FALSE(reread.headed);
    EXPECT_TRUE(reread.crlf);
    EXPECT_THAT(search_ids(index, "milk"), ElementsAre());
    EXPECT_THAT(search_ids(index, "shopping"), ElementsAre(note_id(1)));
    EXPECT_EQ(text_of(index.database(), "SELECT group_concat(target) FROM note_links"), "dinner");

    // Moved to the trash: trashed now, from where it was; the stem key still follows the old name.
    std::filesystem::create_directories(root / ".trash");
    std::filesystem::rename(root / "Lists/Groceries.md", root / ".trash/Groceries.md");
    file = *notes->read(".trash/Groceries.md");
    NoteRow trashed = ok(index.upsert_note(reread, ".trash/Groceries.md", file, true, 3000));
    EXPECT_EQ(trashed.origin, "Lists/Groceries.md");
    EXPECT_EQ(trashed.trashed_at, 3000);
    EXPECT_EQ(ok(index.resolve_key("groceries")), std::nullopt);
    EXPECT_EQ(text_of(index.database(), "SELECT stem_key FROM notes"), "groceries");
    EXPECT_THAT(search_ids(index, "shopping", true), ElementsAre(note_id(1)));

    // Two files whose paths differ only in letter case: the second cannot be indexed.
    auto lower = put_file(*notes, root, "plan.md", "one");
    auto upper = put_file(*notes, root, "PLAN.md", "two");
    ASSERT_TRUE(index.upsert_note(markdown::row_from_file(note_id(2), "plan.md", lower).row, "plan.md", lower,
                                  false, 4000));
    auto clash = index.upsert_note(markdown::row_from_file(note_id(3), "PLAN.md", upper).row, "PLAN.md",
                                   upper, false, 4000);
    ASSERT_FALSE(clash);
    EXPECT_EQ(clash.error().extended_code, SQLITE_CONSTRAINT_UNIQUE);
    EXPECT_EQ(ok(index.note_count()), 2);
    expect_intact(index);
  }
  Index reopened = open_index(dir / "index.sqlite");
  EXPECT_EQ(ok(reopened.note_by_id(note_id(1)))->trashed_at, 3000);
  EXPECT_THAT(search_ids(reopened, "one"), ElementsAre(note_id(2)));
  expect_intact(reopened);
}

TEST(Index, APathIsTakenByAnotherRowOrAnythingInTheFolder) {
  TempDir dir;
  std::filesystem::create_directories(dir / "Notes/sub");
  auto folder = folder::Folder::open((dir / "Notes").string());
  ASSERT_TRUE(folder);
  Index index = open_index(dir / "index.sqlite");
  write(index, make_row(1, "Plan.md", "Plan", 1000));  // a row whose file is not (yet) there
  std::filesystem::create_directory(dir / "Notes/Folder.md");
  { std::ofstream(dir / "Notes/sub/Loose.md") << "not indexed"; }
  std::filesystem::create_symlink(dir / "elsewhere.md", dir / "Notes/Link.md");  // dangling
  std::filesystem::create_symlink(dir / "Notes/sub", dir / "Notes/linked");

  struct Case {
    std::string candidate;
    std::optional<std::string_view> current;
    bool taken;
  };
  const std::vector<Case> cases = {
      {"Plan.md", std::nullopt, true},  // another row's path key
      {"PLAN.md", std::nullopt, true},  // in another letter case
      {"PLAN.md", "Plan.md", false},    // the note's own place
      {"PLAN.md", "plan.md", false},          {"PLAN.md", "Other.md", true}, {"Free.md", std::nullopt, false},
      {"sub/Loose.md", std::nullopt, true},    // a file the index does not know
      {"Folder.md", std::nullopt, true},       // a folder of that name
      {"Link.md", std::nullopt, true},         // a symbolic link, not followed
      {"linked/New.md", std::nullopt, false},  // the place does not resolve
      {"sub/New.md", std::nullopt, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(index.path_taken(*folder, c.candidate, c.current), c.taken) << c.candidate;
  }
}

TEST(Index, NotesBelowAFolderAreFoundByItsKey) {
  TempDir dir;
  Index index = open_index(dir / "index.sqlite");
  write(index, make_row(1, "Box.md/In.md", "In", 1000));
  write(index, make_row(2, "Box.md0.md", "Beside", 1000));
  write(index, make_row(3, "box.mdx/Other.md", "Other", 1000));

  struct Case {
    std::string_view folder_key;
    bool holds;
  };
  const Case cases[] = {
      {"box.md", true},   {"box.mdx", true},       {"box", false},
      {"box.md0", false}, {"box.md/in.md", false}, {"other.md", false},
  };
  for (const Case& c : cases) EXPECT_EQ(ok(index.holds_notes_below(c.folder_key)), c.holds) << c.folder_key;
}

TEST(Index, SummariesShowWhereATrashedNoteCameFrom) {
  NoteRow live = make_row(1, "Lists/Plan.md", "Plan", 1718);
  live.pinned = true;
  live.created = -5;
  NoteRow trashed = make_row(2, ".trash/Old.md", "Old", 20);
  trashed.origin = "Lists/Old.md";
  trashed.trashed_at = 30;
  trashed.editable = false;
  NoteRow trashed_without_origin = trashed;
  trashed_without_origin.origin.reset();

  EXPECT_EQ(
      corvane_json::to_json(summary_of_row(live)),
      R"({"id":"01J00000000000000000000001","revision":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa","title":"Plan",)"
      R"("preview":"preview of Plan","pinned":true,"trashed":false,"editable":true,"created_at":"-5",)"
      R"("modified_at":"1718","path":"Lists/Plan.md"})");
  const auto summary = summary_of_row(trashed);
  EXPECT_TRUE(summary.trashed);
  EXPECT_FALSE(summary.editable);
  EXPECT_EQ(summary.path, "Lists/Old.md");
  EXPECT_EQ(summary.created_at, "-980");
  EXPECT_EQ(summary_of_row(trashed_without_origin).path, ".trash/Old.md");
}

TEST(Index, TrashStateFollowsTheRowItReplaces) {
  struct Case {
    std::string base_path;
    std::optional<std::string> base_origin;
    std::optional<std::int64_t> base_trashed_at;
    std::string new_path;
    bool in_trash;
    std::optional<std::string> origin;
    std::optional<std::int64_t> trashed_at;
  };
  const std::vector<Case> cases = {
      // Out of the trash: neither, whatever the base had.
      {".trash/a.md", "lists/a.md", 5, "lists/a.md", false, std::nullopt, std::nullopt},
      {"a.md", std::nullopt, std::nullopt, "b.md", false, std::nullopt, std::nullopt},
      // Already trashed: kept as they were.
      {".trash/a.md", "lists/a.md", 5, ".trash/a 2.md", true, "lists/a.md", 5},
      // Going to the trash now: from where the base was.
      {"lists/a.md", std::nullopt, std::nullopt, ".trash/a.md", true, "lists/a.md", 99},
      // A new note found in the trash, or a base already under ".trash" without a trash time.
      {"", std::nullopt, std::nullopt, ".trash/found.md", true, "found.md", 99},
      {".trash/x.md", std::nullopt, std::nullopt, ".trash/x.md", true, "x.md", 99},
  };
  for (const Case& c : cases) {
    NoteRow base = make_row(1, c.base_path, "T", 1);
    base.origin = c.base_origin;
    base.trashed_at = c.base_trashed_at;
    NoteRow row = make_row(1, c.new_path, "T", 2);
    row.origin = "stale";
    row.trashed_at = 77;
    set_trash_state(row, base, c.in_trash, 99);
    EXPECT_EQ(row.origin, c.origin) << c.base_path << " -> " << c.new_path;
    EXPECT_EQ(row.trashed_at, c.trashed_at) << c.base_path << " -> " << c.new_path;
  }
}

TEST(Index, ARowMatchesAFileBySizeTimeAndIdentity) {
  NoteRow row = make_row(1, "a.md", "A", 500);
  row.size = 10;
  row.identity = FileIdentity{7, -2};  // an inode above the signed range, kept bit for bit
  const folder::NoteStat file{folder::FileIdentity{7, std::uint64_t{0xFFFF'FFFF'FFFF'FFFE}}, 10, 500, 400};
  EXPECT_EQ(stored_identity(file), row.identity);
  EXPECT_EQ(stored_identity(folder::NoteStat{}), std::nullopt);

  struct Case {
    const char* name;
    std::optional<FileIdentity> row_identity;
    folder::NoteStat stat;
    bool matches;
    bool same;
  };
  const Case cases[] = {
      {"the same file", row.identity, file, true, true},
      {"another size", row.identity, {file.identity, 11, 500, 400}, false, true},
      {"another time", row.identity, {file.identity, 10, 501, 400}, false, true},
      {"another inode", row.identity, {folder::FileIdentity{7, 3}, 10, 500, 400}, false, false},
      {"another device",
       row.identity,
       {folder::FileIdentity{8, file.identity->ino}, 10, 500, 400},
       false,
       false},
      {"no identity in the row", std::nullopt, file, true, false},
      {"no identity of the file", row.identity, {std::nullopt, 10, 500, 400}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    row.identity = c.row_identity;
    EXPECT_EQ(row_matches_stat(row, c.stat), c.matches);
    EXPECT_EQ(same_identity(row, c.stat), c.same);
  }
}

TEST(Index, CursorAndPhrasesOfTheCalls) {
  NoteRow pinned = make_row(1, "a.md", "A", 1718);
  pinned.pinned = true;
  const NoteRow unpinned = make_row(2, "b.md", "B", -3);
  EXPECT_EQ(listing_cursor(&pinned), "1:1718:" + note_id(1));
  EXPECT_EQ(listing_cursor(&unpinned), "0:-3:" + note_id(2));
  EXPECT_EQ(listing_cursor(nullptr), std::nullopt);

  struct Case {
    std::string text;
    std::vector<std::string> phrases;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {" \t\n\u3000 ", {}},
      {"milk", {"\"milk\"*"}},
      {"  milk\u00a0 eggs\u2003bread ", {"\"milk\"*", "\"eggs\"*", "\"bread\"*"}},
      {"\"", {"\"\"\"\"*"}},
      {"say \"hi\"", {"\"say\"*", "\"\"\"hi\"\"\"*"}},
      {"caf\u00e9 na\u00efve", {"\"caf\u00e9\"*", "\"na\u00efve\"*"}},
      {"1 2 3 4 5 6 7 8 9 10",
       {"\"1\"*", "\"2\"*", "\"3\"*", "\"4\"*", "\"5\"*", "\"6\"*", "\"7\"*", "\"8\"*"}},
  };
  for (const Case& c : cases) EXPECT_EQ(search_phrases(c.text, 8), c.phrases) << c.text;
}

TEST(Index, SearchMatchesPrefixesAndRanksTitlesFirst) {
  TempDir dir;
  Index index = open_index(dir / "index.sqlite");
  write(index, make_row(1, "a.md", "Shopping", 100), "milk and café au lait");
  write(index, make_row(2, "b.md", "Garden", 200), "plant beans before shopping");
  write(index, make_row(3, "c.md", "Recipes", 300), "beans with \"quoted\" words");
  NoteRow trashed = make_row(4, ".trash/d.md", "Shopping list", 400);
  trashed.trashed_at = 1;
  write(index, trashed, "old milk");

  struct Case {
    std::string text;
    bool trashed;
    std::vector<std::string> ids;
  };
  const std::vector<Case> cases = {
      {"shopping", false, {note_id(1), note_id(2)}},  // the title outranks the body
      {"shop", false, {note_id(1), note_id(2)}},      // every word is a prefix
      {"beans", false, {note_id(3), note_id(2)}},     // equal ranks: newer first
      {"cafe", false, {note_id(1)}},                  // diacritics removed
      {"CAFÉ AU", false, {note_id(1)}},
      {"beans plant", false, {note_id(2)}},  // every word must match
      {"\"quoted\"", false, {note_id(3)}},
      {"quoted\"", false, {note_id(3)}},  // the tokenizer drops the quote of the word
      {"milk", true, {note_id(4)}},
      {"nothing", false, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(search_ids(index, c.text, c.trashed), c.ids) << c.text;

  auto first = ok(index.search_page("\"beans\"*", false, 1, 0));
  auto second = ok(index.search_page("\"beans\"*", false, 1, 1));
  EXPECT_EQ(ids_of(first), std::vector<std::string>{note_id(3)});
  EXPECT_EQ(ids_of(second), std::vector<std::string>{note_id(2)});
  EXPECT_TRUE(ok(index.search_page("\"beans\"*", false, 5, 2)).empty());

  auto broken = index.search_page("\"unclosed", false, 5, 0);
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().message, "unterminated string");
}

TEST(Index, KeysResolveToLiveNotesStemFirst) {
  TempDir dir;
  Index index = open_index(dir / "index.sqlite");
  write(index, make_row(1, "Plan.md", "Something else", 100));  // stem key "plan"
  write(index, make_row(2, "x.md", "Plan", 900));               // title key "plan", newer
  write(index, make_row(3, "y.md", "Ideas", 100));
  write(index, make_row(4, "z.md", "Ideas", 200));
  NoteRow trashed = make_row(5, ".trash/Old.md", "Gone", 999);
  trashed.origin = "Old.md";
  trashed.trashed_at = 1;
  write(index, trashed);

  struct Case {
    std::string key;
    std::optional<int> note;
  };
  const std::vector<Case> cases = {
      {"plan", 1}, {"ideas", 4}, {"x", 2}, {"old", std::nullopt}, {"gone", std::nullopt}, {"", std::nullopt},
  };
  for (const Case& c : cases) {
    auto found = ok(index.resolve_key(c.key));
    EXPECT_EQ(found ? std::optional<std::string>(found->id) : std::nullopt,
              c.note ? std::optional<std::string>(note_id(*c.note)) : std::nullopt)
        << c.key;
  }
  // The trashed note keeps answering to its old name in its keys, though resolving skips it.
  EXPECT_EQ(text_of(index.database(), "SELECT stem_key FROM notes WHERE title='Gone'"), "old");
}

TEST(Index, BacklinksListOtherLiveNotesLinkingToAKey) {
  TempDir dir;
  Index index = open_index(dir / "index.sqlite");
  const NoteRow target = make_row(1, "Plan.md", "Weekly", 100);
  write(index, target, "", {"plan"});  // links to itself: never its own backlink
  write(index, make_row(2, "a.md", "A", 300), "", {"plan", "other"});
  write(index, make_row(3, "b.md", "B", 500), "", {"weekly"});
  write(index, make_row(4, "c.md", "C", 400), "", {"other"});
  NoteRow trashed = make_row(5, ".trash/d.md", "D", 600);
  trashed.trashed_at = 1;
  write(index, trashed, "", {"plan"});

  EXPECT_EQ(ok(index.note_keys(target.id)),
            std::optional(std::pair<std::string, std::string>("plan", "weekly")));
  EXPECT_EQ(ok(index.note_keys(trashed.id)), std::nullopt);
  EXPECT_EQ(ok(index.note_keys(note_id(99))), std::nullopt);

  struct Case {
    std::optional<std::string_view> key_a;
    std::optional<std::string_view> key_b;
    std::vector<std::string> ids;
  };
  const std::vector<Case> cases = {
      {"plan", "weekly", {note_id(3), note_id(2)}},
      {"plan", std::nullopt, {note_id(2)}},
      {std::nullopt, "weekly", {note_id(3)}},
      {std::nullopt, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ids_of(ok(index.backlinks_page(target.id, c.key_a, c.key_b))), c.ids);
  }

  // At most 100 backlinks, newest first.
  for (int n = 10; n < 115; ++n)
    write(index, make_row(n, "l" + std::to_string(n) + ".md", "L", n), "", {"plan"});
  auto many = ok(index.backlinks_page(target.id, "plan", std::nullopt));
  ASSERT_EQ(many.size(), 100u);
  EXPECT_EQ(many.front().id, note_id(2));
  EXPECT_EQ(many.back().id, note_id(16));
}

TEST(Index, SettingsAreSetReplacedAndCleared) {
  TempDir dir;
  Index index = open_index(dir / "index.sqlite");
  const std::string key = std::string(kNamedAfterPrefix) + note_id(1);
  EXPECT_EQ(ok(index.setting(key)), std::nullopt);
  ASSERT_TRUE(index.set_setting(key, "First title"));
  ASSERT_TRUE(index.set_setting(key, "Second title"));
  ASSERT_TRUE(index.set_setting(kLegacyImportedKey, "1"));
  EXPECT_EQ(ok(index.setting(key)), "Second title");
  EXPECT_EQ(ok(index.clear_setting(key)), 1);
  EXPECT_EQ(ok(index.clear_setting(key)), 0);  // a missing key is no failure
  EXPECT_EQ(ok(index.setting(key)), std::nullopt);
  EXPECT_EQ(ok(index.setting(kLegacyImportedKey)), "1");
}

TEST(Index, OnlyTheNewestReceiptsAreKept) {
  TempDir dir;
  {
    Index index = open_index(dir / "index.sqlite");
    for (int n = 1; n <= 513; ++n)
      ASSERT_TRUE(index.record_receipt("request-" + std::to_string(n), note_id(n)));
    EXPECT_EQ(ok(index.receipt("request-1")), std::nullopt);
    EXPECT_EQ(ok(index.receipt("request-2")), note_id(2));
    EXPECT_EQ(ok(index.receipt("request-513")), note_id(513));
    EXPECT_EQ(scalar(index.database(), "SELECT count(*) FROM receipts"), 512);
    // Recording a kept request again makes it the newest, so the next trim spares it.
    ASSERT_TRUE(index.record_receipt("request-2", note_id(700)));
    ASSERT_TRUE(index.record_receipt("request-514", note_id(514)));
  }
  Index index = open_index(dir / "index.sqlite");
  EXPECT_EQ(ok(index.receipt("request-2")), note_id(700));
  EXPECT_EQ(ok(index.receipt("request-3")), std::nullopt);
  EXPECT_EQ(scalar(index.database(), "SELECT count(*) FROM receipts"), 512);
  expect_intact(index);
}

}  // namespace
}  // namespace corvane_notes::index
