#include "corvane_core/notes.hpp"

#include <algorithm>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "corvane_core/ids.hpp"

namespace corvane_core::notes {
namespace {

bool notes_ascii_alnum(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Markdown is the whole note: at most 1 MiB and never a zero byte, which no note file may hold.
bool notes_valid_markdown(std::string_view text) {
  return text.size() <= kMaxMarkdownBytes && text.find('\0') == std::string_view::npos;
}

bool notes_valid_query(const NoteQuery& query) {
  return query.search.size() <= kMaxSearchBytes && query.limit >= 1 && query.limit <= kMaxListLimit &&
         (!query.after || query.after->size() <= kMaxCursorBytes);
}

bool notes_valid_targets(const std::vector<std::string>& targets) {
  return targets.size() <= kMaxResolveTargets && std::ranges::all_of(targets, [](const std::string& target) {
           return !target.empty() && target.size() <= kMaxTargetBytes;
         });
}

}  // namespace

bool valid_request_id(std::string_view text) {
  return text.size() >= kMinRequestIdBytes && text.size() <= kMaxRequestIdBytes &&
         std::ranges::all_of(text, [](char c) { return notes_ascii_alnum(c) || c == '-'; });
}

bool valid_revision(std::string_view text) {
  return text.size() == kRevisionBytes &&
         std::ranges::all_of(text, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool valid_note_id(std::string_view text) {
  return ids::ResourceId::parse_canonical(text).has_value();
}

bool validate(const NoteCall& call) {
  return std::visit(
      [](const auto& variant) -> bool {
        using V = std::decay_t<decltype(variant)>;
        if constexpr (std::is_same_v<V, NoteCall::List>) {
          return notes_valid_query(variant.query);
        } else if constexpr (std::is_same_v<V, NoteCall::Create>) {
          return valid_request_id(variant.request_id) && notes_valid_markdown(variant.markdown);
        } else if constexpr (std::is_same_v<V, NoteCall::Write>) {
          return valid_request_id(variant.request_id) && valid_note_id(variant.id) &&
                 valid_revision(variant.base_revision) && notes_valid_markdown(variant.markdown);
        } else if constexpr (std::is_same_v<V, NoteCall::Resolve>) {
          return notes_valid_targets(variant.targets);
        } else if constexpr (std::is_same_v<V, NoteCall::Reveal>) {
          return !variant.id || valid_note_id(*variant.id);
        } else {
          // get, set_pinned, trash, restore, delete, backlinks: an id and nothing else with a limit.
          return valid_note_id(variant.id);
        }
      },
      call.value);
}

}  // namespace corvane_core::notes
