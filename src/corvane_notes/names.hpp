#pragma once
// The naming rules of a notes folder: which folder-relative paths are note paths, the file stem a note's
// title gives and how such a stem is recognised again, and the key under which two paths name one note.
// Pure functions: nothing here touches the file system.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvane_notes::names {

// The trash folder directly below the root; a note in the trash keeps its path below it.
inline constexpr std::string_view kTrashFolder = ".trash";
inline constexpr std::string_view kNoteExtension = ".md";
inline constexpr std::size_t kMaxPathBytes = 1024;
inline constexpr std::size_t kMaxComponents = 8;
inline constexpr std::size_t kMaxComponentBytes = 255;
inline constexpr std::size_t kMaxStemChars = 120;
inline constexpr std::size_t kMaxStemBytes = 200;
inline constexpr std::string_view kUntitledStem = "Untitled";

// A folder-relative path with "/" separators of 3 to 1,024 bytes ending in ".md", of at most 8 components,
// each 1 to 255 bytes without a backslash or control character and not hidden (beginning with "."), except
// a first component ".trash" with more to follow. So no absolute path, empty component or ".." passes.
bool is_note_path(std::string_view path);

// The text after the last "/", without a final ".md".
std::string_view note_stem(std::string_view path);

// NFC, then full lower-casing: two paths with equal keys name the same note.
std::string path_key(std::string_view path);

// The file stem a note with this title gets: characters that file systems or shells treat specially and
// every white-space and control character become one blank (runs collapse), blanks and "." are trimmed, the
// stem is cut to 120 characters and 200 bytes, an empty one is "Untitled", and a reserved device name of
// other systems (CON, PRN, AUX, NUL, COM0-9, LPT0-9) gets " note" before its first ".".
std::string stem_for_title(std::string_view title);

// The file name for a stem: the stem and ".md", or for a number of 2 or more (a collision avoided) the stem,
// a blank, the number and ".md". stem_matches_title recognises both against the title.
std::string file_name(std::string_view stem, std::uint32_t number = 1);

// Whether the stem is the title's stem, or that stem numbered to avoid a collision: a blank and a number of
// at least 2 (an optional "+" and decimal digits within 32 bits).
bool stem_matches_title(std::string_view stem, std::string_view title);

}  // namespace corvane_notes::names
