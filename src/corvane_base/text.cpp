#include "corvane_base/text.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <new>

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/normalizer2.h>
#include <unicode/stringpiece.h>
#include <unicode/utypes.h>

namespace corvane_base::text {
namespace {

constexpr char32_t kReplacementChar = 0xFFFD;
constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

const unsigned char* bytes_of(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

constexpr bool is_continuation(unsigned char b) {
  return (b & 0xC0) == 0x80;
}

// The length of the well-formed sequence at p (avail > 0 bytes readable), or 0 when there is none. The
// second-byte ranges are the ones that rule out overlong forms (E0, F0), surrogates (ED) and values above
// U+10FFFF (F4); C0, C1 and F5 to FF never start a sequence.
inline std::size_t sequence_length(const unsigned char* p, std::size_t avail) {
  const unsigned char b0 = p[0];
  if (b0 < 0x80) return 1;
  if (b0 < 0xC2) return 0;
  if (b0 < 0xE0) return avail >= 2 && is_continuation(p[1]) ? 2 : 0;
  if (b0 < 0xF0) {
    if (avail < 3) return 0;
    const unsigned char lo = b0 == 0xE0 ? 0xA0 : 0x80;
    const unsigned char hi = b0 == 0xED ? 0x9F : 0xBF;
    return p[1] >= lo && p[1] <= hi && is_continuation(p[2]) ? 3 : 0;
  }
  if (b0 < 0xF5) {
    if (avail < 4) return 0;
    const unsigned char lo = b0 == 0xF0 ? 0x90 : 0x80;
    const unsigned char hi = b0 == 0xF4 ? 0x8F : 0xBF;
    return p[1] >= lo && p[1] <= hi && is_continuation(p[2]) && is_continuation(p[3]) ? 4 : 0;
  }
  return 0;
}

// The character at p, with size 0 when no well-formed sequence starts there.
inline DecodedChar decode_at(const unsigned char* p, std::size_t avail) {
  const std::size_t size = sequence_length(p, avail);
  switch (size) {
    case 1:
      return {p[0], 1};
    case 2:
      return {(char32_t{p[0]} & 0x1F) << 6 | (char32_t{p[1]} & 0x3F), 2};
    case 3:
      return {(char32_t{p[0]} & 0x0F) << 12 | (char32_t{p[1]} & 0x3F) << 6 | (char32_t{p[2]} & 0x3F), 3};
    case 4:
      return {(char32_t{p[0]} & 0x07) << 18 | (char32_t{p[1]} & 0x3F) << 12 | (char32_t{p[2]} & 0x3F) << 6 |
                  (char32_t{p[3]} & 0x3F),
              4};
    default:
      return {kReplacementChar, 0};
  }
}

// The number of ASCII bytes at the start of p[0, n), read eight or sixteen at a time.
inline std::size_t ascii_prefix_length(const unsigned char* p, std::size_t n) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080;
  const auto first_high_byte = [](std::uint64_t high) -> std::size_t {
    if constexpr (std::endian::native == std::endian::little) {
      return static_cast<std::size_t>(std::countr_zero(high)) / 8;
    } else {
      return static_cast<std::size_t>(std::countl_zero(high)) / 8;
    }
  };
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    std::uint64_t a;
    std::uint64_t b;
    std::memcpy(&a, p + i, 8);
    std::memcpy(&b, p + i + 8, 8);
    if (((a | b) & kHighBits) != 0) {
      if ((a & kHighBits) != 0) return i + first_high_byte(a & kHighBits);
      return i + 8 + first_high_byte(b & kHighBits);
    }
  }
  if (i + 8 <= n) {
    std::uint64_t a;
    std::memcpy(&a, p + i, 8);
    if ((a & kHighBits) != 0) return i + first_high_byte(a & kHighBits);
    i += 8;
  }
  while (i < n && p[i] < 0x80) ++i;
  return i;
}

// Appends text with every byte that starts no well-formed sequence written as U+FFFD.
void append_repaired(std::string& out, std::string_view text) {
  const unsigned char* p = bytes_of(text);
  const std::size_t n = text.size();
  std::size_t run = 0;
  std::size_t i = 0;
  while (i < n) {
    const std::size_t size = sequence_length(p + i, n - i);
    if (size != 0) {
      i += size;
      continue;
    }
    out.append(text.substr(run, i - run));
    out.append(kReplacementUtf8);
    run = ++i;
  }
  out.append(text.substr(run));
}

// Appends the characters of text that are neither control nor bidirectional-formatting characters, at most
// max_chars of them.
void append_without_control_and_bidi(std::string& out, std::string_view text, std::size_t max_chars) {
  const unsigned char* p = bytes_of(text);
  const std::size_t n = text.size();
  std::size_t run = 0;  // start of the bytes kept but not yet appended
  std::size_t i = 0;
  std::size_t kept = 0;
  while (i < n && kept < max_chars) {
    if (p[i] < 0x80) {
      if (is_control(p[i])) {
        out.append(text.substr(run, i - run));
        run = i + 1;
      } else {
        ++kept;
      }
      ++i;
      continue;
    }
    const DecodedChar c = decode_at(p + i, n - i);
    if (c.size == 0) {
      out.append(text.substr(run, i - run));
      out.append(kReplacementUtf8);
      ++kept;
      run = ++i;
    } else if (is_control(c.value) || is_bidi_format(c.value)) {
      out.append(text.substr(run, i - run));
      i += c.size;
      run = i;
    } else {
      ++kept;
      i += c.size;
    }
  }
  out.append(text.substr(run, i - run));
}

// The start of the last character of a non-empty text.
std::size_t last_char_start(std::string_view text) {
  std::size_t pos = text.size() - 1;
  while (!is_char_boundary(text, pos)) --pos;
  return pos;
}

// --- ICU ---

// The largest piece handed to ICU at once; its entry points count bytes in int32_t.
constexpr std::size_t kIcuMaxPiece = std::size_t{1} << 30;

// ICU's normalisation and case data are compiled into libicuuc, so with well-formed input of a size ICU
// accepts, an error can only mean that ICU ran out of memory.
[[noreturn]] void throw_icu_failure() {
  throw std::bad_alloc();
}

const icu::Normalizer2& nfc_normalizer() {
  // A throwing initialiser leaves the static uninitialised, so a later call tries again.
  static const icu::Normalizer2& normalizer = []() -> const icu::Normalizer2& {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* instance = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status) || instance == nullptr) throw_icu_failure();
    return *instance;
  }();
  return normalizer;
}

