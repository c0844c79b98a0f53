#include "corvane_json/text_reader.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "corvane_base/error.hpp"
#include "corvane_base/text.hpp"

namespace corvane_json {

namespace {

// Bytes that end a run of plain string content: the quote, the backslash and the control characters.
constexpr std::array<bool, 256> kStringStop = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[static_cast<std::size_t>(c)] = true;
  table['"'] = true;
  table['\\'] = true;
  return table;
}();

#if defined(__SSE2__)
// Sixteen bytes of string content at p, as bit masks: the bytes that end plain content (the quote, the
// backslash, the control characters) and the non-ASCII ones.
struct Block {
  unsigned stops;
  unsigned high;
};
inline Block scan_block(const char* p) {
  const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i last_control = _mm_set1_epi8(0x1f);
  // A byte is a control character when max(byte, 0x1f) is 0x1f (unsigned).
  const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(block, last_control), last_control);
  const __m128i stop = _mm_or_si128(
      _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('"')), _mm_cmpeq_epi8(block, _mm_set1_epi8('\\'))),
      control);
  return {static_cast<unsigned>(_mm_movemask_epi8(stop)), static_cast<unsigned>(_mm_movemask_epi8(block))};
}
#endif

// Advances over plain string content (no quote, backslash or control character), sixteen bytes at a time
// where it can; sets non_ascii when it passed a byte above 0x7f.
inline const char* scan_plain(const char* p, const char* end, bool& non_ascii) {
#if defined(__SSE2__)
  while (end - p >= 16) {
    const Block block = scan_block(p);
    if (block.stops != 0) {
      const int length = __builtin_ctz(block.stops);
      if ((block.high & ((1u << length) - 1)) != 0) non_ascii = true;
      return p + length;
    }
    if (block.high != 0) non_ascii = true;
    p += 16;
  }
#endif
  while (p != end && !kStringStop[static_cast<unsigned char>(*p)]) {
    if (static_cast<unsigned char>(*p) >= 0x80) non_ascii = true;
    ++p;
  }
  return p;
}

constexpr int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_digit(int c) {
  return c >= '0' && c <= '9';
}

// Powers of ten as the compiler would round the literals 1e0 ... 1e308.
const std::array<double, 309>& powers_of_ten() {
  static const std::array<double, 309> table = [] {
    std::array<double, 309> t{};
    char text[16];  // room for any int, so no optimisation level sees a truncation
    for (int i = 0; i <= 308; ++i) {
      const int n = std::snprintf(text, sizeof text, "1e%d", i);
      (void)n;
      t[static_cast<std::size_t>(i)] = std::strtod(text, nullptr);
    }
    return t;
  }();
  return table;
}

// significand * 10 + digit would not fit in u64.
bool u64_overflows(std::uint64_t significand, std::uint64_t digit) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  return significand >= kMax / 10 && (significand > kMax / 10 || digit > kMax % 10);
}

bool i32_overflows(std::int32_t value, std::int32_t digit) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  return value >= kMax / 10 && (value > kMax / 10 || digit > kMax % 10);
}

}  // namespace

Error TextReader::position_error(SyntaxCode code, std::size_t index) const {
  std::uint64_t line = 1;
  std::uint64_t column = 0;
  for (const char* p = begin_; p != begin_ + index; ++p) {
    if (*p == '\n') {
      ++line;
      column = 0;
    } else {
      ++column;
    }
  }
  Error e = errors::syntax(code);
  e.set_position(line, column);
  return e;
}

Error TextReader::error(SyntaxCode code) const {
  return position_error(code, offset());
}

Error TextReader::peek_error(SyntaxCode code) const {
  const std::size_t size = static_cast<std::size_t>(end_ - begin_);
  return position_error(code, std::min(size, offset() + 1));
}

void TextReader::fix(Error& e) const {
  if (e.has_position()) return;
  const Error at = position_error(SyntaxCode::TrailingCharacters, offset());
  e.set_position(at.line(), at.column());
}

