#pragma once
// The rich-text body of a note resource (records in note_document.records) and the rules on it: the grammar
// and limits a document must satisfy before it is stored, its plain text and the resources it refers to.
// Nothing is repaired: a document that breaks a rule is refused whole.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "corvane_core/resources/note_document.records.hpp"

namespace corvane_core::resources {

// The limits of one document.
inline constexpr std::uint8_t kNoteDocumentVersion = 1;
inline constexpr std::size_t kNoteMaxNodes = 4'096;           // the root included
inline constexpr std::size_t kNoteMaxDepth = 16;              // the root has depth 0
inline constexpr std::size_t kNoteMaxTextBytes = 262'144;     // all "text" values together
inline constexpr std::size_t kNoteMaxMarks = 4;               // on one node, no kind twice
inline constexpr std::size_t kNoteMaxHrefBytes = 2'048;       // a link's target
inline constexpr std::size_t kNoteMaxReferences = 64;         // distinct referenced resources
inline constexpr std::int32_t kNoteMaxListStart = 1'000'000;  // an ordered list's start, either sign

// Whether the document is version 1 with a "doc" root and every node, mark and attribute follows the
// grammar: blocks under "doc", "blockquote" and "listItem"; only "listItem" nodes (at least one, each
// beginning with a "paragraph") under the lists; inline nodes under "paragraph" and "heading"; marks-free
// text under "codeBlock"; the attributes each kind takes; and the limits above.
bool validate(const NoteDocument& document);

// The note's text without its structure: the "text" values in document order, with a line feed started
// for each paragraph, heading, code block, quote and list item (never at the very start, never doubled).
std::string plain_text(const NoteDocument& document);

// The "resource" attributes of the document's nodes, as views into the document. The walk takes later
// siblings before earlier ones, so a valid document's references come in reverse document order;
// duplicates stay.
std::vector<std::string_view> references(const NoteDocument& document);

}  // namespace corvane_core::resources