icu::StringPiece icu_piece(std::string_view piece) {
  return {piece.data(), static_cast<std::int32_t>(piece.size())};
}

// Characters before which a text can be split without changing its NFC form: every ASCII character has
// canonical combining class 0 and never composes with what precedes it.
bool splits_nfc(unsigned char b) {
  return b < 0x80;
}

// Characters before which a text can be split without changing its lower-case form: ASCII characters that
// are neither cased nor case-ignorable, so they end the context a final sigma looks at on either side.
bool splits_lower_case(unsigned char b) {
  if (b >= 0x80) return false;
  if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z')) return false;
  return b != '\'' && b != '.' && b != ':' && b != '^' && b != '`';
}

// Calls fn on consecutive pieces of well-formed text, each at most max_piece bytes, split before a byte
// that `splits` accepts, searched in the second half of the piece. Text without such a byte there is cut
// at a character boundary instead.
template <class Fn>
bool for_each_piece(std::string_view text, std::size_t max_piece, bool (*splits)(unsigned char), Fn&& fn) {
  max_piece = std::max<std::size_t>(max_piece, 4);
  while (text.size() > max_piece) {
    std::size_t split = 0;
    for (std::size_t pos = max_piece; pos > max_piece / 2; --pos) {
      if (splits(static_cast<unsigned char>(text[pos]))) {
        split = pos;
        break;
      }
    }
    if (split == 0) split = cut_to_bytes(text, max_piece).size();
    if (!fn(text.substr(0, split))) return false;
    text.remove_prefix(split);
  }
  return fn(text);
}

// The text itself when it is well-formed, otherwise a repaired copy kept in storage.
std::string_view well_formed(std::string_view text, std::string& storage) {
  if (is_valid_utf8(text)) return text;
  storage.reserve(text.size() + 16);
  append_repaired(storage, text);
  return storage;
}

}  // namespace

// --- UTF-8 ---------------------------------------------------------------------------------------------