Result<void> TextReader::literal(std::string_view rest) {
  for (const char expected : rest) {
    if (pos_ == end_) return std::unexpected(error(SyntaxCode::EofWhileParsingValue));
    if (*pos_++ != expected) return std::unexpected(error(SyntaxCode::ExpectedSomeIdent));
  }
  return {};
}

// --- numbers ---

Result<Number> TextReader::number(bool positive) {
  number_start_ = positive ? pos_ : pos_ - 1;
  if (pos_ == end_) return std::unexpected(error(SyntaxCode::EofWhileParsingValue));
  const char c = *pos_++;
  if (c == '0') {
    if (is_digit(peek())) return std::unexpected(peek_error(SyntaxCode::InvalidNumber));
    return number_tail(positive, 0);
  }
  if (c < '1' || c > '9') return std::unexpected(error(SyntaxCode::InvalidNumber));
  std::uint64_t significand = static_cast<std::uint64_t>(c - '0');
  while (pos_ != end_ && is_digit(*pos_)) {
    const auto digit = static_cast<std::uint64_t>(*pos_ - '0');
    if (u64_overflows(significand, digit)) {
      return Number::of_f64(TRY(long_integer(positive, significand)));
    }
    ++pos_;
    significand = significand * 10 + digit;
  }
  return number_tail(positive, significand);
}

Result<Number> TextReader::number_tail(bool positive, std::uint64_t significand) {
  const int c = peek();
  if (c == '.') return Number::of_f64(TRY(decimal(positive, significand, 0)));
  if (c == 'e' || c == 'E') return Number::of_f64(TRY(exponent_part(positive, significand, 0)));
  if (positive) return Number::of_u64(significand);
  // A negative integer is i64 when it fits; "-0" and larger magnitudes become f64.
  if (significand >= 1 && significand <= (std::uint64_t{1} << 63)) {
    return Number::of_i64(static_cast<std::int64_t>(~significand + 1));
  }
  return Number::of_f64(-static_cast<double>(significand));
}

Result<double> TextReader::decimal(bool positive, std::uint64_t significand, std::int32_t exponent) {
  ++pos_;  // '.'
  const char* const fraction = pos_;
  while (pos_ != end_ && is_digit(*pos_)) {
    const auto digit = static_cast<std::uint64_t>(*pos_ - '0');
    if (u64_overflows(significand, digit)) {
      // Further digits cannot change the significand; they are read and dropped.
      while (pos_ != end_ && is_digit(*pos_)) ++pos_;
      const int c = peek();
      if (c == 'e' || c == 'E') return exponent_part(positive, significand, exponent);
      return from_parts(positive, significand, exponent);
    }
    ++pos_;
    significand = significand * 10 + digit;
    exponent -= 1;
  }
  if (pos_ == fraction) {  // a point needs a digit after it
    if (pos_ != end_) return std::unexpected(peek_error(SyntaxCode::InvalidNumber));
    return std::unexpected(peek_error(SyntaxCode::EofWhileParsingValue));
  }
  const int c = peek();
  if (c == 'e' || c == 'E') return exponent_part(positive, significand, exponent);
  return from_parts(positive, significand, exponent);
}

Result<double> TextReader::exponent_part(bool positive, std::uint64_t significand, std::int32_t starting) {
  ++pos_;  // 'e'
  bool positive_exponent = true;
  if (peek() == '+') {
    ++pos_;
  } else if (peek() == '-') {
    ++pos_;
    positive_exponent = false;
  }
  if (pos_ == end_) return std::unexpected(error(SyntaxCode::EofWhileParsingValue));
  const char first = *pos_++;
  if (!is_digit(first)) return std::unexpected(error(SyntaxCode::InvalidNumber));
  std::int32_t exponent = first - '0';
  while (pos_ != end_ && is_digit(*pos_)) {
    ++pos_;
    const std::int32_t digit = pos_[-1] - '0';
    if (i32_overflows(exponent, digit)) {
      if (significand != 0 && positive_exponent) {
        return std::unexpected(error(SyntaxCode::NumberOutOfRange));
      }
      while (pos_ != end_ && is_digit(*pos_)) ++pos_;
      return positive ? 0.0 : -0.0;
    }
    exponent = exponent * 10 + digit;
  }
  std::int64_t total =
      positive_exponent ? std::int64_t{starting} + exponent : std::int64_t{starting} - exponent;
  total = std::clamp<std::int64_t>(total, std::numeric_limits<std::int32_t>::min(),
                                   std::numeric_limits<std::int32_t>::max());
  return from_parts(positive, significand, static_cast<std::int32_t>(total));
}

