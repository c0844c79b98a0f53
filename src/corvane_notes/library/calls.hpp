#pragma once
// Carrying out the front end's note calls against one profile's library. The note files are the truth: every
// call reads and changes them through the folder operations and keeps the index in step, and a changing call
// notes what changed in the caller's `PendingChanges` so the desktop can be told.
//
// Runs on the notes thread only, after the call has passed `NoteCall::validate`; the calls of one library
// run one after another. Steps are never undone: when a later step fails, the earlier ones stay and the next
// folder scan brings the index back in step with the files.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "corvane_core/notes.hpp"
#include "corvane_notes/index.hpp"
#include "corvane_notes/library/library.hpp"

namespace corvane_notes::library {

// A create is refused when the index already holds this many notes (trashed ones count).
inline constexpr std::int64_t kMaxLibraryNotes = index::kMaxNotes;
// Candidates tried per name: the plain name and the numbered names 2 to 9,999.
inline constexpr int kNameAttempts = 9'999;
// The largest note read or written: 1 MiB.
inline constexpr std::size_t kMaxNoteBytes = 1'048'576;
// Only the first words of a search text count.
inline constexpr std::size_t kSearchWords = 8;
// The furthest a search page may start.
inline constexpr std::int64_t kMaxSearchOffset = 100'000;
// The title, and so the file name, of a note without a heading.
inline constexpr std::string_view kDefaultTitle = "Untitled";
// The prefix of a search page's cursor, before the number of results already shown.
inline constexpr std::string_view kSearchCursorPrefix = "s:";

// Carries out one valid call ("reveal" is the thread's own: it answers "invalid" here). The answer, or a
// failure of the index or of a file operation that the thread turns into an "error" answer. `changes` gets
// what changed on disk.
LibraryResult<corvane_core::notes::NoteResponse> handle_call(Library& library,
                                                             const corvane_core::notes::NoteCall& call,
                                                             std::int64_t now, PendingChanges& changes);

// The first free note path for a base name below a prefix (empty, or a folder-relative directory ending in
// "/"): the plain name, then the name followed by a blank and 2, 3 ... 9,999. A candidate is free when it is
// a note path that no other note's row and no file holds; the note now at `current` may keep its own place.
// None when all are taken.
std::optional<std::string> free_note_path(Library& library, std::string_view prefix, std::string_view base,
                                          std::optional<std::string_view> current);

// Lets a note's file take the name of its new title after a settling write: `before` is the note's row from
// before the write, `row` the row after it. Clears the note's remembered "named-after:" title, and renames
// the file when it was named after the old title and is not yet named after the new one. A failed rename
// leaves the name as it was. Answers the final row.
LibraryResult<index::NoteRow> settle_name(Library& library, const index::NoteRow& before, index::NoteRow row,
                                          PendingChanges& changes);

// The bytes written for a note's text: the byte-order mark first when `bom`, and every line end as "\r\n"
// when `crlf`, so a note is written back in the form its file had whatever the editor sent.
std::string encode_text(std::string_view text, bool crlf, bool bom);

// The full-text expression of a search text: its first 8 words as quoted prefix phrases joined by blanks.
// Empty when the text has no words, which lists instead of searching.
std::string search_expression(std::string_view text);

}  // namespace corvane_notes::library
