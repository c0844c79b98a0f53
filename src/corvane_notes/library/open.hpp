#pragma once
// Opening a profile's library and what the notes thread does with it afterwards: `open_library`,
// `serve_call` and `check_news` (declared in library.hpp), and the steps of the opening on their own.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "corvane_notes/library/library.hpp"

namespace corvane_notes::library {

// The settings value that marks the one-time import of the older notes as done.
inline constexpr std::string_view kLegacyImportedValue = "1";

// Imports the profile's notes of the older rich-text form once: each becomes a Markdown file (in the trash
// when it was trashed) keeping its id, pin and time. A note that fails ends the import with the warning
// "legacy note not imported"; nothing is retired then, and the next opening resumes (notes already in the
// index count as imported). When all are in, the host retires them and the import is marked done.
void import_legacy_notes(Library& library, LibraryHost& host, std::int64_t now);

// The time the trash purge measures against: the wall clock `now`, but never later than the newest time
// the index has recorded before this moment (a file's modification or a note's trash time). A clock that
// jumps ahead of everything the library has seen is not trusted to delete notes for good; none when the
// index records no earlier time at all.
std::optional<std::int64_t> purge_clock(const std::vector<index::NoteRow>& rows, std::int64_t now);

// Deletes for good the trashed notes whose trash time lies more than kTrashRetentionMillis before the purge
// clock (and not after it), adding their ids and reset. The first failure stops the purge.
LibraryResult<void> purge_trash(Library& library, std::int64_t now, PendingChanges& changes);

// Whether one path of the watcher's news shows a difference from the index that needs a rescan.
bool news_needs_rescan(Library& library, const std::filesystem::path& path);

}  // namespace corvane_notes::library