// The value of the number just read, given as significand * 10^exponent (the significand keeps the first
// 19 or so digits). The result is the correctly rounded double of the number's text, so that every real the
// writer writes reads back to the same bits; a value too large for a double is "number out of range", one
// too small becomes zero.
Result<double> TextReader::from_parts(bool positive, std::uint64_t significand, std::int32_t exponent) {
  // Exact operands give a correctly rounded product or quotient: the common short numbers stop here.
  if (significand <= (std::uint64_t{1} << 53) && exponent >= -22 && exponent <= 22) {
    const auto& pow10 = powers_of_ten();
    double f = static_cast<double>(significand);
    if (exponent >= 0) {
      f *= pow10[static_cast<std::size_t>(exponent)];
    } else {
      f /= pow10[static_cast<std::size_t>(-exponent)];
    }
    return positive ? f : -f;
  }
  const std::string_view text = number_text();
  double f = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), f);
  if (result.ec == std::errc::result_out_of_range || std::isinf(f)) {
    // Out of range one way or the other: the decimal magnitude tells which.
    int digits = 0;
    for (std::uint64_t s = significand; s != 0; s /= 10) ++digits;
    if (significand != 0 && std::int64_t{exponent} + digits > 0) {
      return std::unexpected(error(SyntaxCode::NumberOutOfRange));
    }
    return positive ? 0.0 : -0.0;
  }
  return f;
}

Result<double> TextReader::long_integer(bool positive, std::uint64_t significand) {
  std::int32_t exponent = 0;
  for (;;) {
    const int c = peek();
    if (is_digit(c)) {
      ++pos_;
      ++exponent;
    } else if (c == '.') {
      return decimal(positive, significand, exponent);
    } else if (c == 'e' || c == 'E') {
      return exponent_part(positive, significand, exponent);
    } else {
      return from_parts(positive, significand, exponent);
    }
  }
}

Result<void> TextReader::skip_number() {
  const int c = pos_ != end_ ? static_cast<unsigned char>(*pos_++) : 0;
  if (c == '0') {
    if (is_digit(peek())) return std::unexpected(peek_error(SyntaxCode::InvalidNumber));
  } else if (c >= '1' && c <= '9') {
    while (pos_ != end_ && is_digit(*pos_)) ++pos_;
  } else {
    return std::unexpected(error(SyntaxCode::InvalidNumber));
  }
  if (peek() == '.') {
    ++pos_;
    bool any = false;
    while (pos_ != end_ && is_digit(*pos_)) {
      ++pos_;
      any = true;
    }
    if (!any) return std::unexpected(peek_error(SyntaxCode::InvalidNumber));
  }
  if (peek() == 'e' || peek() == 'E') {
    ++pos_;
    if (peek() == '+' || peek() == '-') ++pos_;
    const int first = pos_ != end_ ? static_cast<unsigned char>(*pos_++) : 0;
    if (!is_digit(first)) return std::unexpected(error(SyntaxCode::InvalidNumber));
    while (pos_ != end_ && is_digit(*pos_)) ++pos_;
  }
  return {};
}

// --- strings ---

Result<std::uint16_t> TextReader::hex_escape() {
  if (end_ - pos_ < 4) {
    pos_ = end_;
    return std::unexpected(error(SyntaxCode::EofWhileParsingString));
  }
  std::uint16_t value = 0;
  for (int k = 0; k < 4; ++k) {
    const int digit = hex_value(*pos_++);
    if (digit < 0) return std::unexpected(error(SyntaxCode::InvalidEscape));
    value = static_cast<std::uint16_t>((value << 4) | digit);
  }
  return value;
}

