#include "corvane_notes/index.hpp"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

namespace corvane_notes::index {
namespace {

using corvane_sqlite::Database;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "corvane-index-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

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

// The keys the index's users compute; the tests give them by hand (ASCII only, so lower-casing is enough).
std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}
NoteKeys keys_for(const NoteRow& row) {
  std::string named = row.origin.value_or(row.path);
  std::string stem = named.substr(named.rfind('/') + 1);
  stem = stem.substr(0, stem.size() - 3);
  return NoteKeys{lower(row.path), lower(row.title), lower(stem)};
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
  auto written = index.write_note(row, keys_for(row), body, links);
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
  auto refused = index.write_note(second, keys_for(second), "second body", std::vector<std::string>{"x"});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().extended_code, SQLITE_CONSTRAINT_UNIQUE);
  EXPECT_FALSE(index.database().in_transaction());
  EXPECT_EQ(ok(index.note_count()), 1);
  EXPECT_THAT(search_ids(index, "second"), ElementsAre());
  EXPECT_THAT(search_ids(index, "first"), ElementsAre(first.id));
  EXPECT_EQ(scalar(index.database(), "SELECT count(*) FROM note_links"), 0);
  EXPECT_EQ(ok(index.path_key_taken("notes/plan.md")), true);
  EXPECT_EQ(ok(index.path_key_taken("notes/other.md")), false);

  NoteRow short_id = make_row(3, "Short.md", "Short", 1000);
  short_id.id = "01J";
  auto checked = index.write_note(short_id, keys_for(short_id), "", {});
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
  ASSERT_TRUE(index.update_note(row, keys_for(row)));
  EXPECT_EQ(ok(index.note_by_id(row.id)), std::optional<NoteRow>(written));
  EXPECT_EQ(text_of(index.database(), "SELECT title_key||'|'||stem_key||'|'||path_key FROM notes"),
            "heading|draft|.trash/draft.md");
  EXPECT_THAT(search_ids(index, "body", true), ElementsAre(row.id));
  EXPECT_EQ(scalar(index.database(), "SELECT count(*) FROM note_links"), 1);

  row.identity.reset();
  ASSERT_TRUE(index.update_note(row, keys_for(row)));
  EXPECT_EQ(ok(index.note_by_id(row.id))->identity, std::nullopt);
  expect_intact(index);
}

}  // namespace
}  // namespace corvane_notes::index
