#include "corvane_notes/legacy.hpp"

#include <algorithm>
#include <optional>

#include "corvane_base/text.hpp"

namespace corvane_notes::legacy {

namespace {

namespace text = corvane_base::text;

constexpr std::string_view kUnknownReference = "linked note";
constexpr std::string_view kHardBreak = "\\\n";
constexpr std::size_t kMinCodeFence = 3;
constexpr int kMaxHeadingLevel = 6;

// The length of the longest run of backticks in the text.
std::size_t legacy_longest_backtick_run(std::string_view code) {
  std::size_t longest = 0;
  std::size_t run = 0;
  for (const char c : code) {
    run = c == '`' ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

bool legacy_has_mark(const DocumentNode& node, std::string_view kind) {
  return std::any_of(node.marks.begin(), node.marks.end(),
                     [kind](const auto& mark) { return mark.kind == kind; });
}

// A referenced note's title as it may stand between "[[" and "]]": the characters that would end or split
// the link become blanks, and white space runs collapse to one blank with none at either end.
std::string legacy_clean_title(std::string_view title) {
  std::string out;
  bool pending_blank = false;
  for (std::size_t at = 0; at < title.size();) {
    const text::DecodedChar decoded = text::decode_char(title, at);
    const char32_t c = decoded.value;
    const std::string_view bytes = title.substr(at, decoded.size);
    at += decoded.size;
    if (text::is_white_space(c) || c == U'[' || c == U']' || c == U'|' || c == U'#' || c == U'^') {
      pending_blank = !out.empty();
      continue;
    }
    if (pending_blank) out += ' ';
    pending_blank = false;
    out += bytes;
  }
  return out;
}

std::string legacy_render_reference(const DocumentNode& node, const TitleMap& titles) {
  const std::string_view resource =
      node.attrs && node.attrs->resource ? std::string_view(*node.attrs->resource) : std::string_view();
  const auto found = titles.find(resource);
  if (found == titles.end()) return std::string(kUnknownReference);
  return "[[" + legacy_clean_title(found->second) + "]]";
}

// A code span: a fence one backtick longer than the longest run inside, with a blank inside each fence when
// the code begins or ends with a backtick. The code itself is never escaped.
std::string legacy_render_code_span(std::string_view code) {
  const std::string fence(legacy_longest_backtick_run(code) + 1, '`');
  const std::string_view pad = !code.empty() && (code.front() == '`' || code.back() == '`') ? " " : "";
  std::string out = fence;
  out.append(pad).append(code).append(pad).append(fence);
  return out;
}

// Text with bold or italic (or only other) marks: the delimiters go inside the white space at either end,
// since Markdown does not read "** word**" as emphasis.
std::string legacy_render_emphasis(const DocumentNode& node, std::string_view characters) {
  const bool bold = legacy_has_mark(node, "bold");
  const bool italic = legacy_has_mark(node, "italic");
  const std::string_view delimiter = bold && italic ? "***" : bold ? "**" : "*";
  const std::string_view trimmed = text::trim_white_space(characters);
  const std::size_t lead = static_cast<std::size_t>(trimmed.data() - characters.data());
  std::string out(characters.substr(0, lead));
  out.append(delimiter).append(escape_markdown(trimmed, false)).append(delimiter);
  out.append(characters.substr(lead + trimmed.size()));
  return out;
}

std::string legacy_render_heading(const DocumentNode& node, const TitleMap& titles) {
  int level = 1;
  if (node.attrs && node.attrs->level) level = std::clamp<int>(*node.attrs->level, 1, kMaxHeadingLevel);
  std::string out(static_cast<std::size_t>(level), '#');
  out += ' ';
  out += render_inline(node.content, titles);
  return out;
}

std::string legacy_render_code_block(const DocumentNode& node) {
  const std::string code = code_block_text(node);
  const std::string fence(std::max(kMinCodeFence, legacy_longest_backtick_run(code) + 1), '`');
  return fence + "\n" + code + "\n" + fence;
}

template <class Range>
std::string legacy_join(const Range& pieces, std::string_view separator) {
  std::string out;
  bool first = true;
  for (const auto& piece : pieces) {
    if (!first) out += separator;
    out += piece;
    first = false;
  }
  return out;
}

// One list item: its blocks (a nested list one line feed after what precedes it, other blocks a blank
// line), the first line after the marker and every later non-empty line indented by the marker's width.
std::string legacy_render_item(std::string_view marker, const DocumentNode& item, const TitleMap& titles) {
  std::string body;
  for (const DocumentNode& child : item.content) {
    const std::string rendered = render_block(child, titles);
    if (rendered.empty()) continue;
    if (!body.empty()) body += child.kind.ends_with("List") ? "\n" : "\n\n";
    body += rendered;
  }
  std::string out(marker);
  const std::string indent(marker.size(), ' ');
  std::size_t start = 0;
  for (bool first = true;; first = false) {
    const std::size_t end = body.find('\n', start);
    const std::string_view line =
        std::string_view(body).substr(start, end == std::string::npos ? end : end - start);
    if (!first) {
      out += '\n';
      if (!line.empty()) out += indent;
    }
    out += line;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

}  // namespace

TitleMap title_map(std::span<const LegacyNote> notes) {
  TitleMap titles;
  for (const LegacyNote& note : notes) titles.insert_or_assign(note.id, note.title);
  return titles;
}

std::string to_markdown(const LegacyNote& note, const TitleMap& titles) {
  const std::vector<DocumentNode>& blocks = note.content.document.content;
  const std::string body = render_blocks(blocks, titles);
  const std::string_view title = text::trim_white_space(note.title);
  const std::string escaped_title = escape_markdown(title, false);
  const bool title_present =
      !blocks.empty() && blocks.front().kind == "heading" &&
      text::trim_white_space(render_inline(blocks.front().content, titles)) == escaped_title;
  if (title_present || title.empty()) return body + "\n";
  if (body.empty()) return "# " + escaped_title + "\n";
  return "# " + escaped_title + "\n\n" + body + "\n";
}

std::string render_blocks(std::span<const DocumentNode> blocks, const TitleMap& titles) {
  return legacy_join(render_block_list(blocks, titles), "\n\n");
}

std::vector<std::string> render_block_list(std::span<const DocumentNode> blocks, const TitleMap& titles) {
  std::vector<std::string> out;
  for (const DocumentNode& block : blocks) {
    std::string rendered = render_block(block, titles);
    if (!rendered.empty()) out.push_back(std::move(rendered));
  }
  return out;
}

std::string render_block(const DocumentNode& block, const TitleMap& titles) {
  if (block.kind == "heading") return legacy_render_heading(block, titles);
  if (block.kind == "paragraph") return render_inline(block.content, titles);
  if (block.kind == "codeBlock") return legacy_render_code_block(block);
  if (block.kind == "blockquote") return legacy_join(quote_lines(render_blocks(block.content, titles)), "\n");
  if (block.kind == "bulletList" || block.kind == "orderedList") {
    return legacy_join(render_list_items(block, titles), "\n");
  }
  return {};
}

std::vector<std::string> render_list_items(const DocumentNode& list, const TitleMap& titles) {
  const bool ordered = list.kind == "orderedList";
  // Numbers are 64-bit: a start near the 32-bit limit plus the item's place must not wrap.
  std::int64_t number = 1;
  if (list.attrs && list.attrs->start) number = std::max<std::int64_t>(*list.attrs->start, 0);
  std::vector<std::string> out;
  out.reserve(list.content.size());
  for (const DocumentNode& item : list.content) {
    const std::string marker = ordered ? std::to_string(number++) + ". " : std::string("- ");
    out.push_back(legacy_render_item(marker, item, titles));
  }
  return out;
}

std::vector<std::string> quote_lines(std::string_view rendered) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = rendered.find('\n', start);
    const std::string_view line = rendered.substr(start, end == std::string_view::npos ? end : end - start);
    out.push_back(line.empty() ? std::string(">") : "> " + std::string(line));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

std::string code_block_text(const DocumentNode& code_block) {
  std::string code;
  for (const DocumentNode& child : code_block.content) {
    if (child.text) code += *child.text;
  }
  return code;
}

std::string render_inline(std::span<const DocumentNode> nodes, const TitleMap& titles) {
  std::string out;
  for (const DocumentNode& node : nodes) {
    if (node.kind == "noteReference") {
      out += legacy_render_reference(node, titles);
    } else if (node.kind == "hardBreak") {
      out += kHardBreak;
    } else if (node.kind == "text") {
      const std::string_view characters = node.text ? std::string_view(*node.text) : std::string_view();
      if (legacy_has_mark(node, "code")) {
        out += legacy_render_code_span(characters);
      } else if (!node.marks.empty() && !text::trim_white_space(characters).empty()) {
        out += legacy_render_emphasis(node, characters);
      } else {
        out += escape_markdown(characters, out.empty() || out.back() == '\n');
      }
    }
  }
  return out;
}

std::string escape_markdown(std::string_view source, bool at_line_start) {
  std::string out;
  out.reserve(source.size());
  bool only_digits_before = true;  // every character so far is an ASCII digit
  bool first = true;
  for (std::size_t at = 0; at < source.size();) {
    const text::DecodedChar decoded = text::decode_char(source, at);
    const char32_t c = decoded.value;
    const std::string_view bytes = source.substr(at, decoded.size);
    at += decoded.size;
    const std::optional<char32_t> next =
        at < source.size() ? std::optional<char32_t>(text::decode_char(source, at).value) : std::nullopt;
    const bool next_is_gap = !next || text::is_white_space(*next);

    bool escape = false;
    switch (c) {
      case U'*':
      case U'&':
      case U'|':
      case U'~':
      case U'<':
      case U'[':
      case U'\\':
      case U']':
      case U'_':
      case U'`':
        escape = true;
        break;
      case U'!':
        escape = next == U'[';
        break;
      case U'#':
      case U'>':
      case U'=':
        escape = first && at_line_start;
        break;
      case U'+':
      case U'-':
        escape = first && at_line_start && next_is_gap;
        break;
      case U'.':
      case U')':
        // An ordered-list marker: digits, then "." or ")", then a gap.
        escape = at_line_start && !first && only_digits_before && next_is_gap;
        break;
      default:
        break;
    }
    if (escape) out += '\\';
    out += bytes;  // the bytes as given, so nothing but the added backslashes changes
    only_digits_before = only_digits_before && c >= U'0' && c <= U'9';
    first = false;
  }
  return out;
}

}  // namespace corvane_notes::legacy