Result<void> TextReader::parse_escape(std::string& out) {
  if (pos_ == end_) return std::unexpected(error(SyntaxCode::EofWhileParsingString));
  const char c = *pos_++;
  switch (c) {
    case '"':
      out.push_back('"');
      return {};
    case '\\':
      out.push_back('\\');
      return {};
    case '/':
      out.push_back('/');
      return {};
    case 'b':
      out.push_back('\b');
      return {};
    case 'f':
      out.push_back('\f');
      return {};
    case 'n':
      out.push_back('\n');
      return {};
    case 'r':
      out.push_back('\r');
      return {};
    case 't':
      out.push_back('\t');
      return {};
    case 'u':
      break;
    default:
      return std::unexpected(error(SyntaxCode::InvalidEscape));
  }
  const std::uint16_t first = TRY(hex_escape());
  if (first >= 0xdc00 && first <= 0xdfff) {
    return std::unexpected(error(SyntaxCode::LoneLeadingSurrogateInHexEscape));
  }
  if (first < 0xd800 || first > 0xdbff) {
    corvane_base::text::append_char(out, first);
    return {};
  }
  // A leading surrogate must be followed by an escaped trailing one.
  for (const char expected : {'\\', 'u'}) {
    if (pos_ == end_) return std::unexpected(error(SyntaxCode::EofWhileParsingString));
    if (*pos_++ != expected) return std::unexpected(error(SyntaxCode::UnexpectedEndOfHexEscape));
  }
  const std::uint16_t second = TRY(hex_escape());
  if (second < 0xdc00 || second > 0xdfff) {
    return std::unexpected(error(SyntaxCode::LoneLeadingSurrogateInHexEscape));
  }
  const std::uint32_t cp =
      ((std::uint32_t{first} - 0xd800) << 10 | (std::uint32_t{second} - 0xdc00)) + 0x10000;
  corvane_base::text::append_char(out, cp);
  return {};
}

Result<StringRef> TextReader::string() {
#if defined(__SSE2__)
  // Most strings (keys above all) are short, plain ASCII and end within the next sixteen bytes.
  if (end_ - pos_ >= 16) {
    const Block block = scan_block(pos_);
    if (block.stops != 0) {
      const auto length = static_cast<std::size_t>(__builtin_ctz(block.stops));
      // Non-ASCII bytes need the UTF-8 check of the general path.
      if (pos_[length] == '"' && (block.high & ((1u << length) - 1)) == 0) {
        const std::string_view text(pos_, length);
        pos_ += length + 1;
        return StringRef{text, false};
      }
    }
  }
#endif
  return string_in_general();
}

Result<StringRef> TextReader::string_in_general() {
  const char* start = pos_;
  bool escaped = false;
  bool non_ascii = false;
  for (;;) {
    pos_ = scan_plain(pos_, end_, non_ascii);
    if (pos_ == end_) return std::unexpected(error(SyntaxCode::EofWhileParsingString));
    const char c = *pos_;
    if (c == '"') {
      std::string_view text;
      if (!escaped) {
        text = std::string_view(start, static_cast<std::size_t>(pos_ - start));
      } else {
        scratch_.append(start, pos_);
        text = scratch_;
      }
      ++pos_;
      // Escapes always decode to valid UTF-8; only raw non-ASCII bytes need the check.
      if (non_ascii && !corvane_base::text::is_valid_utf8(text)) {
        return std::unexpected(error(SyntaxCode::InvalidUnicodeCodePoint));
      }
      return StringRef{text, escaped};
    }
    if (c == '\\') {
      if (!escaped) {
        scratch_.clear();
        escaped = true;
      }
      scratch_.append(start, pos_);
      ++pos_;
      TRY(parse_escape(scratch_));
      start = pos_;
    } else {
      ++pos_;
      return std::unexpected(error(SyntaxCode::ControlCharacterWhileParsingString));
    }
  }
}

