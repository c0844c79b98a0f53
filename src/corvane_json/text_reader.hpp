#pragma once
// The pull parser over a UTF-8 text. It offers the steps a record reader takes (peek past whitespace, read
// a number, a string, a key, step through an array or object, skip a value) with serde_json's grammar and
// its fault texts and positions. A position is computed only when an error is made: line = 1 + newlines
// before the byte index, column = bytes since the last newline.
//
// Two kinds of position, as in serde_json: error() names the index the reader stands at (after the byte it
// consumed last), peek_error() one byte further (the byte it looked at). Data faults are made without a
// position and receive the reader's current one at the points where a value's reading ends (fix()).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "corvane_json/error.hpp"

namespace corvane_json {

inline constexpr std::uint32_t kDefaultDepthLimit = 128;

// A JSON number as the reader classifies it: a non-negative integer that fits u64, a negative integer that
// fits i64, or anything else as f64 (fractions, exponents, "-0", integers too large).
struct Number {
  enum class Kind : std::uint8_t { U64, I64, F64 };
  Kind kind = Kind::U64;
  union {
    std::uint64_t u = 0;
    std::int64_t i;
    double f;
  };

  static Number of_u64(std::uint64_t v) {
    Number n;
    n.u = v;
    return n;
  }
  static Number of_i64(std::int64_t v) {
    Number n;
    n.kind = Kind::I64;
    n.i = v;
    return n;
  }
  static Number of_f64(double v) {
    Number n;
    n.kind = Kind::F64;
    n.f = v;
    return n;
  }
  double as_f64() const {
    switch (kind) {
      case Kind::U64:
        return static_cast<double>(u);
      case Kind::I64:
        return static_cast<double>(i);
      case Kind::F64:
        return f;
    }
    return f;
  }
  Unexpected unexpected() const {
    switch (kind) {
      case Kind::U64:
        return Unexpected::of_unsigned(u);
      case Kind::I64:
        return Unexpected::of_signed(i);
      case Kind::F64:
        return Unexpected::of_float(f);
    }
    return Unexpected::of_float(f);
  }
  friend bool operator==(const Number& a, const Number& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
      case Kind::U64:
        return a.u == b.u;
      case Kind::I64:
        return a.i == b.i;
      case Kind::F64:
        return a.f == b.f;
    }
    return false;
  }
};

// A decoded string: a view of the input when it held no escape, else of the reader's scratch buffer (valid
// until the reader decodes its next string).
struct StringRef {
  std::string_view text;
  bool escaped = false;
};

class TextReader {
 public:
  explicit TextReader(std::string_view text, std::uint32_t depth_limit = kDefaultDepthLimit)
      : begin_(text.data()), pos_(text.data()), end_(text.data() + text.size()), depth_left_(depth_limit) {}

  // --- bytes and positions ---
  // Skips whitespace; the next byte, or -1 at the end of the text.
  int peek_ws() {
    while (pos_ != end_) {
      const char c = *pos_;
      if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return static_cast<unsigned char>(c);
      ++pos_;
    }
    return -1;
  }
  int peek() const { return pos_ != end_ ? static_cast<unsigned char>(*pos_) : -1; }
  void eat() { ++pos_; }
  std::size_t offset() const { return static_cast<std::size_t>(pos_ - begin_); }
  std::string_view text() const { return {begin_, static_cast<std::size_t>(end_ - begin_)}; }

  // --- fast paths ---
  // A place to come back to, for a reader that tries a fast path first and may read the text again.
  struct Mark {
    const char* pos;
    std::uint32_t depth_left;
    bool skips_refused;
  };
  Mark mark() const { return {pos_, depth_left_, skips_refused_}; }
  void rewind(Mark mark) {
    pos_ = mark.pos;
    depth_left_ = mark.depth_left;
    skips_refused_ = mark.skips_refused;
  }
  // While set, skip_value fails with retry_error(): a fast path that must accept exactly what a reader
  // parsing every value accepts cannot pass over a value unchecked.
  void refuse_skips(bool refused) { skips_refused_ = refused; }
  bool skips_refused() const { return skips_refused_; }
  // The failure of a fast path whose text is to be read again the general way. It never reaches a caller,
  // and carries a dummy position so that fix() leaves it alone instead of working one out.
  static Error retry_error() { return Error({}, kRetryLine, 0); }

