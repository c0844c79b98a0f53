#include "corvane_notes/index.hpp"

#include <utility>

#include <sqlite3.h>
#include <sys/stat.h>

#include "corvane_base/text.hpp"
#include "corvane_notes/markdown.hpp"
#include "corvane_notes/names.hpp"
#include "corvane_sqlite/transaction.hpp"

namespace corvane_notes::index {

namespace {

using corvane_sqlite::CachedStatement;
using corvane_sqlite::Database;
using corvane_sqlite::Statement;
using corvane_sqlite::Transaction;

// --- Statement texts ---------------------------------------------------------------------------------------
// Written out in full with their column lists in place; the pieces of a long statement follow one another
// on lines of their own.

#define CORVANE_INDEX_COLUMNS                                                                              \
  "id,path,origin,trashed_at,pinned,title,headed,preview,revision,size,modified,created,dev,ino,editable," \
  "crlf,bom"
#define CORVANE_INDEX_JOINED_COLUMNS                                                                    \
  "n.id,n.path,n.origin,n.trashed_at,n.pinned,n.title,n.headed,n.preview,n.revision,n.size,n.modified," \
  "n.created,n.dev,n.ino,n.editable,n.crlf,n.bom"

constexpr std::string_view kPragmas =
    "PRAGMA journal_mode=WAL;\n"
    "PRAGMA synchronous=NORMAL;\n"
    "PRAGMA foreign_keys=ON;\n"
    "PRAGMA secure_delete=FAST;\n"
    "PRAGMA trusted_schema=OFF;\n"
    "PRAGMA cache_size=-512;";

constexpr std::string_view kSchema =
    "BEGIN;\n"
    "CREATE TABLE notes(\n"
    "  id TEXT PRIMARY KEY NOT NULL CHECK(length(id)=26),\n"
    "  path TEXT NOT NULL,\n"
    "  path_key TEXT NOT NULL UNIQUE,\n"
    "  origin TEXT,\n"
    "  trashed_at INTEGER,\n"
    "  pinned INTEGER NOT NULL CHECK(pinned IN (0,1)),\n"
    "  title TEXT NOT NULL,\n"
    "  title_key TEXT NOT NULL,\n"
    "  stem_key TEXT NOT NULL,\n"
    "  headed INTEGER NOT NULL CHECK(headed IN (0,1)),\n"
    "  preview TEXT NOT NULL,\n"
    "  revision TEXT NOT NULL,\n"
    "  size INTEGER NOT NULL,\n"
    "  modified INTEGER NOT NULL,\n"
    "  created INTEGER NOT NULL,\n"
    "  dev INTEGER,\n"
    "  ino INTEGER,\n"
    "  editable INTEGER NOT NULL CHECK(editable IN (0,1)),\n"
    "  crlf INTEGER NOT NULL CHECK(crlf IN (0,1)),\n"
    "  bom INTEGER NOT NULL CHECK(bom IN (0,1))\n"
    ") STRICT;\n"
    "CREATE INDEX notes_listing ON notes(trashed_at IS NOT NULL, pinned DESC, modified DESC, id DESC);\n"
    "CREATE INDEX notes_stem ON notes(stem_key);\n"
    "CREATE INDEX notes_title ON notes(title_key);\n"
    "CREATE TABLE note_links(\n"
    "  source TEXT NOT NULL REFERENCES notes(id) ON DELETE CASCADE,\n"
    "  target TEXT NOT NULL,\n"
    "  PRIMARY KEY(source, target)\n"
    ") STRICT, WITHOUT ROWID;\n"
    "CREATE INDEX note_links_target ON note_links(target);\n"
    "CREATE VIRTUAL TABLE note_text USING fts5(title, body, content='', contentless_delete=1,\n"
    "  tokenize='unicode61 remove_diacritics 2', prefix='2 3');\n"
    "CREATE TABLE receipts(\n"
    "  request_id TEXT PRIMARY KEY NOT NULL,\n"
    "  id TEXT NOT NULL,\n"
    "  sequence INTEGER NOT NULL\n"
    ") STRICT;\n"
    "CREATE TABLE settings(key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL) STRICT;\n"
    "PRAGMA user_version=1;\n"
    "COMMIT;";

constexpr std::string_view kNoteById = "SELECT " CORVANE_INDEX_COLUMNS " FROM notes WHERE id=?1";
constexpr std::string_view kNoteByPathKey = "SELECT " CORVANE_INDEX_COLUMNS " FROM notes WHERE path_key=?1";
constexpr std::string_view kAllNotes = "SELECT " CORVANE_INDEX_COLUMNS " FROM notes";
constexpr std::string_view kResolveKey =
    "SELECT " CORVANE_INDEX_COLUMNS
    " FROM notes WHERE trashed_at IS NULL AND (stem_key=?1 OR title_key=?1)\n"
    "  ORDER BY stem_key=?1 DESC, modified DESC LIMIT 1";
constexpr std::string_view kNoteCount = "SELECT count(*) FROM notes";

constexpr std::string_view kListingPage =
    "SELECT " CORVANE_INDEX_COLUMNS
    " FROM notes WHERE (trashed_at IS NOT NULL)=?1\n"
    "  AND (pinned<?2 OR (pinned=?2 AND (modified<?3 OR (modified=?3 AND id<?4))))\n"
    "  ORDER BY trashed_at IS NOT NULL, pinned DESC, modified DESC, id DESC LIMIT ?5";
constexpr std::string_view kSearchPage =
    "SELECT " CORVANE_INDEX_JOINED_COLUMNS
    " FROM note_text JOIN notes n ON n.rowid=note_text.rowid\n"
    "  WHERE note_text MATCH ?1 AND (n.trashed_at IS NOT NULL)=?2\n"
    "  ORDER BY bm25(note_text, 8.0, 1.0), n.modified DESC LIMIT ?3 OFFSET ?4";
constexpr std::string_view kNoteKeys =
    "SELECT stem_key,title_key FROM notes WHERE id=?1 AND trashed_at IS NULL";
constexpr std::string_view kBacklinksPage =
    "SELECT " CORVANE_INDEX_JOINED_COLUMNS
    " FROM notes n WHERE n.trashed_at IS NULL AND n.id<>?1 AND EXISTS(\n"
    "  SELECT 1 FROM note_links l WHERE l.source=n.id\n"
    "  AND (l.target=?2 OR l.target=?3))\n"
    "  ORDER BY n.modified DESC LIMIT ?4";

#undef CORVANE_INDEX_COLUMNS
#undef CORVANE_INDEX_JOINED_COLUMNS

constexpr std::string_view kRowidOfId = "SELECT rowid FROM notes WHERE id=?1";
constexpr std::string_view kDeleteText = "DELETE FROM note_text WHERE rowid=?1";
constexpr std::string_view kUpsertNote =
    "INSERT INTO notes(id,path,path_key,origin,trashed_at,pinned,title,title_key,stem_key,headed,preview,"
    "revision,size,modified,created,dev,ino,editable,crlf,bom)\n"
    "  VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16,?17,?18,?19,?20)\n"
    "  ON CONFLICT(id) DO UPDATE SET path=excluded.path,path_key=excluded.path_key,origin=excluded.origin,\n"
    "  "
    "trashed_at=excluded.trashed_at,pinned=excluded.pinned,title=excluded.title,title_key=excluded.title_key,"
    "\n"
    "  "
    "stem_key=excluded.stem_key,headed=excluded.headed,preview=excluded.preview,revision=excluded.revision,\n"
    "  "
    "size=excluded.size,modified=excluded.modified,created=excluded.created,dev=excluded.dev,ino=excluded."
    "ino,\n"
    "  editable=excluded.editable,crlf=excluded.crlf,bom=excluded.bom";
constexpr std::string_view kInsertText = "INSERT INTO note_text(rowid,title,body) VALUES(?1,?2,?3)";
constexpr std::string_view kDeleteLinks = "DELETE FROM note_links WHERE source=?1";
constexpr std::string_view kInsertLink = "INSERT OR IGNORE INTO note_links(source,target) VALUES(?1,?2)";
constexpr std::string_view kUpdateNote =
    "UPDATE notes SET path=?2,path_key=?3,origin=?4,trashed_at=?5,pinned=?6,stem_key=?7,size=?8,modified=?9,"
    "dev=?10,ino=?11 WHERE id=?1";
constexpr std::string_view kDeleteNote = "DELETE FROM notes WHERE id=?1";
constexpr std::string_view kDeleteReceiptsOfNote = "DELETE FROM receipts WHERE id=?1";
// The keys below a folder lie between its key followed by "/" and its key followed by "0", the character
// after "/": a range the unique index on path_key serves.
constexpr std::string_view kNotesBelow =
    "SELECT EXISTS(SELECT 1 FROM notes WHERE path_key>?1 AND path_key<?2)";
constexpr std::string_view kPathKeyTaken = "SELECT EXISTS(SELECT 1 FROM notes WHERE path_key=?1)";

constexpr std::string_view kSetting = "SELECT value FROM settings WHERE key=?1";
constexpr std::string_view kSetSetting =
    "INSERT INTO settings(key,value) VALUES(?1,?2) ON CONFLICT(key) DO UPDATE SET value=excluded.value";
constexpr std::string_view kClearSetting = "DELETE FROM settings WHERE key=?1";

constexpr std::string_view kReceipt = "SELECT id FROM receipts WHERE request_id=?1";
constexpr std::string_view kRecordReceipt =
    "INSERT OR REPLACE INTO receipts(request_id,id,sequence)\n"
    "  VALUES(?1,?2,coalesce((SELECT max(sequence) FROM receipts),0)+1)";
constexpr std::string_view kTrimReceipts =
    "DELETE FROM receipts WHERE sequence <= (SELECT max(sequence) FROM receipts)-?1";

// --- Reading and binding rows ------------------------------------------------------------------------------

NoteRow index_read_row(const Statement& statement) {
  NoteRow row;
  row.id = statement.column_text(0);
  row.path = statement.column_text(1);
  if (!statement.column_is_null(2)) row.origin = std::string(statement.column_text(2));
  if (!statement.column_is_null(3)) row.trashed_at = statement.column_int(3);
  row.pinned = statement.column_int(4) != 0;
  row.title = statement.column_text(5);
  row.headed = statement.column_int(6) != 0;
  row.preview = statement.column_text(7);
  row.revision = statement.column_text(8);
  row.size = statement.column_int(9);
  row.modified = statement.column_int(10);
  row.created = statement.column_int(11);
  if (!statement.column_is_null(12) && !statement.column_is_null(13)) {
    row.identity = FileIdentity{statement.column_int(12), statement.column_int(13)};
  }
  row.editable = statement.column_int(14) != 0;
  row.crlf = statement.column_int(15) != 0;
  row.bom = statement.column_int(16) != 0;
  return row;
}

corvane_base::Result<std::vector<NoteRow>, Error> index_read_rows(Statement& statement) {
  std::vector<NoteRow> rows;
  while (TRY(statement.step())) rows.push_back(index_read_row(statement));
  return rows;
}

corvane_base::Result<void, Error> index_bind_optional_text(Statement& statement, int index,
                                                           const std::optional<std::string>& value) {
  return value ? statement.bind_text(index, *value) : statement.bind_null(index);
}

corvane_base::Result<void, Error> index_bind_optional_int(Statement& statement, int index,
                                                          const std::optional<std::int64_t>& value) {
  return value ? statement.bind_int(index, *value) : statement.bind_null(index);
}

// Binds where a note lies, parameters 1 to 6 of both the upsert and the update: id, path, path key, origin,
// trash time and pinned.
corvane_base::Result<void, Error> index_bind_place(Statement& statement, const NoteRow& row,
                                                   std::string_view path_key) {
  TRY(statement.bind_text(1, row.id));
  TRY(statement.bind_text(2, row.path));
  TRY(statement.bind_text(3, path_key));
  TRY(index_bind_optional_text(statement, 4, row.origin));
  TRY(index_bind_optional_int(statement, 5, row.trashed_at));
  return statement.bind_int(6, row.pinned ? 1 : 0);
}

// The rowid of a note's row, when it has one.
corvane_base::Result<std::optional<std::int64_t>, Error> index_rowid(Database& database,
                                                                     std::string_view id) {
  CachedStatement statement = TRY(database.cached(kRowidOfId));
  TRY(statement->bind_text(1, id));
  if (!TRY(statement->step())) return std::nullopt;
  return statement->column_int(0);
}

// Runs a statement of one text parameter that gives no rows.
corvane_base::Result<void, Error> index_run_with_text(Database& database, std::string_view sql,
                                                      std::string_view value) {
  CachedStatement statement = TRY(database.cached(sql));
  TRY(statement->bind_text(1, value));
  return statement->run();
}

}  // namespace

// --- Helpers of the calls ----------------------------------------------------------------------------------

corvane_core::notes::NoteSummary summary_of_row(const NoteRow& row) {
  corvane_core::notes::NoteSummary summary;
  summary.id = row.id;
  summary.revision = row.revision;
  summary.title = row.title;
  summary.preview = row.preview;
  summary.pinned = row.pinned;
  summary.trashed = row.trashed_at.has_value();
  summary.editable = row.editable;
  summary.created_at = std::to_string(row.created);
  summary.modified_at = std::to_string(row.modified);
  summary.path = row.origin.value_or(row.path);
  return summary;
}

std::optional<FileIdentity> stored_identity(const folder::NoteStat& stat) {
  if (!stat.identity) return std::nullopt;
  return FileIdentity{stat.identity->dev, static_cast<std::int64_t>(stat.identity->ino)};
}

bool same_identity(const NoteRow& row, const folder::NoteStat& stat) {
  return row.identity && stat.identity && *row.identity == stored_identity(stat);
}

bool row_matches_stat(const NoteRow& row, const folder::NoteStat& stat) {
  if (row.size != stat.size || row.modified != stat.modified) return false;
  return !row.identity || !stat.identity || same_identity(row, stat);
}

NoteKeys keys_of(const NoteRow& row) {
  const std::string& named = row.origin ? *row.origin : row.path;
  return NoteKeys{
      .path_key = names::path_key(row.path),
      .title_key = markdown::link_key(row.title),
      .stem_key = markdown::link_key(names::note_stem(named)),
  };
}

void set_trash_state(NoteRow& row, const NoteRow& base, bool in_trash, std::int64_t now) {
  if (!in_trash) {
    row.origin.reset();
    row.trashed_at.reset();
  } else if (base.trashed_at) {
    row.origin = base.origin;
    row.trashed_at = base.trashed_at;
  } else {
    row.trashed_at = now;
    if (base.path.empty() || base.path.starts_with(".trash")) {
      std::string_view path = row.path;
      if (path.starts_with(".trash/")) path.remove_prefix(7);
      row.origin = std::string(path);
    } else {
      row.origin = base.path;
    }
  }
}

std::optional<std::string> listing_cursor(const NoteRow* last) {
  if (last == nullptr) return std::nullopt;
  return std::string(last->pinned ? "1" : "0") + ":" + std::to_string(last->modified) + ":" + last->id;
}

std::vector<std::string> search_phrases(std::string_view text, std::size_t count) {
  namespace text_rules = corvane_base::text;
  std::vector<std::string> phrases;
  std::size_t pos = 0;
  while (pos < text.size() && phrases.size() < count) {
    // Skip white space, then take the word up to the next white space.
    auto c = text_rules::decode_char(text, pos);
    if (text_rules::is_white_space(c.value)) {
      pos += c.size;
      continue;
    }
    std::string phrase = "\"";
    while (pos < text.size()) {
      c = text_rules::decode_char(text, pos);
      if (text_rules::is_white_space(c.value)) break;
      if (c.value == U'"') phrase += '"';
      phrase.append(text.substr(pos, c.size));
      pos += c.size;
    }
    phrase += "\"*";
    phrases.push_back(std::move(phrase));
  }
  return phrases;
}

// --- Opening -----------------------------------------------------------------------------------------------

corvane_base::Result<Index, Error> Index::open(const std::filesystem::path& file) {
  Database database = TRY(Database::open(file, corvane_sqlite::OpenOptions{
                                                   .read_only = false,
                                                   .create = true,
                                                   .no_mutex = true,
                                                   .no_follow = true,
                                               }));
  TRY(database.exec(kPragmas));
  std::int64_t version = 0;
  {
    Statement statement = TRY(database.prepare("PRAGMA user_version"));
    if (TRY(statement.step())) version = statement.column_int(0);
  }
  if (version == 0) {
    auto created = database.exec(kSchema);
    if (!created) {
      // The batch stops at its failure with its transaction still open: roll it back, so that the file
      // stays at version 0 and the next opening tries again.
      if (database.in_transaction()) (void)database.exec("ROLLBACK");
      return std::unexpected(std::move(created.error()));
    }
  } else if (version != kSchemaVersion) {
    return std::unexpected(corvane_sqlite::error_with(
        SQLITE_ERROR, "unsupported notes index version " + std::to_string(version)));
  }
  return Index(std::move(database));
}

// --- Rows --------------------------------------------------------------------------------------------------

corvane_base::Result<std::optional<NoteRow>, Error> Index::one_row(std::string_view sql,
                                                                   std::string_view value) {
  CachedStatement statement = TRY(database_.cached(sql));
  TRY(statement->bind_text(1, value));
  if (!TRY(statement->step())) return std::nullopt;
  return index_read_row(*statement);
}

corvane_base::Result<std::optional<NoteRow>, Error> Index::note_by_id(std::string_view id) {
  return one_row(kNoteById, id);
}

corvane_base::Result<std::optional<NoteRow>, Error> Index::note_by_path_key(std::string_view path_key) {
  return one_row(kNoteByPathKey, path_key);
}

corvane_base::Result<bool, Error> Index::holds_notes_below(std::string_view folder_key) {
  CachedStatement statement = TRY(database_.cached(kNotesBelow));
  TRY(statement->bind_text(1, std::string(folder_key) + "/"));
  TRY(statement->bind_text(2, std::string(folder_key) + "0"));
  TRY(statement->step());
  return statement->column_int(0) != 0;
}

corvane_base::Result<std::optional<NoteRow>, Error> Index::resolve_key(std::string_view key) {
  return one_row(kResolveKey, key);
}

corvane_base::Result<std::vector<NoteRow>, Error> Index::all_notes() {
  Statement statement = TRY(database_.prepare(kAllNotes));
  return index_read_rows(statement);
}

corvane_base::Result<std::int64_t, Error> Index::note_count() {
  Statement statement = TRY(database_.prepare(kNoteCount));
  TRY(statement.step());
  return statement.column_int(0);
}

// --- Pages -------------------------------------------------------------------------------------------------

corvane_base::Result<std::vector<NoteRow>, Error> Index::listing_page(bool trashed, const ListingAfter& after,
                                                                      std::int64_t limit) {
  CachedStatement statement = TRY(database_.cached(kListingPage));
  TRY(statement->bind_int(1, trashed ? 1 : 0));
  TRY(statement->bind_int(2, after.pinned));
  TRY(statement->bind_int(3, after.modified));
  TRY(statement->bind_text(4, after.id));
  TRY(statement->bind_int(5, limit));
  return index_read_rows(*statement);
}

corvane_base::Result<std::vector<NoteRow>, Error> Index::search_page(std::string_view expression,
                                                                     bool trashed, std::int64_t limit,
                                                                     std::int64_t offset) {
  CachedStatement statement = TRY(database_.cached(kSearchPage));
  TRY(statement->bind_text(1, expression));
  TRY(statement->bind_int(2, trashed ? 1 : 0));
  TRY(statement->bind_int(3, limit));
  TRY(statement->bind_int(4, offset));
  return index_read_rows(*statement);
}

corvane_base::Result<std::optional<std::pair<std::string, std::string>>, Error> Index::note_keys(
    std::string_view id) {
  CachedStatement statement = TRY(database_.cached(kNoteKeys));
  TRY(statement->bind_text(1, id));
  if (!TRY(statement->step())) return std::nullopt;
  return std::pair<std::string, std::string>(statement->column_text(0), statement->column_text(1));
}

corvane_base::Result<std::vector<NoteRow>, Error> Index::backlinks_page(
    std::string_view id, std::optional<std::string_view> key_a, std::optional<std::string_view> key_b) {
  CachedStatement statement = TRY(database_.cached(kBacklinksPage));
  TRY(statement->bind_text(1, id));
  if (key_a) TRY(statement->bind_text(2, *key_a));
  if (key_b) TRY(statement->bind_text(3, *key_b));
  TRY(statement->bind_int(4, kBacklinksLimit));
  return index_read_rows(*statement);
}

// --- Changes -----------------------------------------------------------------------------------------------

corvane_base::Result<void, Error> Index::delete_text_entry(std::string_view id) {
  auto rowid = TRY(index_rowid(database_, id));
  if (!rowid) return {};
  CachedStatement statement = TRY(database_.cached(kDeleteText));
  TRY(statement->bind_int(1, *rowid));
  return statement->run();
}

corvane_base::Result<void, Error> Index::write_note(const NoteRow& row, std::string_view body,
                                                    std::span<const std::string> links) {
  const NoteKeys keys = keys_of(row);
  auto transaction = TRY(Transaction::begin(database_));
  TRY(delete_text_entry(row.id));
  {
    CachedStatement upsert = TRY(database_.cached(kUpsertNote));
    TRY(index_bind_place(*upsert, row, keys.path_key));
    TRY(upsert->bind_text(7, row.title));
    TRY(upsert->bind_text(8, keys.title_key));
    TRY(upsert->bind_text(9, keys.stem_key));
    TRY(upsert->bind_int(10, row.headed ? 1 : 0));
    TRY(upsert->bind_text(11, row.preview));
    TRY(upsert->bind_text(12, row.revision));
    TRY(upsert->bind_int(13, row.size));
    TRY(upsert->bind_int(14, row.modified));
    TRY(upsert->bind_int(15, row.created));
    if (row.identity) {
      TRY(upsert->bind_int(16, row.identity->dev));
      TRY(upsert->bind_int(17, row.identity->ino));
    }
    TRY(upsert->bind_int(18, row.editable ? 1 : 0));
    TRY(upsert->bind_int(19, row.crlf ? 1 : 0));
    TRY(upsert->bind_int(20, row.bom ? 1 : 0));
    TRY(upsert->run());
  }
  auto rowid = TRY(index_rowid(database_, row.id));
  if (!rowid)
    return std::unexpected(corvane_sqlite::error_with(SQLITE_INTERNAL, "note row missing after upsert"));
  {
    CachedStatement text = TRY(database_.cached(kInsertText));
    TRY(text->bind_int(1, *rowid));
    TRY(text->bind_text(2, row.title));
    TRY(text->bind_text(3, body));
    TRY(text->run());
  }
  TRY(index_run_with_text(database_, kDeleteLinks, row.id));
  {
    CachedStatement link = TRY(database_.cached(kInsertLink));
    for (const std::string& target : links) {
      TRY(link->bind_text(1, row.id));
      TRY(link->bind_text(2, target));
      TRY(link->run());
      link->reset();
    }
  }
  return transaction.commit();
}

corvane_base::Result<NoteRow, Error> Index::upsert_note(const NoteRow& base, std::string_view path,
                                                        const folder::NoteFile& file, bool in_trash,
                                                        std::int64_t now) {
  markdown::NoteReading reading = markdown::row_from_file(base.id, path, file);
  reading.row.pinned = base.pinned;
  reading.row.created = base.created;
  set_trash_state(reading.row, base, in_trash, now);
  TRY(write_note(reading.row, reading.body, reading.links));
  return std::move(reading.row);
}

corvane_base::Result<void, Error> Index::update_note(const NoteRow& row) {
  const NoteKeys keys = keys_of(row);
  CachedStatement statement = TRY(database_.cached(kUpdateNote));
  TRY(index_bind_place(*statement, row, keys.path_key));
  TRY(statement->bind_text(7, keys.stem_key));
  TRY(statement->bind_int(8, row.size));
  TRY(statement->bind_int(9, row.modified));
  if (row.identity) {
    TRY(statement->bind_int(10, row.identity->dev));
    TRY(statement->bind_int(11, row.identity->ino));
  }
  return statement->run();
}

corvane_base::Result<void, Error> Index::remove_note(std::string_view id) {
  auto transaction = TRY(Transaction::begin(database_));
  TRY(delete_text_entry(id));
  TRY(index_run_with_text(database_, kDeleteNote, id));
  TRY(index_run_with_text(database_, kDeleteReceiptsOfNote, id));
  TRY(index_run_with_text(database_, kClearSetting, std::string(kNamedAfterPrefix) + std::string(id)));
  return transaction.commit();
}

bool Index::path_taken(const folder::Folder& folder, std::string_view candidate,
                       std::optional<std::string_view> current) {
  const std::string key = names::path_key(candidate);
  if (current && names::path_key(*current) == key) return false;
  auto held = [&]() -> corvane_base::Result<bool, Error> {
    CachedStatement statement = TRY(database_.cached(kPathKeyTaken));
    TRY(statement->bind_text(1, key));
    TRY(statement->step());
    return statement->column_int(0) != 0;
  }();
  // A failed query counts as taken: a name is never handed out on a guess.
  if (!held || *held) return true;
  auto place = folder.resolve(candidate);
  if (!place) return false;
  struct stat info {};
  return ::lstat(place->c_str(), &info) == 0;
}

// --- Settings ----------------------------------------------------------------------------------------------

corvane_base::Result<std::optional<std::string>, Error> Index::setting(std::string_view key) {
  CachedStatement statement = TRY(database_.cached(kSetting));
  TRY(statement->bind_text(1, key));
  if (!TRY(statement->step())) return std::nullopt;
  return std::string(statement->column_text(0));
}

corvane_base::Result<void, Error> Index::set_setting(std::string_view key, std::string_view value) {
  CachedStatement statement = TRY(database_.cached(kSetSetting));
  TRY(statement->bind_text(1, key));
  TRY(statement->bind_text(2, value));
  return statement->run();
}

corvane_base::Result<std::int64_t, Error> Index::clear_setting(std::string_view key) {
  TRY(index_run_with_text(database_, kClearSetting, key));
  return database_.changes();
}

// --- Receipts ----------------------------------------------------------------------------------------------

corvane_base::Result<std::optional<std::string>, Error> Index::receipt(std::string_view request_id) {
  CachedStatement statement = TRY(database_.cached(kReceipt));
  TRY(statement->bind_text(1, request_id));
  if (!TRY(statement->step())) return std::nullopt;
  return std::string(statement->column_text(0));
}

corvane_base::Result<void, Error> Index::record_receipt(std::string_view request_id,
                                                        std::string_view note_id) {
  {
    CachedStatement record = TRY(database_.cached(kRecordReceipt));
    TRY(record->bind_text(1, request_id));
    TRY(record->bind_text(2, note_id));
    TRY(record->run());
  }
  CachedStatement trim = TRY(database_.cached(kTrimReceipts));
  TRY(trim->bind_int(1, kReceiptsKept));
  return trim->run();
}

}  // namespace corvane_notes::index
