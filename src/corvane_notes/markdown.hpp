#pragma once
// The reading of a note file. The library keeps no second copy of a note: its title, one-line preview,
// full-text body and wiki-link keys are read again from the file's bytes whenever the file is indexed.
//
// The bytes are decoded first (byte-order mark, "\r\n" line ends and invalid UTF-8 noted, so a writer can
// restore the first two), then the text is parsed as CommonMark with tables, footnotes, strikethrough, task
// lists, a front-matter block and wiki links ("[[target]]", "[[target|label]]"), and the parsed document is
// walked once into the facts.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane_notes::markdown {

// The body stops growing at this many bytes.
inline constexpr std::size_t kBodyMaxBytes = 262'144;
// The preview and the title are cut to this many characters, then end in "…".
inline constexpr std::size_t kPreviewMaxChars = 180;
inline constexpr std::size_t kTitleMaxChars = 256;
// At most this many distinct link keys per note.
inline constexpr std::size_t kMaxLinks = 128;

// A note's bytes as text.
struct DecodedText {
  std::string text;   // "\r\n" turned into "\n"; a lone "\r" stays
  bool crlf = false;  // the bytes held at least one "\r\n"
  bool bom = false;   // the bytes began with EF BB BF (not part of text)
  bool valid =
      true;  // the bytes after the mark were valid UTF-8; else each invalid sequence is U+FFFD in text
};

struct MarkdownFacts {
  std::string preview;  // the plain text after the title, one line, at most 180 characters + "…"
  std::string body;     // all plain text of the note, at most 262,144 bytes
  std::vector<std::string>
      links;  // link keys of the wiki links: distinct, first appearance first, at most 128
  std::optional<std::string>
      title;  // the note's first block when it is a heading; at most 256 characters + "…"
};

// Bytes to text. An invalid sequence becomes one U+FFFD per maximal ill-formed subpart (Unicode's advice,
// as most readers do), so a cut-off character is one replacement character, not several.
DecodedText decode_text(std::string_view bytes);

// Reads decoded text (valid UTF-8) as Markdown into the facts above.
MarkdownFacts read_markdown(std::string_view text);

// The key under which a link target or a note name is compared: without a "#heading" or "^block" part,
// trimmed, without a final ".md" or ".MD", in NFC, fully lower-cased, white-space runs as one blank. May be
// empty.
std::string link_key(std::string_view target);

// The revision of a note's bytes as read (before decoding): the first 16 bytes of their SHA-256 digest in
// 32 lower-case hexadecimal digits.
std::string revision_of(std::string_view bytes);

// Appends the words of `text` (runs of non-white-space characters) to `buffer`, separated by one blank, and
// one blank for white space at the start or end of `text`, but never a blank at the start of the buffer or
// after one already there.
void append_words(std::string& buffer, std::string_view text);

// The text trimmed of white space; when more than `max_chars` characters are left, their first `max_chars`
// characters, trimmed at the end, followed by "…".
std::string shorten(std::string_view text, std::size_t max_chars);

}  // namespace corvane_notes::markdown
