#include "corvane_ipc/bookmark_call.hpp"

#include <charconv>
#include <string>
#include <type_traits>
#include <variant>

#include "corvane_base/text.hpp"

namespace corvane_ipc {
namespace {

bool optional_id_valid(const std::optional<std::string>& text) {
  return !text || bookmark_id(*text).has_value();
}

bool blank(std::string_view text) {
  return corvane_base::text::trim_white_space(text).empty();
}

bool title_valid(std::string_view title) {
  return title.size() <= kMaxBookmarkTitleBytes && !blank(title);
}

}  // namespace

std::optional<std::int64_t> bookmark_id(std::string_view text) {
  // The canonical text is digits only, the first not 0, at most 19 of them: anything else is either not a
  // number or a second spelling of one.
  if (text.empty() || text.size() > 19 || text.front() == '0') return std::nullopt;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || value < 1) return std::nullopt;
  return value;
}

bool validate(const BookmarkCall& call) {
  return std::visit(
      [](const auto& variant) {
        using T = std::decay_t<decltype(variant)>;
        if constexpr (std::is_same_v<T, BookmarkCall::List>) {
          return optional_id_valid(variant.folder);
        } else if constexpr (std::is_same_v<T, BookmarkCall::Search>) {
          return !blank(variant.query) && variant.query.size() <= kMaxBookmarkQueryBytes;
        } else if constexpr (std::is_same_v<T, BookmarkCall::AddFolder>) {
          return optional_id_valid(variant.parent) && title_valid(variant.title);
        } else if constexpr (std::is_same_v<T, BookmarkCall::AddLink>) {
          return optional_id_valid(variant.parent) && variant.title.size() <= kMaxBookmarkTitleBytes &&
                 !blank(variant.url) && variant.url.size() <= kMaxBookmarkUrlBytes;
        } else if constexpr (std::is_same_v<T, BookmarkCall::Rename>) {
          return bookmark_id(variant.id).has_value() && title_valid(variant.title);
        } else if constexpr (std::is_same_v<T, BookmarkCall::Move>) {
          return bookmark_id(variant.id).has_value() && optional_id_valid(variant.parent);
        } else {
          // Reveal and Remove.
          return bookmark_id(variant.id).has_value();
        }
      },
      call.value);
}

}  // namespace corvane_ipc
