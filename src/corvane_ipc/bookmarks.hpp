#pragma once
// The bookmark surfaces' call and its answer (bookmarks.records), the one reader of a bookmark id's text, and
// the check every call passes in the command wrapper and again in the shell. A call that fails it is answered
// with the error "invalid" and changes nothing.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "corvane_ipc/bookmarks.records.hpp"  // IWYU pragma: export
#include "corvane_ipc/icon.hpp"

namespace corvane_ipc {

inline constexpr std::size_t kMaxBookmarkTitleBytes = 2048;
inline constexpr std::size_t kMaxBookmarkUrlBytes = 8192;
inline constexpr std::size_t kMaxBookmarkQueryBytes = 512;

// The bookmark id that the text names: only the canonical decimal text (no sign, no leading zeros) of a value
// from 1 to the largest signed 64-bit integer.
std::optional<std::int64_t> bookmark_id(std::string_view text);

// Whether the call may be carried out: every id, folder and parent a bookmark id; titles at most 2,048 bytes
// and not blank (a link's title may be); a search query and a link's address not blank, of at most 512 and
// 8,192 bytes. Stops at the first failing check.
bool validate(const BookmarkCall& call);

}  // namespace corvane_ipc
