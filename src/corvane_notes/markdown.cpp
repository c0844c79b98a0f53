#include "corvane_notes/markdown.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>
#include <unicode/utf8.h>

#include "corvane_base/fingerprint.hpp"
#include "corvane_base/text.hpp"
#include "corvane_notes/names.hpp"

namespace corvane_notes::markdown {
namespace {

namespace text = corvane_base::text;

constexpr std::string_view kMarkdownReplacement = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::string_view kMarkdownEllipsis = "\xE2\x80\xA6";     // U+2026

// --- The parser --------------------------------------------------------------------------------------

// The GFM extensions the reading asks for. cmark-gfm keeps its extensions in a process-wide registry that
// is filled once; the pointers stay valid for the life of the process.
struct MarkdownExtensions {
  cmark_syntax_extension* table = nullptr;
  cmark_syntax_extension* strikethrough = nullptr;
  cmark_syntax_extension* tasklist = nullptr;
};

const MarkdownExtensions& markdown_extensions() {
  static std::once_flag once;
  static MarkdownExtensions extensions;
  std::call_once(once, [] {
    cmark_gfm_core_extensions_ensure_registered();
    extensions.table = cmark_find_syntax_extension("table");
    extensions.strikethrough = cmark_find_syntax_extension("strikethrough");
    extensions.tasklist = cmark_find_syntax_extension("tasklist");
  });
  return extensions;
}

struct MarkdownParserFree {
  void operator()(cmark_parser* parser) const { cmark_parser_free(parser); }
};
struct MarkdownNodeFree {
  void operator()(cmark_node* node) const { cmark_node_free(node); }
};
struct MarkdownIterFree {
  void operator()(cmark_iter* iter) const { cmark_iter_free(iter); }
};
using MarkdownDocument = std::unique_ptr<cmark_node, MarkdownNodeFree>;

MarkdownDocument markdown_parse(std::string_view source) {
  const MarkdownExtensions& extensions = markdown_extensions();
  std::unique_ptr<cmark_parser, MarkdownParserFree> parser(
      cmark_parser_new(CMARK_OPT_FOOTNOTES | CMARK_OPT_SOURCEPOS));
  if (!parser) throw std::bad_alloc();
  for (cmark_syntax_extension* extension :
       {extensions.table, extensions.strikethrough, extensions.tasklist}) {
    if (extension != nullptr) cmark_parser_attach_syntax_extension(parser.get(), extension);
  }
  cmark_parser_feed(parser.get(), source.data(), source.size());
  MarkdownDocument document(cmark_parser_finish(parser.get()));
  if (!document) throw std::bad_alloc();
  return document;
}

// --- Footnote definitions --------------------------------------------------------------------------------
// cmark-gfm moves the footnote definitions that are referenced to the end of the document and drops those
// that are not. A note is read in the order it is written, its footnotes included, so every definition's
// label is referenced once more in a paragraph appended to the source, which is removed again after the
// parse, and the definitions are put back at their places by their source lines. Should the appended
// paragraph be swallowed (by a code fence left open to the end of the note), the source is parsed as it is.

// The labels of what may be footnote definitions ("[^label]:", a label without blanks or brackets),
// written as references on one line.
std::string markdown_footnote_references(std::string_view source) {
  std::string references;
  for (std::size_t at = source.find("[^"); at != std::string_view::npos; at = source.find("[^", at + 2)) {
    const std::size_t end = source.find_first_of("] \t\r\n[", at + 2);
    if (end == std::string_view::npos || end == at + 2 || source.substr(end, 2) != "]:") continue;
    references.append(source.substr(at, end + 1 - at));
    references += ' ';
  }
  return references;
}

std::size_t markdown_line_count(std::string_view source) {
  std::size_t lines = 1;
  for (const char c : source) lines += c == '\n' ? 1 : 0;
  return lines;
}

// Puts the footnote definitions gathered at the end of the document back among the other top-level blocks
// by their source lines (a definition that stood inside a list or quote comes right after it).
void markdown_restore_footnotes(cmark_node* document) {
  std::vector<cmark_node*> definitions;
  for (cmark_node* node = cmark_node_last_child(document);
       node != nullptr && cmark_node_get_type(node) == CMARK_NODE_FOOTNOTE_DEFINITION;
       node = cmark_node_previous(node)) {
    definitions.push_back(node);
  }
  if (definitions.empty()) return;
  for (cmark_node* definition : definitions) cmark_node_unlink(definition);
  std::stable_sort(definitions.begin(), definitions.end(), [](cmark_node* a, cmark_node* b) {
    return cmark_node_get_start_line(a) < cmark_node_get_start_line(b);
  });
  cmark_node* block = cmark_node_first_child(document);
  for (cmark_node* definition : definitions) {
    while (block != nullptr && cmark_node_get_start_line(block) < cmark_node_get_start_line(definition)) {
      block = cmark_node_next(block);
    }
    if (block == nullptr) {
      cmark_node_append_child(document, definition);
    } else {
      cmark_node_insert_before(block, definition);
    }
  }
}

MarkdownDocument markdown_parse_note(std::string_view source) {
  const std::string references = markdown_footnote_references(source);
  if (references.empty()) return markdown_parse(source);
  std::string extended(source);
  extended += "\n\n";
  const auto reference_line = static_cast<int>(markdown_line_count(extended));
  extended += references;
  MarkdownDocument document = markdown_parse(extended);
  cmark_node* appended = cmark_node_last_child(document.get());
  while (appended != nullptr && cmark_node_get_type(appended) == CMARK_NODE_FOOTNOTE_DEFINITION) {
    appended = cmark_node_previous(appended);
  }
  if (appended == nullptr || cmark_node_get_type(appended) != CMARK_NODE_PARAGRAPH ||
      cmark_node_get_start_line(appended) != reference_line) {
    return markdown_parse(source);
  }
  cmark_node_unlink(appended);
  cmark_node_free(appended);
  markdown_restore_footnotes(document.get());
  return document;
}

// --- Front matter ----------------------------------------------------------------------------------------

// A line without its line feed and without trailing blanks and tabs.
std::string_view markdown_front_matter_line(std::string_view line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  return line;
}

// Where the note's Markdown begins after a front-matter block: a first line "---", a next line that is not
// blank, and a later line "---" or "..." that closes the block. Without such a block, 0. Nothing of the
// block is read, so the parser is simply given what follows it.
std::size_t markdown_front_matter_end(std::string_view source) {
  std::size_t eol = source.find('\n');
  if (eol == std::string_view::npos || markdown_front_matter_line(source.substr(0, eol)) != "---") return 0;
  std::size_t pos = eol + 1;
  bool first = true;
  while (pos < source.size()) {
    eol = source.find('\n', pos);
    const std::size_t end = eol == std::string_view::npos ? source.size() : eol;
    const std::string_view line = markdown_front_matter_line(source.substr(pos, end - pos));
    if (first) {
      if (text::trim_white_space(line).empty()) return 0;
      first = false;
    } else if (line == "---" || line == "...") {
      return eol == std::string_view::npos ? source.size() : eol + 1;
    }
    if (eol == std::string_view::npos) break;
    pos = eol + 1;
  }
  return 0;
}

// --- Wiki links ------------------------------------------------------------------------------------------
// CommonMark leaves "[[target]]" and "[[target|label]]" as plain text, so they are found in the parsed text
// nodes and made into custom inline nodes that carry the target (as their on-enter text) and hold the text
// that is shown: the label's nodes, or the target itself when there is no label. The target must lie in one
// text node without brackets; the label may span several sibling nodes (emphasis, code) up to the first "]]"
// in a later text sibling.

cmark_node* markdown_text_node(std::string_view literal) {
  cmark_node* node = cmark_node_new(CMARK_NODE_TEXT);
  if (node == nullptr) throw std::bad_alloc();
  const std::string copy(literal);
  cmark_node_set_literal(node, copy.c_str());
  return node;
}

std::string_view markdown_literal(cmark_node* node) {
  const char* literal = cmark_node_get_literal(node);
  return literal == nullptr ? std::string_view() : std::string_view(literal);
}

struct MarkdownWikiTarget {
  std::size_t open;  // offset of "[["
  std::size_t end;   // offset of the "|" or "]]" after the target
  bool labelled;     // ended by "|"
};

// The first well-formed wiki-link opening in a text from `from` on: "[[", then a target without "[" or "]"
// that is not empty, then "|" or "]]".
std::optional<MarkdownWikiTarget> markdown_find_wiki_target(std::string_view literal, std::size_t from) {
  for (std::size_t open = literal.find("[[", from); open != std::string_view::npos;
       open = literal.find("[[", open + 1)) {
    const std::size_t begin = open + 2;
    const std::size_t end = literal.find_first_of("[]|", begin);
    if (end == std::string_view::npos || end == begin) continue;
    if (literal[end] == '|') return MarkdownWikiTarget{open, end, true};
    if (literal.substr(end, 2) == "]]") return MarkdownWikiTarget{open, end, false};
  }
  return std::nullopt;
}

// The wiki-link openings as they are written on each source line. The parser's text has lost its escapes,
// so "\[\[x]]" shows there as "[[x]]"; a link is made only where its line holds "[[" (the first bracket
// not escaped) followed by the target as written or with its backslash escapes resolved.
class MarkdownWikiSource {
 public:
  explicit MarkdownWikiSource(std::string_view source) : source_(source) {}