Result<void> TextReader::skip_string() {
  bool non_ascii = false;  // not checked: a skipped string is not validated as UTF-8
  for (;;) {
    pos_ = scan_plain(pos_, end_, non_ascii);
    if (pos_ == end_) return std::unexpected(error(SyntaxCode::EofWhileParsingString));
    const char c = *pos_;
    if (c == '"') {
      ++pos_;
      return {};
    }
    if (c != '\\') return std::unexpected(error(SyntaxCode::ControlCharacterWhileParsingString));
    ++pos_;
    if (pos_ == end_) return std::unexpected(error(SyntaxCode::EofWhileParsingString));
    switch (*pos_++) {
      case '"':
      case '\\':
      case '/':
      case 'b':
      case 'f':
      case 'n':
      case 'r':
      case 't':
        break;
      case 'u':
        TRY(hex_escape());
        break;
      default:
        return std::unexpected(error(SyntaxCode::InvalidEscape));
    }
  }
}

Error TextReader::invalid_type_here(std::string_view expected) {
  Error e;
  switch (peek()) {
    case 'n': {
      eat();
      if (auto r = literal("ull"); !r) return r.error();
      e = errors::invalid_type(Unexpected::of(Unexpected::Kind::Null), expected);
      break;
    }
    case 't':
    case 'f': {
      const bool value = peek() == 't';
      eat();
      if (auto r = literal(value ? "rue" : "alse"); !r) return r.error();
      e = errors::invalid_type(Unexpected::of_bool(value), expected);
      break;
    }
    case '-':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9': {
      const bool positive = peek() != '-';
      if (!positive) eat();
      auto n = number(positive);
      if (!n) return n.error();
      e = errors::invalid_type(n->unexpected(), expected);
      break;
    }
    case '"': {
      eat();
      auto s = string();
      if (!s) return s.error();
      e = errors::invalid_type(Unexpected::of_string(s->text), expected);
      break;
    }
    case '[':
      e = errors::invalid_type(Unexpected::of(Unexpected::Kind::Sequence), expected);
      break;
    case '{':
      e = errors::invalid_type(Unexpected::of(Unexpected::Kind::Map), expected);
      break;
    default:
      return peek_error(SyntaxCode::ExpectedSomeValue);
  }
  fix(e);
  return e;
}

// --- structure ---

Result<bool> TextReader::next_element_slow(bool& first) {
  int c = peek_ws();
  if (c == ']') return false;
  if (c == ',' && !first) {
    eat();
    c = peek_ws();
    if (c == ']') return std::unexpected(peek_error(SyntaxCode::TrailingComma));
    if (c < 0) return std::unexpected(peek_error(SyntaxCode::EofWhileParsingValue));
    return true;
  }
  if (c < 0) return std::unexpected(peek_error(SyntaxCode::EofWhileParsingList));
  if (!first) return std::unexpected(peek_error(SyntaxCode::ExpectedListCommaOrEnd));
  first = false;
  return true;
}

Result<bool> TextReader::next_key_slow(bool& first) {
  int c = peek_ws();
  if (c == '}') return false;
  if (c == ',' && !first) {
    eat();
    c = peek_ws();
  } else if (c < 0) {
    return std::unexpected(peek_error(SyntaxCode::EofWhileParsingObject));
  } else if (first) {
    first = false;
  } else {
    return std::unexpected(peek_error(SyntaxCode::ExpectedObjectCommaOrEnd));
  }
  if (c == '"') {
    eat();
    return true;
  }
  if (c == '}') return std::unexpected(peek_error(SyntaxCode::TrailingComma));
  if (c < 0) return std::unexpected(peek_error(SyntaxCode::EofWhileParsingValue));
  return std::unexpected(peek_error(SyntaxCode::KeyMustBeAString));
}

Result<void> TextReader::colon_slow() {
  const int c = peek_ws();
  if (c == ':') {
    eat();
    return {};
  }
  if (c < 0) return std::unexpected(peek_error(SyntaxCode::EofWhileParsingObject));
  return std::unexpected(peek_error(SyntaxCode::ExpectedColon));
}

