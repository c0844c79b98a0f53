#pragma once
// The notes index: the SQLite database "index.sqlite" beside a profile's notes folder. It holds one row per
// note (`NoteRow`, derived from the note's file and the file system), a contentless full-text table over
// the title and body, the wiki links between notes by link key, and two small key/value tables (settings,
// and receipts of note-creating requests). The note files stay the truth: the folder scan can rebuild the
// index from them at any time.
//
// One thread, the notes thread, owns each connection, so the connection is opened without SQLite's mutex.
// Every statement text here is fixed; values are always bound. Every SQLite failure is handed back
// unchanged as a corvane_sqlite::Error; a query for one row that finds none answers an absent row.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvane_base/error.hpp"
#include "corvane_core/notes.hpp"
#include "corvane_notes/folder.hpp"
#include "corvane_sqlite/database.hpp"
#include "corvane_sqlite/error.hpp"

namespace corvane_notes::index {

using corvane_sqlite::Error;

inline constexpr std::string_view kIndexFileName = "index.sqlite";
// The schema version kept in "PRAGMA user_version"; an index of any other version but 0 is refused.
inline constexpr std::int64_t kSchemaVersion = 1;
// Receipts of note-creating requests kept: the newest 512.
inline constexpr std::int64_t kReceiptsKept = 512;
// The most notes the library indexes.
inline constexpr std::int64_t kMaxNotes = 10'000;
// The most notes one backlinks answer lists.
inline constexpr std::int64_t kBacklinksLimit = 100;
// The settings keys: the one-time import of the older notes, and the title a note's file was named after
// ("named-after:" followed by the note's id).
inline constexpr std::string_view kLegacyImportedKey = "legacy-imported";
inline constexpr std::string_view kNamedAfterPrefix = "named-after:";

// The device and inode numbers of a note's file.
struct FileIdentity {
  std::int64_t dev = 0;
  std::int64_t ino = 0;

  bool operator==(const FileIdentity&) const = default;
};

// One row of the notes table, fields in the order the queries read them.
struct NoteRow {
  std::string id;                          // 26-character ULID text, fixed for the life of the note
  std::string path;                        // folder-relative, "/" separators, ending in ".md"
  std::optional<std::string> origin;       // a trashed note's path before it went to the trash
  std::optional<std::int64_t> trashed_at;  // ms since the Unix epoch; absent for a live note
  bool pinned = false;
  std::string title;                     // the first heading's text, or the file stem
  bool headed = false;                   // the title came from a heading
  std::string preview;                   // plain text after the title, on one line
  std::string revision;                  // 32 lower-case hex digits of the file's SHA-256
  std::int64_t size = 0;                 // bytes
  std::int64_t modified = 0;             // ms since the Unix epoch
  std::int64_t created = 0;              // ms since the Unix epoch; kept when the note is re-read
  std::optional<FileIdentity> identity;  // present only when both dev and ino are stored
  bool editable = false;                 // valid UTF-8 and at most 1 MiB
  bool crlf = false;                     // written back with "\r\n" line ends
  bool bom = false;                      // starts with the UTF-8 byte-order mark

  bool operator==(const NoteRow&) const = default;
};

// The derived key columns of a row: the path key of its path, the link key of its title, and the link key
// of the stem of its origin (when it has one) or of its path. So a trashed note keeps answering to the name
// it had before it went to the trash (though every query that resolves names leaves trashed notes out).
struct NoteKeys {
  std::string path_key;
  std::string title_key;
  std::string stem_key;
};
NoteKeys keys_of(const NoteRow& row);

// Where a listing page starts: after the note with these pinned flag, modified time and id. The defaults
// are the first page's values, which every note passes.
struct ListingAfter {
  std::int64_t pinned = 2;
  std::int64_t modified = INT64_MAX;
  std::string id;
};

// A file's identity as a row stores it: the inode number kept bit for bit in a signed 64-bit column.
std::optional<FileIdentity> stored_identity(const folder::NoteStat& stat);
// Whether the row and the file both have an identity and it is the same file.
bool same_identity(const NoteRow& row, const folder::NoteStat& stat);
// Whether a row still describes the file with these facts: the same size and modified time and, when both
// sides have an identity, the same device and inode. A change of content that keeps all three is not seen.
bool row_matches_stat(const NoteRow& row, const folder::NoteStat& stat);

// A row as lists show it: trashed when it has a trash time, the times as decimal texts, and the place it
// came from for a trashed note (its origin), else its path.
corvane_core::notes::NoteSummary summary_of_row(const NoteRow& row);

// Sets a re-read row's trash state from the row it replaces (`base`). Out of the trash: no origin and no
// trash time. Into it: a note already trashed keeps its origin and time; otherwise the time is `now` and the
// origin is the base's path, or, when the base has no path or one in the trash, the new path without its
// leading ".trash/".
void set_trash_state(NoteRow& row, const NoteRow& base, bool in_trash, std::int64_t now);

// The listing's next-page cursor of the last row of a page: its pinned flag as 0 or 1, its modified time
// in decimal and its id, joined by ":" ("1:1718:" and the id). None without a row.
std::optional<std::string> listing_cursor(const NoteRow* last);

// The full-text phrases of a search text: its first `count` words, split at Unicode white space, each with
// every double quote doubled, quoted and followed by "*" (a quoted FTS5 prefix term).
std::vector<std::string> search_phrases(std::string_view text, std::size_t count);

class Index {
 public:
  // Opens (creating when missing) the index file, without following a symbolic link at its place, sets the
  // connection's pragmas and creates the schema in an empty database (version 0). An index of any other
  // version but 1 is refused with its schema and version as they were. A schema that fails to be created is
  // rolled back, so the next opening tries again.
  static corvane_base::Result<Index, Error> open(const std::filesystem::path& file);

