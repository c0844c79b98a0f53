#pragma once
// The one error value of the JSON layer: a message and, when the reader knew where it stood, a line and a
// column (both from 1). Its display is the message followed by " at line L column C".
//
// The message families follow the conventions of serde_json + serde's derive word for word, because the
// agent side compares them byte for byte: syntax faults have fixed texts (SyntaxCode), and the data faults
// are assembled from what was found (Unexpected) and what was expected.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "corvane_base/error.hpp"

namespace corvane_json {

enum class SyntaxCode : std::uint8_t {
  EofWhileParsingList,
  EofWhileParsingObject,
  EofWhileParsingString,
  EofWhileParsingValue,
  ExpectedColon,
  ExpectedListCommaOrEnd,
  ExpectedObjectCommaOrEnd,
  ExpectedSomeIdent,
  ExpectedSomeValue,
  InvalidEscape,
  InvalidNumber,
  NumberOutOfRange,
  InvalidUnicodeCodePoint,
  ControlCharacterWhileParsingString,
  KeyMustBeAString,
  LoneLeadingSurrogateInHexEscape,
  TrailingComma,
  TrailingCharacters,
  UnexpectedEndOfHexEscape,
  RecursionLimitExceeded,
};

// The fixed text of a syntax fault, e.g. "expected `,` or `}`".
std::string_view to_string(SyntaxCode code);

// A reader's failure: the message and, once known, its position. The details live behind one pointer, so
// that every Result of the layer stays two words wide on the hot path, where no error is ever made.
class Error {
 public:
  Error() = default;
  explicit Error(std::string message) : detail_(std::make_unique<Detail>(std::move(message), 0, 0)) {}
  Error(std::string message, std::uint64_t line, std::uint64_t column)
      : detail_(std::make_unique<Detail>(std::move(message), line, column)) {}
  Error(const Error& other) : detail_(other.detail_ ? std::make_unique<Detail>(*other.detail_) : nullptr) {}
  Error& operator=(const Error& other) {
    if (this != &other) detail_ = other.detail_ ? std::make_unique<Detail>(*other.detail_) : nullptr;
    return *this;
  }
  Error(Error&&) noexcept = default;
  Error& operator=(Error&&) noexcept = default;
  ~Error() = default;

  const std::string& message() const;
  bool has_position() const { return detail_ && detail_->line != 0; }
  std::uint64_t line() const { return detail_ ? detail_->line : 0; }
  std::uint64_t column() const { return detail_ ? detail_->column : 0; }
  void set_position(std::uint64_t line, std::uint64_t column);

  // The message, then " at line L column C" when the error has a position.
  std::string display() const;

  friend bool operator==(const Error& a, const Error& b) {
    return a.message() == b.message() && a.line() == b.line() && a.column() == b.column();
  }

 private:
  struct Detail {
    Detail(std::string m, std::uint64_t l, std::uint64_t c) : message(std::move(m)), line(l), column(c) {}
    std::string message;
    std::uint64_t line;  // 0: no position
    std::uint64_t column;
  };
  std::unique_ptr<Detail> detail_;
};

std::string to_string(const Error& error);

template <class T>
using Result = corvane_base::Result<T, Error>;

// What a reader found where it wanted something else.
struct Unexpected {
  enum class Kind : std::uint8_t {
    Boolean,
    UnsignedInteger,
    SignedInteger,
    Floating,
    String,
    Null,
    Sequence,
    Map,
    UnitVariant,
    NewtypeVariant,
    StructVariant,
  };
  Kind kind = Kind::Null;
  bool boolean_value = false;
  std::uint64_t unsigned_value = 0;
  std::int64_t signed_value = 0;
  double float_value = 0;
  std::string_view text;

  static Unexpected of_bool(bool v) {
    Unexpected u = of(Kind::Boolean);
    u.boolean_value = v;
    return u;
  }
  static Unexpected of_unsigned(std::uint64_t v) {
    Unexpected u = of(Kind::UnsignedInteger);
    u.unsigned_value = v;
    return u;
  }
  static Unexpected of_signed(std::int64_t v) {
    Unexpected u = of(Kind::SignedInteger);
    u.signed_value = v;
    return u;
  }
  static Unexpected of_float(double v) {
    Unexpected u = of(Kind::Floating);
    u.float_value = v;
    return u;
  }
  static Unexpected of_string(std::string_view v) {
    Unexpected u = of(Kind::String);
    u.text = v;
    return u;
  }
  static Unexpected of(Kind kind) {
    Unexpected u;
    u.kind = kind;
    return u;
  }
};

// "boolean `true`", "integer `5`", "floating point `1.5`", "string \"a\\\"b\"", "null", "sequence", "map",
// ...
std::string describe(const Unexpected& unexpected);

// A string as Rust's Debug shows it: quoted, with \" \\ \n \r \t \0 and \u{..} escapes.
std::string debug_quote(std::string_view text);

// Builders of the data-fault messages (all without a position; the reader adds one where it has one).
namespace errors {
Error syntax(SyntaxCode code);
Error invalid_type(const Unexpected& found, std::string_view expected);
Error invalid_value(const Unexpected& found, std::string_view expected);
Error invalid_length(std::uint64_t length, std::string_view expected);
Error unknown_variant(std::string_view variant, std::span<const std::string_view> expected);
Error unknown_field(std::string_view field, std::span<const std::string_view> expected);
Error missing_field(std::string_view field);
Error duplicate_field(std::string_view field);
Error custom(std::string message);
}  // namespace errors

}  // namespace corvane_json