  // --- errors at the reader's position ---
  [[nodiscard]] Error error(SyntaxCode code) const;
  [[nodiscard]] Error peek_error(SyntaxCode code) const;
  // Gives an error without a position the reader's current one.
  void fix(Error& error) const;
  [[nodiscard]] Error fixed(Error error) const {
    fix(error);
    return error;
  }

  // --- nesting ---
  // Before an array or object is entered; refuses it at the depth limit.
  Result<void> enter() {
    if (--depth_left_ == 0) [[unlikely]]
      return std::unexpected(peek_error(SyntaxCode::RecursionLimitExceeded));
    return {};
  }
  void leave() { ++depth_left_; }

  // --- scalars ---
  // The rest of a literal after its first byte was eaten ("ull", "rue", "alse").
  Result<void> literal(std::string_view rest);
  // A number; a minus sign, if any, has been eaten (positive false).
  Result<Number> number(bool positive);
  // The text of the number read last.
  std::string_view number_text() const {
    return {number_start_, static_cast<std::size_t>(pos_ - number_start_)};
  }
  // A string whose opening quote has been eaten; validated as UTF-8.
  Result<StringRef> string();
  // The error for a value that is not what the reader wanted: reads the value found (or fails on it) and
  // describes it; arrays and objects are described by their first byte only.
  Error invalid_type_here(std::string_view expected);

  // --- structure ---
  // Steps to the next element of an array whose '[' was eaten: true when an element follows.
  [[gnu::always_inline]] Result<bool> next_element(bool& first) {
    if (end_ - pos_ >= 2) [[likely]] {
      const char c = *pos_;
      if (c == ']') return false;
      if (first) {
        if (!is_space(c)) {
          first = false;
          return true;
        }
      } else if (c == ',' && !is_space(pos_[1]) && pos_[1] != ']') {
        ++pos_;
        return true;
      }
    }
    return next_element_slow(first);
  }
  // Steps to the next key of an object whose '{' was eaten: true when a key string follows, its quote eaten.
  [[gnu::always_inline]] Result<bool> next_key(bool& first) {
    if (end_ - pos_ >= 2) [[likely]] {
      const char c = *pos_;
      if (c == '}') return false;
      if (first && c == '"') {
        first = false;
        ++pos_;
        return true;
      }
      if (!first && c == ',' && pos_[1] == '"') {
        pos_ += 2;
        return true;
      }
    }
    return next_key_slow(first);
  }
  [[gnu::always_inline]] Result<void> colon() {
    if (pos_ != end_ && *pos_ == ':') [[likely]] {
      ++pos_;
      return {};
    }
    return colon_slow();
  }
  // After an array's elements: its ']' (also after a failure, for the position the failure reports).
  Result<void> end_array();
  Result<void> end_object();
  // Skips one value without building it.
  Result<void> skip_value();
  // After the document: only whitespace may follow.
  Result<void> finish();

 private:
  static bool is_space(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }
  Result<StringRef> string_in_general();
  Result<bool> next_element_slow(bool& first);
  Result<bool> next_key_slow(bool& first);
  Result<void> colon_slow();
  Result<void> parse_escape(std::string& out);
  Result<std::uint16_t> hex_escape();
  Result<void> skip_string();
  Result<void> skip_number();
  Result<Number> number_tail(bool positive, std::uint64_t significand);
  Result<double> decimal(bool positive, std::uint64_t significand, std::int32_t exponent);
  Result<double> exponent_part(bool positive, std::uint64_t significand, std::int32_t starting);
  Result<double> from_parts(bool positive, std::uint64_t significand, std::int32_t exponent);
  Result<double> long_integer(bool positive, std::uint64_t significand);
  Error position_error(SyntaxCode code, std::size_t index) const;

  const char* begin_;
  const char* pos_;
  const char* end_;
  const char* number_start_ = nullptr;
  static constexpr std::uint64_t kRetryLine = ~std::uint64_t{0};

  std::uint32_t depth_left_;
  bool skips_refused_ = false;
  std::string scratch_;
};

}  // namespace corvane_json