bool is_valid_utf8(std::string_view bytes) {
  const unsigned char* p = bytes_of(bytes);
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (true) {
    i += ascii_prefix_length(p + i, n - i);
    if (i == n) return true;
    // A run of non-ASCII characters, checked one sequence at a time until the next ASCII byte.
    do {
      const std::size_t size = sequence_length(p + i, n - i);
      if (size == 0) return false;
      i += size;
    } while (i < n && p[i] >= 0x80);
  }
}

DecodedChar decode_char(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) [[unlikely]]
    return {kReplacementChar, 1};
  const DecodedChar c = decode_at(bytes_of(text) + pos, text.size() - pos);
  return c.size == 0 ? DecodedChar{kReplacementChar, 1} : c;
}

void append_char(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
    return;
  }
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = kReplacementChar;
  char buffer[4];
  std::size_t size;
  if (c < 0x800) {
    buffer[0] = static_cast<char>(0xC0 | (c >> 6));
    size = 2;
  } else if (c < 0x10000) {
    buffer[0] = static_cast<char>(0xE0 | (c >> 12));
    buffer[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    size = 3;
  } else {
    buffer[0] = static_cast<char>(0xF0 | (c >> 18));
    buffer[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    buffer[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    size = 4;
  }
  buffer[size - 1] = static_cast<char>(0x80 | (c & 0x3F));
  out.append(buffer, size);
}

std::size_t char_count(std::string_view text) {
  const unsigned char* p = bytes_of(text);
  const std::size_t n = text.size();
  std::size_t count = 0;
  std::size_t i = 0;
  while (i < n) {
    const std::size_t ascii = ascii_prefix_length(p + i, n - i);
    count += ascii;
    i += ascii;
    while (i < n && p[i] >= 0x80) {
      i += std::max<std::size_t>(sequence_length(p + i, n - i), 1);
      ++count;
    }
  }
  return count;
}

// A byte is inside a character exactly when a well-formed sequence starting before it reaches over it. Such
// a sequence starts at the nearest non-continuation byte at most three bytes back, so the answer is local
// and agrees with walking the text from its start with decode_char.
bool is_char_boundary(std::string_view text, std::size_t pos) {
  const std::size_t n = text.size();
  if (pos >= n) return pos == n;
  const unsigned char* p = bytes_of(text);
  if (!is_continuation(p[pos])) return true;
  for (std::size_t back = 1; back <= 3 && back <= pos; ++back) {
    const std::size_t start = pos - back;
    if (!is_continuation(p[start])) return sequence_length(p + start, n - start) <= back;
  }
  return true;
}

// --- Trimming and cutting ------------------------------------------------------------------------------

std::string_view trim_white_space_start(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const DecodedChar c = decode_char(text, i);
    if (!is_white_space(c.value)) break;
    i += c.size;
  }
  return text.substr(i);
}

std::string_view trim_white_space_end(std::string_view text) {
  while (!text.empty()) {
    const auto last = static_cast<unsigned char>(text.back());
    if (last < 0x80) {
      if (!is_white_space(last)) break;
      text.remove_suffix(1);
      continue;
    }
    const std::size_t start = last_char_start(text);
    if (!is_white_space(decode_char(text, start).value)) break;
    text = text.substr(0, start);
  }
  return text;
}

std::string_view trim_white_space(std::string_view text) {
  return trim_white_space_end(trim_white_space_start(text));
}

std::string_view cut_to_bytes(std::string_view text, std::size_t max_bytes) {
  if (max_bytes >= text.size()) return text;
  std::size_t end = max_bytes;
  while (!is_char_boundary(text, end)) --end;
  return text.substr(0, end);
}

std::string_view cut_to_chars(std::string_view text, std::size_t max_chars) {
  const unsigned char* p = bytes_of(text);
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n && max_chars > 0) {
    if (p[i] < 0x80) {
      // Skip a whole ASCII run, as far as the count allows.
      const std::size_t ascii = std::min(ascii_prefix_length(p + i, n - i), max_chars);
      i += ascii;
      max_chars -= ascii;
      continue;
    }
    i += std::max<std::size_t>(sequence_length(p + i, n - i), 1);
    --max_chars;
  }
  return text.substr(0, i);
}

