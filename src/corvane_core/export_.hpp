#pragma once
// The export files of a profile: bookmarks as an HTML file in the Netscape bookmark file format, which other
// browsers import, and history as CSV lines. Pure functions over the rows the store reads; the caller writes
// the CSV header line "date,title,url" and CRLF before the history rows. (The module is "export"; the C++
// keyword takes an underscore, as in the record schemas.) Texts are walked by character; a byte that is not
// valid UTF-8 is written as U+FFFD, so the files are always valid UTF-8.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvane_core::export_ {

// One bookmark (with a URL) or folder (without one).
struct BookmarkRow {
  std::int64_t id = 0;
  std::optional<std::int64_t> parent;  // none at the top level
  std::string title;
  std::optional<std::string> url;
  friend bool operator==(const BookmarkRow&, const BookmarkRow&) = default;
};

// One visit.
struct HistoryRow {
  std::string url;
  std::string title;
  std::int64_t visited_at = 0;  // seconds since the Unix epoch
  friend bool operator==(const HistoryRow&, const HistoryRow&) = default;
};

// The rows of each parent in input order; the key none is the top level.
using RowsByParent = std::map<std::optional<std::int64_t>, std::vector<const BookmarkRow*>>;

// The seven header lines every bookmark file opens with (254 bytes).
inline constexpr std::string_view kBookmarkFileHeader =
    "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
    "<!-- This is an automatically generated file.\n"
    "     It will be read and overwritten.\n"
    "     DO NOT EDIT! -->\n"
    "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
    "<TITLE>Bookmarks</TITLE>\n"
    "<H1>Bookmarks</H1>\n";

// Folders at this depth or deeper are left out with everything in them, so a file has at most 33 list
// levels, also when the rows form a cycle.
inline constexpr std::size_t kMaxFolderDepth = 31;

// The whole bookmark file: the header, then the top level and the folders reached from it. Rows whose
// parent is no folder reached from the top level are not written.
std::string bookmarks_html(std::span<const BookmarkRow> rows);

// Appends one list level: the rows of `parent` indented by four spaces per depth, each folder followed by
// its own level at depth + 1.
void write_folder(const RowsByParent& rows, std::optional<std::int64_t> parent, std::size_t depth,
                  std::string& out);

// Appends the text with &, <, >, " and ' as character references and every control character as a space.
void escape_html(std::string_view text, std::string& out);

// Appends one CSV line per visit: its UTC time as YYYY-MM-DDTHH:MM:SSZ, the title and the URL, ended by
// CRLF.
void push_history_rows(std::span<const HistoryRow> rows, std::string& out);

// Appends one CSV field. Control characters other than the tab become spaces; a field that begins with =,
// +, -, @ or a tab is quoted with an apostrophe in front, so spreadsheets never read it as a formula; one
// that holds a comma, a double quote or a tab is quoted; quotes inside quoted fields are doubled.
void push_csv_field(std::string_view text, std::string& out);

}  // namespace corvane_core::export_
