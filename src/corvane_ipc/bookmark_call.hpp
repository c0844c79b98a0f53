#pragma once
// The bookmark call of the front end (declared in bookmark_call.records), the one reader of bookmark-id
// texts, and the check every call passes before it is carried out: the command wrapper runs it before the
// call reaches the app actor, and the shell runs it again.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "corvane_ipc/bookmark_call.records.hpp"

namespace corvane_ipc {

// The longest search query, title and address a call may carry.
inline constexpr std::size_t kMaxBookmarkQueryBytes = 512;
inline constexpr std::size_t kMaxBookmarkTitleBytes = 2048;
inline constexpr std::size_t kMaxBookmarkUrlBytes = 8192;

// The bookmark id a text names: exactly the decimal text of a number from 1 to 9,223,372,036,854,775,807,
// without sign or leading zeros, so every id has one text; none otherwise.
std::optional<std::int64_t> bookmark_id(std::string_view text);

// Whether the call may be carried out: every id, folder and parent given passes bookmark_id; a search query
// not blank and at most 512 bytes; folder titles and new titles not blank and at most 2,048 bytes; a link's
// title at most 2,048 bytes (blank allowed) and its address not blank and at most 8,192 bytes. Blank means
// empty or only Unicode white space.
bool validate(const BookmarkCall& call);

}  // namespace corvane_ipc
