#include "corvane_ipc/bookmarks.hpp"

#include <charconv>
#include <string>
#include <system_error>
#include <variant>

#include "corvane_base/text.hpp"

namespace corvane_ipc {
namespace {

bool is_blank(std::string_view text) {
  return corvane_base::text::trim_white_space(text).empty();
}

bool is_title(std::string_view title) {
  return title.size() <= kMaxBookmarkTitleBytes && !is_blank(title);
}

bool is_parent(const std::optional<std::string>& parent) {
  return !parent || bookmark_id(*parent).has_value();
}

struct BookmarkValidator {
  bool operator()(const BookmarkCall::List& list) const { return is_parent(list.folder); }
  bool operator()(const BookmarkCall::Reveal& reveal) const { return bookmark_id(reveal.id).has_value(); }
  bool operator()(const BookmarkCall::Search& search) const {
    return !is_blank(search.query) && search.query.size() <= kMaxBookmarkQueryBytes;
  }
  bool operator()(const BookmarkCall::AddFolder& add) const {
    return is_parent(add.parent) && is_title(add.title);
  }
  bool operator()(const BookmarkCall::AddLink& add) const {
    return is_parent(add.parent) && add.title.size() <= kMaxBookmarkTitleBytes && !is_blank(add.url) &&
           add.url.size() <= kMaxBookmarkUrlBytes;
  }
  bool operator()(const BookmarkCall::Rename& rename) const {
    return bookmark_id(rename.id).has_value() && is_title(rename.title);
  }
  bool operator()(const BookmarkCall::Move& move) const {
    return bookmark_id(move.id).has_value() && is_parent(move.parent);
  }
  bool operator()(const BookmarkCall::Remove& remove) const { return bookmark_id(remove.id).has_value(); }
};

}  // namespace

std::optional<std::int64_t> bookmark_id(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 1)
    return std::nullopt;
  // Only the canonical spelling names an id, so one id has one text: "+5", "05" and "007" name nothing.
  if (std::to_string(value) != text) return std::nullopt;
  return value;
}

bool validate(const BookmarkCall& call) {
  return std::visit(BookmarkValidator{}, call.value);
}

}  // namespace corvane_ipc
