#pragma once
// The conversion of a note of the older rich-text form (a resource holding a note document) into the
// Markdown text of a note file, for the one-time import when a profile's notes library first opens. Pure:
// a note and the titles of the profile's legacy notes in, a text out. The structure is kept (headings,
// paragraphs, code, quotes, lists, hard breaks, bold, italic, inline code, links between notes) and every
// character Markdown would read as syntax is escaped, so the file reads back as the text the note showed.
//
// Legacy documents were never checked by the note-document rules, so nothing here assumes them: a missing
// attribute, text or child takes the plain reading below. They arrive through the JSON reader, whose
// nesting limit bounds the depth of the recursion.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "corvane_core/resources/note_document.hpp"

namespace corvane_notes::legacy {

using corvane_core::resources::DocumentNode;
using corvane_core::resources::NoteDocument;

// A note of the older form as the host hands it over.
struct LegacyNote {
  std::string id;  // the note's identifier, which the imported note keeps
  std::string title;
  NoteDocument content;   // the root's children are the note's top-level blocks
  std::int64_t time = 0;  // milliseconds since the Unix epoch
  bool pinned = false;
  bool trashed = false;
};

struct TitleHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

// Every legacy note's id mapped to its title.
using TitleMap = std::unordered_map<std::string, std::string, TitleHash, std::equal_to<>>;

// The title map of a profile's legacy notes, built before any of them is converted; a later note with the
// same id replaces an earlier one.
TitleMap title_map(std::span<const LegacyNote> notes);

// The note as Markdown: its blocks, preceded by the title as a first-level heading unless the title is blank
// or the first block already is that heading. Ends with exactly one line feed of the conversion's own.
std::string to_markdown(const LegacyNote& note, const TitleMap& titles);

// --- The steps of the conversion ------------------------------------------------------------------------

// The blocks rendered one by one, empty results dropped, joined by a blank line.
std::string render_blocks(std::span<const DocumentNode> blocks, const TitleMap& titles);
// The non-empty renderings of the blocks, in order.
std::vector<std::string> render_block_list(std::span<const DocumentNode> blocks, const TitleMap& titles);
// One block; a kind that is not a block renders empty (and so disappears).
std::string render_block(const DocumentNode& block, const TitleMap& titles);
// One rendered text per child of a bullet or ordered list, with its marker and its continuation lines
// indented under the item's text.
std::vector<std::string> render_list_items(const DocumentNode& list, const TitleMap& titles);
// The lines of a quote's rendered content, split at every line feed: "> " and the line, or ">" alone for an
// empty line.
std::vector<std::string> quote_lines(std::string_view rendered);
// The text of a code block: its children's texts concatenated (a child without text adds nothing).
std::string code_block_text(const DocumentNode& code_block);
// Inline nodes: note references as "[[title]]" ("linked note" when the target is unknown), hard breaks,
// and text with its code, bold and italic marks.
std::string render_inline(std::span<const DocumentNode> nodes, const TitleMap& titles);
// The text with a backslash before every character Markdown would read as syntax; `at_line_start` says the
// text's first character begins a line (where "#", ">", "=", list markers and "1." take effect).
std::string escape_markdown(std::string_view text, bool at_line_start);

}  // namespace corvane_notes::legacy
