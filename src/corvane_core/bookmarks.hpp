#pragma once
// Bookmark rules shared by the store and the export.

#include <cstddef>
#include <string>
#include <string_view>

namespace corvane_core::bookmarks {

inline constexpr std::size_t kMaxTitleBytes = 512;

// The title as the store keeps it: runs of white space and control characters (line breaks included)
// become one space, none at either end, and the result is cut to at most kMaxTitleBytes at a character
// boundary.
std::string clean_title(std::string_view title);

}  // namespace corvane_core::bookmarks