  // Whether the 1-based line opens a link to the target. A line the parser did not report is trusted.
  bool written(int line, std::string_view target) {
    if (line_starts_.empty()) {
      line_starts_.push_back(0);
      for (std::size_t i = 0; i < source_.size(); ++i) {
        if (source_[i] == '\n') line_starts_.push_back(i + 1);
      }
    }
    if (line < 1 || static_cast<std::size_t>(line) > line_starts_.size()) return true;
    const auto index = static_cast<std::size_t>(line - 1);
    auto [entry, added] = targets_.try_emplace(index);
    if (added) {
      const std::size_t start = line_starts_[index];
      const std::size_t end = index + 1 < line_starts_.size() ? line_starts_[index + 1] : source_.size();
      collect(source_.substr(start, end - start), entry->second);
    }
    return entry->second.contains(std::string(target));
  }

 private:
  static void collect(std::string_view line, std::unordered_set<std::string>& targets) {
    for (std::size_t open = line.find("[["); open != std::string_view::npos;
         open = line.find("[[", open + 1)) {
      std::size_t backslashes = 0;
      while (backslashes < open && line[open - 1 - backslashes] == '\\') ++backslashes;
      if (backslashes % 2 == 1) continue;
      const std::string_view raw = line.substr(open + 2, line.find_first_of("[]|\n", open + 2) - open - 2);
      targets.emplace(raw);
      std::string unescaped;
      for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\\' && i + 1 < raw.size() && std::ispunct(static_cast<unsigned char>(raw[i + 1])) != 0)
          ++i;
        unescaped += raw[i];
      }
      targets.emplace(std::move(unescaped));
    }
  }