// --- Names and titles ----------------------------------------------------------------------------------

// Control characters are ASCII bytes or the two-byte sequences C2 80 to C2 9F, and C2 always starts a
// character, so a byte scan finds them without decoding.
bool has_control(std::string_view text, bool allow_tab_and_line_feed) {
  const unsigned char* p = bytes_of(text);
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char b = p[i];
    if (b < 0x20) {
      if (allow_tab_and_line_feed && (b == '\t' || b == '\n')) continue;
      return true;
    }
    if (b == 0x7F) return true;
    if (b == 0xC2 && i + 1 < n && p[i + 1] >= 0x80 && p[i + 1] <= 0x9F) return true;
  }
  return false;
}

std::string strip_control_and_bidi(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_without_control_and_bidi(out, text, text.size());
  return out;
}

std::string sanitize_label(std::string_view text, std::size_t max_chars) {
  text = trim_white_space(text);
  std::string out;
  // Every character takes at most 4 bytes; a replaced invalid byte grows to 3.
  out.reserve(max_chars < text.size() / 4 ? max_chars * 4 : text.size() + 16);
  append_without_control_and_bidi(out, text, max_chars);
  // Dropping characters can bring white space to either end.
  const std::string_view trimmed = trim_white_space(out);
  if (trimmed.size() != out.size()) {
    const auto offset = static_cast<std::size_t>(trimmed.data() - out.data());
    out.resize(offset + trimmed.size());
    out.erase(0, offset);
  }
  return out;
}

// --- Unicode normalisation and case (ICU) --------------------------------------------------------------

std::string to_nfc(std::string_view text) {
  return detail::to_nfc(text, kIcuMaxPiece);
}
bool is_nfc(std::string_view text) {
  return detail::is_nfc(text, kIcuMaxPiece);
}
std::string to_lower_full(std::string_view text) {
  return detail::to_lower_full(text, kIcuMaxPiece);
}

namespace detail {

std::string to_nfc(std::string_view text, std::size_t max_piece) {
  // ASCII is its own NFC form.
  if (ascii_prefix_length(bytes_of(text), text.size()) == text.size()) return std::string(text);
  std::string repaired;
  text = well_formed(text, repaired);
  const icu::Normalizer2& normalizer = nfc_normalizer();
  std::string out;
  out.reserve(text.size());
  icu::StringByteSink<std::string> sink(&out);
  for_each_piece(text, max_piece, splits_nfc, [&](std::string_view piece) {
    UErrorCode status = U_ZERO_ERROR;
    normalizer.normalizeUTF8(0, icu_piece(piece), sink, nullptr, status);
    if (U_FAILURE(status)) throw_icu_failure();
    return true;
  });
  return out;
}

bool is_nfc(std::string_view text, std::size_t max_piece) {
  const std::size_t ascii = ascii_prefix_length(bytes_of(text), text.size());
  if (ascii == text.size()) return true;
  if (!is_valid_utf8(text.substr(ascii))) return false;
  const icu::Normalizer2& normalizer = nfc_normalizer();
  return for_each_piece(text, max_piece, splits_nfc, [&](std::string_view piece) {
    UErrorCode status = U_ZERO_ERROR;
    const bool normalized = normalizer.isNormalizedUTF8(icu_piece(piece), status);
    if (U_FAILURE(status)) throw_icu_failure();
    return normalized;
  });
}

std::string to_lower_full(std::string_view text, std::size_t max_piece) {
  if (ascii_prefix_length(bytes_of(text), text.size()) == text.size()) {
    std::string out(text);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    }
    return out;
  }
  std::string repaired;
  text = well_formed(text, repaired);
  std::string out;
  out.reserve(text.size());
  icu::StringByteSink<std::string> sink(&out);
  for_each_piece(text, max_piece, splits_lower_case, [&](std::string_view piece) {
    UErrorCode status = U_ZERO_ERROR;
    // The root locale: no Turkish dotless i or Lithuanian dot rules, whatever the process locale is.
    icu::CaseMap::utf8ToLower("", 0, icu_piece(piece), sink, nullptr, status);
    if (U_FAILURE(status)) throw_icu_failure();
    return true;
  });
  return out;
}

}  // namespace detail

}  // namespace corvane_base::text