Result<void> TextReader::end_array() {
  const int c = peek_ws();
  if (c == ']') {
    eat();
    return {};
  }
  if (c == ',') {
    eat();
    if (peek_ws() == ']') return std::unexpected(peek_error(SyntaxCode::TrailingComma));
    return std::unexpected(peek_error(SyntaxCode::TrailingCharacters));
  }
  if (c < 0) return std::unexpected(peek_error(SyntaxCode::EofWhileParsingList));
  return std::unexpected(peek_error(SyntaxCode::TrailingCharacters));
}

Result<void> TextReader::end_object() {
  const int c = peek_ws();
  if (c == '}') {
    eat();
    return {};
  }
  if (c == ',') return std::unexpected(peek_error(SyntaxCode::TrailingComma));
  if (c < 0) return std::unexpected(peek_error(SyntaxCode::EofWhileParsingObject));
  return std::unexpected(peek_error(SyntaxCode::TrailingCharacters));
}

Result<void> TextReader::finish() {
  if (peek_ws() >= 0) return std::unexpected(peek_error(SyntaxCode::TrailingCharacters));
  return {};
}

Result<void> TextReader::skip_value() {
  if (skips_refused_) return std::unexpected(retry_error());
  // An explicit stack of the open brackets, so deep input cannot exhaust the call stack.
  std::string open;
  char enclosing = 0;
  for (;;) {
    const int c = peek_ws();
    if (c < 0) return std::unexpected(peek_error(SyntaxCode::EofWhileParsingValue));
    char frame = 0;
    switch (c) {
      case 'n':
        eat();
        TRY(literal("ull"));
        break;
      case 't':
        eat();
        TRY(literal("rue"));
        break;
      case 'f':
        eat();
        TRY(literal("alse"));
        break;
      case '-':
        eat();
        TRY(skip_number());
        break;
      case '0':
      case '1':
      case '2':
      case '3':
      case '4':
      case '5':
      case '6':
      case '7':
      case '8':
      case '9':
        TRY(skip_number());
        break;
      case '"':
        eat();
        TRY(skip_string());
        break;
      case '[':
      case '{':
        // Skipped values count against the nesting limit like values that are read.
        TRY(enter());
        if (enclosing != 0) open.push_back(enclosing);
        enclosing = 0;
        eat();
        frame = static_cast<char>(c);
        break;
      default:
        return std::unexpected(peek_error(SyntaxCode::ExpectedSomeValue));
    }
    bool accept_comma;
    if (frame != 0) {
      accept_comma = false;
    } else if (enclosing != 0) {
      frame = enclosing;
      enclosing = 0;
      accept_comma = true;
    } else if (!open.empty()) {
      frame = open.back();
      open.pop_back();
      accept_comma = true;
    } else {
      return {};
    }
    for (;;) {
      const int next = peek_ws();
      if (next == ',' && accept_comma) {
        eat();
        break;
      }
      const bool closes = (next == ']' && frame == '[') || (next == '}' && frame == '{');
      if (!closes) {
        if (next < 0) {
          return std::unexpected(
              peek_error(frame == '[' ? SyntaxCode::EofWhileParsingList : SyntaxCode::EofWhileParsingObject));
        }
        if (accept_comma) {
          return std::unexpected(peek_error(frame == '[' ? SyntaxCode::ExpectedListCommaOrEnd
                                                         : SyntaxCode::ExpectedObjectCommaOrEnd));
        }
        break;
      }
      eat();
      leave();
      if (open.empty()) return {};
      frame = open.back();
      open.pop_back();
      accept_comma = true;
    }
    if (frame == '{') {
      const int quote = peek_ws();
      if (quote == '"') {
        eat();
      } else if (quote < 0) {
        return std::unexpected(peek_error(SyntaxCode::EofWhileParsingObject));
      } else {
        return std::unexpected(peek_error(SyntaxCode::KeyMustBeAString));
      }
      TRY(skip_string());
      TRY(colon());
    }
    enclosing = frame;
  }
}

}  // namespace corvane_json