  std::string_view source_;
  std::vector<std::size_t> line_starts_;  // made on first use
  std::unordered_map<std::size_t, std::unordered_set<std::string>> targets_;
};

// Makes the first wiki link that starts in text node `node`, which lies on source line `line`, and returns
// the node after it, or, when none starts there, the node's next sibling.
cmark_node* markdown_make_wiki_link(cmark_node* node, int line, MarkdownWikiSource& source) {
  const std::string literal(markdown_literal(node));
  // The searches for a closing "]]" start ever further on, so their answers are kept: the first "]]" not
  // before the last place searched from, and the first later sibling that holds one. Many openings then
  // cost one search, not one each.
  std::size_t close_ahead = literal.find("]]");
  std::optional<std::pair<cmark_node*, std::size_t>> closer_ahead;
  bool siblings_searched = false;
  std::size_t from = 0;
  while (const std::optional<MarkdownWikiTarget> found = markdown_find_wiki_target(literal, from)) {
    from = found->open + 1;
    const std::string target = literal.substr(found->open + 2, found->end - found->open - 2);
    if (!source.written(line, target)) continue;
    // Where the link closes: the node holding "]]" and the offset of "]]" in it.
    cmark_node* closer = node;
    std::size_t close = found->end;
    if (found->labelled) {
      if (close_ahead != std::string::npos && close_ahead <= found->end) {
        close_ahead = literal.find("]]", found->end + 1);
      }
      close = close_ahead;
      if (close == std::string::npos) {
        if (!siblings_searched) {
          siblings_searched = true;
          for (cmark_node* next = cmark_node_next(node); next != nullptr; next = cmark_node_next(next)) {
            if (cmark_node_get_type(next) != CMARK_NODE_TEXT) continue;
            if (const std::size_t at = markdown_literal(next).find("]]"); at != std::string_view::npos) {
              closer_ahead.emplace(next, at);
              break;
            }
          }
        }
        if (!closer_ahead) continue;
        closer = closer_ahead->first;
        close = closer_ahead->second;
      }
    }

    cmark_node* link = cmark_node_new(CMARK_NODE_CUSTOM_INLINE);
    if (link == nullptr) throw std::bad_alloc();
    cmark_node_set_on_enter(link, target.c_str());
    if (cmark_node_insert_after(node, link) == 0) {
      cmark_node_free(link);  // a parent that takes no custom inline keeps the plain text
      return cmark_node_next(node);
    }
    if (!found->labelled) {
      cmark_node_append_child(link, markdown_text_node(target));
      cmark_node_insert_after(link, markdown_text_node(std::string_view(literal).substr(close + 2)));
    } else if (closer == node) {
      cmark_node_append_child(link,
                              markdown_text_node(literal.substr(found->end + 1, close - found->end - 1)));
      cmark_node_insert_after(link, markdown_text_node(std::string_view(literal).substr(close + 2)));
    } else {
      cmark_node_append_child(link, markdown_text_node(std::string_view(literal).substr(found->end + 1)));
      while (cmark_node_next(link) != closer) {
        // A node the custom inline cannot hold stays behind the link, which then ends before it.
        if (cmark_node_append_child(link, cmark_node_next(link)) == 0) break;
      }
      const std::string closing(markdown_literal(closer));
      cmark_node_append_child(link, markdown_text_node(std::string_view(closing).substr(0, close)));
      cmark_node_set_literal(closer, closing.substr(close + 2).c_str());
    }
    cmark_node_set_literal(node, literal.substr(0, found->open).c_str());
    return cmark_node_next(link);
  }
  return cmark_node_next(node);
}

void markdown_make_wiki_links(cmark_node* document, std::string_view text) {
  MarkdownWikiSource source(text);
  // The parents of text nodes that hold "[[", gathered first because the rewriting changes the tree.
  std::vector<cmark_node*> parents;
  {
    std::unique_ptr<cmark_iter, MarkdownIterFree> iter(cmark_iter_new(document));
    cmark_event_type event;
    while ((event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE) {
      cmark_node* node = cmark_iter_get_node(iter.get());
      if (event != CMARK_EVENT_ENTER || cmark_node_get_type(node) != CMARK_NODE_TEXT) continue;
      if (markdown_literal(node).find("[[") == std::string_view::npos) continue;
      cmark_node* parent = cmark_node_parent(node);
      if (parents.empty() || parents.back() != parent) parents.push_back(parent);
    }
  }
  for (cmark_node* parent : parents) {
    // The text nodes made here have no source line of their own; they lie on their origin's line.
    int line = 0;
    for (cmark_node* child = cmark_node_first_child(parent); child != nullptr;) {
      if (const int start = cmark_node_get_start_line(child); start > 0) line = start;
      child = cmark_node_get_type(child) == CMARK_NODE_TEXT ? markdown_make_wiki_link(child, line, source)
                                                            : cmark_node_next(child);
    }
  }
}

// --- The walk --------------------------------------------------------------------------------------------

enum class MarkdownMode { None, Title, Preview };

class MarkdownWalk {
 public:
  explicit MarkdownWalk(cmark_syntax_extension* tasklist) : tasklist_(tasklist) {}

  void walk(cmark_node* document) {
    std::unique_ptr<cmark_iter, MarkdownIterFree> iter(cmark_iter_new(document));
    cmark_event_type event;
    while ((event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE) {
      cmark_node* node = cmark_iter_get_node(iter.get());
      const cmark_node_type type = cmark_node_get_type(node);
      if (type == CMARK_NODE_DOCUMENT || type == CMARK_NODE_FOOTNOTE_REFERENCE) continue;
      if (event == CMARK_EVENT_EXIT) {
        end_element(type);
        continue;
      }
      switch (type) {
        case CMARK_NODE_TEXT:
        case CMARK_NODE_CODE:
          add_text(markdown_literal(node));
          break;
        case CMARK_NODE_SOFTBREAK:
        case CMARK_NODE_LINEBREAK:
        case CMARK_NODE_THEMATIC_BREAK:
          add_text(" ");
          break;
        case CMARK_NODE_HTML_INLINE:
          break;
        case CMARK_NODE_CODE_BLOCK:
          // A leaf in cmark: its start, its text and its end.
          start_element(node, type);
          add_text(markdown_literal(node));
          end_element(type);
          break;
        case CMARK_NODE_HTML_BLOCK:
          start_element(node, type);
          end_element(type);
          break;
        default:
          start_element(node, type);
          if (type == CMARK_NODE_ITEM && tasklist_ != nullptr &&
              cmark_node_get_syntax_extension(node) == tasklist_) {
            add_text(" ");  // the task-list marker
          }
          break;
      }
    }
  }

  MarkdownFacts finish() && {
    MarkdownFacts facts;
    if (!title_.empty()) facts.title = shorten(title_, kTitleMaxChars);
    facts.preview = shorten(preview_, kPreviewMaxChars);
    facts.body = std::string(text::trim_white_space(text::cut_to_bytes(body_, kBodyMaxBytes)));
    facts.links = std::move(links_);
    return facts;
  }

 private:
  void start_element(cmark_node* node, cmark_node_type type) {
    if (mode_ == MarkdownMode::None && depth_ == 0) {
      mode_ = type == CMARK_NODE_HEADING ? MarkdownMode::Title : MarkdownMode::Preview;
    }
    if (type == CMARK_NODE_CUSTOM_INLINE) {
      const char* target = cmark_node_get_on_enter(node);
      add_link(link_key(target == nullptr ? std::string_view() : std::string_view(target)));
    }
    ++depth_;
  }

  void end_element(cmark_node_type type) {
    if (mode_ == MarkdownMode::Title && depth_ < 2) {
      body_ += ' ';
      depth_ = 0;
      mode_ = MarkdownMode::Preview;
      return;
    }
    if (depth_ > 0) --depth_;
    // Blocks end with a separator; inline elements (emphasis, links, images, strikethrough, wiki links)
    // join their text to what follows.
    if ((type & CMARK_NODE_TYPE_MASK) == CMARK_NODE_TYPE_BLOCK) add_text(" ");
  }

  void add_link(std::string key) {
    if (key.empty() || links_.size() >= kMaxLinks) return;
    for (const std::string& kept : links_) {
      if (kept == key) return;
    }
    links_.push_back(std::move(key));
  }

  void add_text(std::string_view piece) {
    if (body_.size() < kBodyMaxBytes) append_words(body_, piece);
    if (mode_ == MarkdownMode::Title) {
      append_words(title_, piece);
    } else if (mode_ == MarkdownMode::Preview && preview_chars_ <= kPreviewMaxChars) {
      const std::size_t before = preview_.size();
      append_words(preview_, piece);
      preview_chars_ += text::char_count(std::string_view(preview_).substr(before));
    }
  }

  cmark_syntax_extension* tasklist_;
  MarkdownMode mode_ = MarkdownMode::None;
  std::size_t depth_ = 0;
  std::string title_;
  std::string preview_;
  std::size_t preview_chars_ = 0;
  std::string body_;
  std::vector<std::string> links_;
};

}  // namespace

DecodedText decode_text(std::string_view bytes) {
  DecodedText decoded;
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    decoded.bom = true;
    bytes.remove_prefix(3);
  }
  decoded.valid = text::is_valid_utf8(bytes);
  std::string repaired;
  if (!decoded.valid) {
    // ICU's U8_NEXT skips exactly one maximal ill-formed subpart per failure.
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto size = static_cast<std::int64_t>(bytes.size());
    repaired.reserve(bytes.size() + 16);
    std::int64_t pos = 0;
    while (pos < size) {
      const std::int64_t start = pos;
      UChar32 c = 0;
      U8_NEXT(data, pos, size, c);
      if (c < 0) {
        repaired += kMarkdownReplacement;
      } else {
        repaired.append(bytes.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(pos - start)));
      }
    }
    bytes = repaired;
  }
  if (bytes.find("\r\n") == std::string_view::npos) {
    decoded.text.assign(bytes);
    return decoded;
  }
  decoded.crlf = true;
  decoded.text.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    decoded.text += bytes[i];
  }
  return decoded;
}