  // --- Rows ---
  corvane_base::Result<std::optional<NoteRow>, Error> note_by_id(std::string_view id);
  corvane_base::Result<std::optional<NoteRow>, Error> note_by_path_key(std::string_view path_key);
  // Whether any row's path lies below the folder with this path key (its key followed by "/").
  corvane_base::Result<bool, Error> holds_notes_below(std::string_view folder_key);
  // Every row, in no particular order.
  corvane_base::Result<std::vector<NoteRow>, Error> all_notes();
  // The live note a link key leads to: a note whose stem has the key wins over one whose title has it;
  // among equals the most recently modified.
  corvane_base::Result<std::optional<NoteRow>, Error> resolve_key(std::string_view key);
  // The number of rows, trashed notes included.
  corvane_base::Result<std::int64_t, Error> note_count();

  // --- Pages ---
  // Live notes or the trash, pinned first, then newest first, id breaking ties; at most `limit` rows after
  // the given place (the caller asks for one more than a page to learn whether another page follows).
  corvane_base::Result<std::vector<NoteRow>, Error> listing_page(bool trashed, const ListingAfter& after,
                                                                 std::int64_t limit);
  // The notes matching a full-text expression (title weighted 8, body 1; equal ranks newest first), live
  // or trashed, `limit` rows after skipping `offset`.
  corvane_base::Result<std::vector<NoteRow>, Error> search_page(std::string_view expression, bool trashed,
                                                                std::int64_t limit, std::int64_t offset);
  // The stem and title keys of a live note; none for a trashed note or an id without a row.
  corvane_base::Result<std::optional<std::pair<std::string, std::string>>, Error> note_keys(
      std::string_view id);
  // The other live notes that link to one of the keys (an absent key matches nothing), newest first, at
  // most kBacklinksLimit.
  corvane_base::Result<std::vector<NoteRow>, Error> backlinks_page(std::string_view id,
                                                                   std::optional<std::string_view> key_a,
                                                                   std::optional<std::string_view> key_b);

  // --- Changes ---
  // Re-reads a note from its file and writes it (write_note): the row read from the bytes and stat under
  // the base row's id, with the base's pin and creation time and the trash state set_trash_state gives.
  // The base is the note's current row (for a new note, the row just read from its file). Answers the row
  // as written.
  corvane_base::Result<NoteRow, Error> upsert_note(const NoteRow& base, std::string_view path,
                                                   const folder::NoteFile& file, bool in_trash,
                                                   std::int64_t now);
  // Writes a note's row with its keys (keys_of), its full-text entry (title and body) and its links, in one
  // transaction: the row's old full-text entry goes, the row is inserted or updated in place (keeping its
  // rowid), and its links are replaced by the given keys (duplicates ignored). A path key held by another
  // note fails on the unique path_key and changes nothing.
  corvane_base::Result<void, Error> write_note(const NoteRow& row, std::string_view body,
                                               std::span<const std::string> links);
  // Writes a changed place or pin of a row without touching its title, title key, full-text entry or links.
  corvane_base::Result<void, Error> update_note(const NoteRow& row);
  // Removes a note's row, full-text entry, links, receipts and named-after setting, in one transaction. An
  // id without a row changes nothing.
  corvane_base::Result<void, Error> remove_note(std::string_view id);
  // Whether a candidate path is unavailable to the note now at `current` (absent for a new note): free when
  // it is the note's own place (also in another letter case or normal form); taken when another row holds
  // its path key or the query fails; otherwise taken when anything (a symbolic link included) stands at its
  // place in the folder, and free when nothing does or the place cannot be resolved.
  bool path_taken(const folder::Folder& folder, std::string_view candidate,
                  std::optional<std::string_view> current);

  // --- Settings ---
  corvane_base::Result<std::optional<std::string>, Error> setting(std::string_view key);
  corvane_base::Result<void, Error> set_setting(std::string_view key, std::string_view value);
  // Deletes a settings row and answers how many rows went (0 for a missing key, which is no failure).
  corvane_base::Result<std::int64_t, Error> clear_setting(std::string_view key);

  // --- Receipts ---
  // The id of the note a request created, when its receipt is kept.
  corvane_base::Result<std::optional<std::string>, Error> receipt(std::string_view request_id);
  // Records a request's note as the newest receipt, then forgets all but the newest kReceiptsKept.
  corvane_base::Result<void, Error> record_receipt(std::string_view request_id, std::string_view note_id);

  // The connection, for the checks of tests and tools.
  corvane_sqlite::Database& database() { return database_; }

 private:
  explicit Index(corvane_sqlite::Database database) : database_(std::move(database)) {}

  corvane_base::Result<std::optional<NoteRow>, Error> one_row(std::string_view sql, std::string_view value);
  corvane_base::Result<void, Error> delete_text_entry(std::string_view id);

  corvane_sqlite::Database database_;
};

}  // namespace corvane_notes::index
