#include "corvane_core/resources/note_document.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_set>

#include "corvane_core/navigation.hpp"
#include "corvane_core/resources/text_rules.hpp"

namespace corvane_core::resources {

namespace {

using NoteKinds = std::array<std::string_view, 6>;

// The block kinds a "doc", "blockquote" or "listItem" may hold.
constexpr NoteKinds kNoteBlockKinds = {"paragraph",  "heading",    "codeBlock",
                                       "blockquote", "bulletList", "orderedList"};
// The kinds after which plain text starts a new line.
constexpr std::array<std::string_view, 5> kNoteLineKinds = {"paragraph", "heading", "codeBlock", "blockquote",
                                                            "listItem"};

template <std::size_t N>
bool note_kind_in(std::string_view kind, const std::array<std::string_view, N>& kinds) {
  return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

bool note_is_inline(std::string_view kind) {
  return kind == "text" || kind == "noteReference" || kind == "hardBreak";
}

bool note_holds_blocks(std::string_view kind) {
  return kind == "doc" || kind == "blockquote" || kind == "listItem";
}

bool note_is_list(std::string_view kind) {
  return kind == "bulletList" || kind == "orderedList";
}

// A "text" node's own rule: non-empty text without NUL, and no children.
bool note_valid_text_run(const DocumentNode& node) {
  return node.text && !node.text->empty() && node.text->find('\0') == std::string::npos &&
         node.content.empty();
}

bool note_valid_marks(const std::vector<DocumentMark>& marks) {
  if (marks.size() > kNoteMaxMarks) return false;
  for (std::size_t i = 0; i < marks.size(); ++i) {
    const DocumentMark& mark = marks[i];
    if (mark.kind == "bold" || mark.kind == "italic" || mark.kind == "code") {
      if (mark.attrs) return false;
    } else if (mark.kind == "link") {
      if (!mark.attrs || !mark.attrs->href) return false;
      const std::string& href = *mark.attrs->href;
      if (href.size() > kNoteMaxHrefBytes || !navigation::is_allowed_str(href)) return false;
    } else {
      return false;
    }
    for (std::size_t j = 0; j < i; ++j) {
      if (marks[j].kind == mark.kind) return false;
    }
  }
  return true;
}

bool note_valid_attrs(const DocumentNode& node) {
  const std::optional<DocumentAttrs>& attrs = node.attrs;
  if (node.kind == "heading") {
    return attrs && attrs->level && *attrs->level >= 1 && *attrs->level <= 3 && !attrs->start &&
           !attrs->resource;
  }
  if (node.kind == "orderedList") {
    if (!attrs) return true;
    return attrs->start && *attrs->start >= -kNoteMaxListStart && *attrs->start <= kNoteMaxListStart &&
           !attrs->level && !attrs->resource;
  }
  if (node.kind == "noteReference") {
    return attrs && attrs->resource && valid_id(*attrs->resource) && !attrs->level && !attrs->start;
  }
  return !attrs;
}

// Counters shared by the whole walk of one document, in document order.
struct NoteWalk {
  std::size_t nodes = 0;
  std::size_t text_bytes = 0;
};

// Whether the node may stand under a parent of kind `parent` (none for the root).
bool note_fits_parent(const DocumentNode& node, std::optional<std::string_view> parent) {
  const bool plain = !node.text && node.marks.empty();
  if (!parent) return node.kind == "doc" && plain;
  if (note_holds_blocks(*parent)) return note_kind_in(node.kind, kNoteBlockKinds) && plain;
  if (note_is_list(*parent)) return node.kind == "listItem" && plain;
  if (*parent == "paragraph" || *parent == "heading") {
    if (node.kind == "text") return note_valid_text_run(node);
    if (node.kind == "noteReference" || node.kind == "hardBreak") return plain;
    return false;
  }
  if (*parent == "codeBlock") return node.kind == "text" && node.marks.empty() && note_valid_text_run(node);
  return false;
}

bool note_validate_node(const DocumentNode& node, std::optional<std::string_view> parent, std::size_t depth,
                        NoteWalk& walk) {
  const std::size_t index = walk.nodes++;
  walk.text_bytes += node.text ? node.text->size() : 0;
  if (depth > kNoteMaxDepth || index >= kNoteMaxNodes || walk.text_bytes > kNoteMaxTextBytes) return false;
  if (!note_fits_parent(node, parent)) return false;
  if (note_is_inline(node.kind) && !node.content.empty()) return false;
  if (note_holds_blocks(node.kind) || note_is_list(node.kind)) {
    if (node.content.empty()) return false;
    if (node.kind == "listItem" && node.content.front().kind != "paragraph") return false;
  }
  if (!note_valid_attrs(node) || !note_valid_marks(node.marks)) return false;
  for (const DocumentNode& child : node.content) {
    if (!note_validate_node(child, node.kind, depth + 1, walk)) return false;
  }
  return true;
}

}  // namespace

bool validate(const NoteDocument& document) {
  if (document.version != kNoteDocumentVersion || document.document.kind != "doc") return false;
  NoteWalk walk;
  if (!note_validate_node(document.document, std::nullopt, 0, walk)) return false;
  const std::vector<std::string_view> found = references(document);
  const std::unordered_set<std::string_view> distinct(found.begin(), found.end());
  return distinct.size() <= kNoteMaxReferences;
}

std::string plain_text(const NoteDocument& document) {
  // Depth-first in document order with an explicit stack: a document read from elsewhere than the validator
  // may nest deeper than the call stack should go.
  std::string out;
  std::vector<const DocumentNode*> stack{&document.document};
  while (!stack.empty()) {
    const DocumentNode& node = *stack.back();
    stack.pop_back();
    if (node.text) {
      out += *node.text;
    } else if (note_kind_in(node.kind, kNoteLineKinds) && !out.empty() && out.back() != '\n') {
      out += '\n';
    }
    for (auto child = node.content.rbegin(); child != node.content.rend(); ++child) stack.push_back(&*child);
  }
  return out;
}

std::vector<std::string_view> references(const NoteDocument& document) {
  std::vector<std::string_view> out;
  std::vector<const DocumentNode*> stack{&document.document};
  while (!stack.empty()) {
    const DocumentNode& node = *stack.back();
    stack.pop_back();
    if (node.attrs && node.attrs->resource) out.emplace_back(*node.attrs->resource);
    for (const DocumentNode& child : node.content) stack.push_back(&child);
  }
  return out;
}

}  // namespace corvane_core::resources
