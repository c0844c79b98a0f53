#pragma once
// The text rules every module shares. Texts are UTF-8 in std::string / std::string_view; limits count bytes
// unless a name says chars (Unicode scalar values). Functions that walk characters expect valid UTF-8, which
// every boundary checks on entry (is_valid_utf8); a stray invalid byte is read as U+FFFD one byte wide, so
// nothing here reads out of bounds or loops on bad input. Functions that build a new text write such a byte
// as U+FFFD, so what they return is always valid UTF-8.

#include <cstddef>
#include <string>
#include <string_view>

namespace corvane_base::text {

// --- Single characters ---------------------------------------------------------------------------------

// U+0000 to U+001F and U+007F to U+009F.
constexpr bool is_control(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// The bidirectional-formatting characters that names and titles lose: U+061C, U+200E, U+200F, U+202A to
// U+202E and U+2066 to U+2069.
constexpr bool is_bidi_format(char32_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

// The Unicode White_Space property (its 25 code points; the tests hold this list against ICU's).
constexpr bool is_white_space(char32_t c) {
  if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
  if (c < 0x85) return false;
  if (c < 0x2000) return c == 0x85 || c == 0xA0 || c == 0x1680;
  return c <= 0x200A || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// --- UTF-8 ---------------------------------------------------------------------------------------------

// Well-formed UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF, no cut-off sequence.
bool is_valid_utf8(std::string_view bytes);

struct DecodedChar {
  char32_t value;
  std::size_t size;  // bytes taken, 1 to 4
};
// The character starting at byte `pos` (pos < text.size()). A byte that does not start a well-formed
// sequence gives U+FFFD with size 1.
DecodedChar decode_char(std::string_view text, std::size_t pos);
// Appends the UTF-8 form of a scalar value; a surrogate or a value above U+10FFFF appends U+FFFD.
void append_char(std::string& out, char32_t c);

// Number of characters (scalar values).
std::size_t char_count(std::string_view text);
// Whether byte `pos` starts a character (pos == size counts as a boundary, pos > size does not).
bool is_char_boundary(std::string_view text, std::size_t pos);

// --- Trimming and cutting ------------------------------------------------------------------------------

std::string_view trim_white_space(std::string_view text);
std::string_view trim_white_space_start(std::string_view text);
std::string_view trim_white_space_end(std::string_view text);

// The longest prefix of at most `max_bytes` bytes that ends at a character boundary.
std::string_view cut_to_bytes(std::string_view text, std::size_t max_bytes);
// The first `max_chars` characters (all of the text when it has fewer).
std::string_view cut_to_chars(std::string_view text, std::size_t max_chars);

// --- Names and titles ----------------------------------------------------------------------------------

// Whether any character is a control character; tab and line feed count unless allowed.
bool has_control(std::string_view text, bool allow_tab_and_line_feed = false);
// The text without its control and bidirectional-formatting characters.
std::string strip_control_and_bidi(std::string_view text);
// The cleaning of a name or title from a person or a page: trim white space, drop control and
// bidirectional-formatting characters, keep the first `max_chars` characters left, trim again.
// The result may be empty.
std::string sanitize_label(std::string_view text, std::size_t max_chars);

// --- Unicode normalisation and case (ICU) --------------------------------------------------------------
// Meant for valid UTF-8. Invalid bytes are first replaced by U+FFFD (ICU itself would pass them through
// unchanged), so the result is always valid UTF-8. The Unicode data these use is built into ICU, so the only
// way they can fail is lack of memory, which throws std::bad_alloc like any growing std::string.

// Normalisation form C.
std::string to_nfc(std::string_view text);
// Whether to_nfc would return the text unchanged (so invalid UTF-8 is never NFC).
bool is_nfc(std::string_view text);
// Full lower-casing (one character may become several, a final capital sigma becomes ς), independent of any
// locale.
std::string to_lower_full(std::string_view text);

namespace detail {
// The ICU entry points take at most 2^31 - 1 bytes, so longer texts go through in pieces of at most
// `max_piece` bytes (at least 4), split before an ASCII character that does not interact with its
// neighbours (any ASCII character for NFC; one that is neither cased nor case-ignorable for lower-casing),
// which gives the same result as one call. Where the second half of a piece has no such character, the
// piece ends at a character boundary instead. The public functions use pieces of 1 GiB; tests, small ones.
std::string to_nfc(std::string_view text, std::size_t max_piece);
bool is_nfc(std::string_view text, std::size_t max_piece);
std::string to_lower_full(std::string_view text, std::size_t max_piece);
}  // namespace detail

}  // namespace corvane_base::text
