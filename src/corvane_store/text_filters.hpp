#pragma once
// The store's two filters of free text: the name a media file is admitted under, and the words of a history
// search before they become an FTS5 query. Both walk UTF-8 characters once and drop control characters
// (U+0000 to U+001F, U+007F to U+009F) with the characters that would break the text's later use: path
// separators in a file name, the double quote in a quoted full-text term.
//
//   filter_name("a/b\\c")          -> "abc"
//   fts_terms("hello world", 8)    -> {"\"hello\"*", "\"world\"*"}
//   history_search_query("hello world") -> "\"hello\"* \"world\"*"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane_store::text_filters {

// Kept characters of one search word, at most.
inline constexpr std::size_t kMaxTermChars = 256;
// The words a history search looks at, and the longest search text it turns into a query.
inline constexpr std::size_t kMaxHistorySearchWords = 8;
inline constexpr std::size_t kMaxHistorySearchBytes = 4096;
// The longest admitted media file name, and the name used when nothing of the suggestion remains.
inline constexpr std::size_t kMaxMediaNameBytes = 255;
inline constexpr std::string_view kFallbackMediaName = "file";

// Every character of the text that is neither a control character nor "/" or "\", in order. Nothing else
// changes: no trimming, no shortening.
std::string filter_name(std::string_view text);

// One term per word among the first `max_words` words (split at runs of Unicode white space): a double
// quote, the word's first 256 characters that are neither control nor double quote, a double quote and "*"
// (a quoted FTS5 prefix phrase, so no character of the word acts as query syntax). A word left with nothing
// gives no term but still counts toward `max_words`.
std::vector<std::string> fts_terms(std::string_view text, std::size_t max_words);

// The name a media file is kept under: the suggestion filtered, trimmed of white space at both ends, cut
// to 255 bytes at a character boundary, or "file" when nothing remains.
std::string admitted_media_name(std::string_view suggested);

// The full-text query of a history search: the terms of its first 8 words joined by single spaces. None
// for a text above 4,096 bytes or one that gives no term.
std::optional<std::string> history_search_query(std::string_view text);

}  // namespace corvane_store::text_filters