MarkdownFacts read_markdown(std::string_view source) {
  source.remove_prefix(markdown_front_matter_end(source));
  MarkdownDocument document = markdown_parse_note(source);
  markdown_make_wiki_links(document.get(), source);
  MarkdownWalk walk(markdown_extensions().tasklist);
  walk.walk(document.get());
  return std::move(walk).finish();
}

std::string link_key(std::string_view target) {
  target = target.substr(0, target.find_first_of("#^"));
  target = text::trim_white_space(target);
  if (target.size() >= 3 && (target.ends_with(".md") || target.ends_with(".MD"))) target.remove_suffix(3);
  std::string key;
  append_words(key, text::to_lower_full(text::to_nfc(target)));
  return std::string(text::trim_white_space(key));
}

std::string revision_of(std::string_view bytes) {
  return corvane_base::fingerprint::to_hex(corvane_base::fingerprint::sha256(bytes)).substr(0, 32);
}

NoteReading row_from_file(std::string_view id, std::string_view path, const folder::NoteFile& file) {
  DecodedText decoded = decode_text(file.bytes);
  MarkdownFacts facts = read_markdown(decoded.text);
  NoteReading reading;
  index::NoteRow& row = reading.row;
  row.id = std::string(id);
  row.path = std::string(path);
  row.headed = facts.title.has_value();
  row.title = facts.title ? std::move(*facts.title) : std::string(names::note_stem(path));
  row.preview = std::move(facts.preview);
  row.revision = revision_of(file.bytes);
  row.size = file.stat.size;
  row.modified = file.stat.modified;
  row.created = file.stat.created;
  row.identity = index::stored_identity(file.stat);
  row.editable = decoded.valid && file.bytes.size() <= kEditableMaxBytes;
  row.crlf = decoded.crlf;
  row.bom = decoded.bom;
  reading.body = std::move(facts.body);
  reading.links = std::move(facts.links);
  return reading;
}

void append_words(std::string& buffer, std::string_view piece) {
  bool first = true;
  std::size_t pos = 0;
  while (pos < piece.size()) {
    const text::DecodedChar c = text::decode_char(piece, pos);
    if (text::is_white_space(c.value)) {
      pos += c.size;
      continue;
    }
    std::size_t end = pos + c.size;
    while (end < piece.size()) {
      const text::DecodedChar next = text::decode_char(piece, end);
      if (text::is_white_space(next.value)) break;
      end += next.size;
    }
    if ((!first || pos > 0) && !buffer.empty() && buffer.back() != ' ') buffer += ' ';
    buffer.append(piece.substr(pos, end - pos));
    first = false;
    pos = end;
  }
  if (!piece.empty() && text::trim_white_space_end(piece).size() != piece.size() && !buffer.empty() &&
      buffer.back() != ' ') {
    buffer += ' ';
  }
}

std::string shorten(std::string_view piece, std::size_t max_chars) {
  piece = text::trim_white_space(piece);
  if (text::char_count(piece) <= max_chars) return std::string(piece);
  std::string out(text::trim_white_space_end(text::cut_to_chars(piece, max_chars)));
  out += kMarkdownEllipsis;
  return out;
}

}  // namespace corvane_notes::markdown
