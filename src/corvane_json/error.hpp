#pragma once
// The one error value of the JSON layer: a message and, when the reader knew where it stood, a line and a
// column (both from 1). Its display is the message followed by " at line L column C".
//
// The message families follow the conventions of serde_json + serde's derive word for word, because the
// agent side compares them byte for byte: syntax faults have fixed texts (SyntaxCode), and the data faults
// are assembled from what was found (Unexpected) and what was expected.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace corvane_json {

enum class SyntaxCode : std::uint8_t {
  eof_while_parsing_list,
  eof_while_parsing_object,
  eof_while_parsing_string,
  eof_while_parsing_value,
  expected_colon,
  expected_list_comma_or_end,
  expected_object_comma_or_end,
  expected_some_ident,
  expected_some_value,
  invalid_escape,
  invalid_number,
  number_out_of_range,
  invalid_unicode_code_point,
  control_character_while_parsing_string,
  key_must_be_a_string,
  lone_leading_surrogate_in_hex_escape,
  trailing_comma,
  trailing_characters,
  unexpected_end_of_hex_escape,
  recursion_limit_exceeded,
};

// The fixed text of a syntax fault, e.g. "expected `,` or `}`".
std::string_view to_string(SyntaxCode code);

class Error {
 public:
  Error() = default;
  explicit Error(std::string message) : message_(std::move(message)) {}
  Error(std::string message, std::uint64_t line, std::uint64_t column)
      : message_(std::move(message)), line_(line), column_(column) {}

  const std::string& message() const { return message_; }
  bool has_position() const { return line_ != 0; }
  std::uint64_t line() const { return line_; }
  std::uint64_t column() const { return column_; }
  void set_position(std::uint64_t line, std::uint64_t column) {
    line_ = line;
    column_ = column;
  }

  // The message, then " at line L column C" when the error has a position.
  std::string display() const;

  friend bool operator==(const Error&, const Error&) = default;

 private:
  std::string message_;
  std::uint64_t line_ = 0;  // 0: no position
  std::uint64_t column_ = 0;
};

std::string to_string(const Error& error);

template <class T>
using Result = std::expected<T, Error>;

// What a reader found where it wanted something else.
struct Unexpected {
  enum class Kind : std::uint8_t {
    boolean,
    unsigned_integer,
    signed_integer,
    floating,
    string,
    null,
    sequence,
    map,
    unit_variant,
    newtype_variant,
    struct_variant,
  };
  Kind kind = Kind::null;
  bool boolean_value = false;
  std::uint64_t unsigned_value = 0;
  std::int64_t signed_value = 0;
  double float_value = 0;
  std::string_view text;

  static Unexpected of_bool(bool v) {
    Unexpected u = of(Kind::boolean);
    u.boolean_value = v;
    return u;
  }
  static Unexpected of_unsigned(std::uint64_t v) {
    Unexpected u = of(Kind::unsigned_integer);
    u.unsigned_value = v;
    return u;
  }
  static Unexpected of_signed(std::int64_t v) {
    Unexpected u = of(Kind::signed_integer);
    u.signed_value = v;
    return u;
  }
  static Unexpected of_float(double v) {
    Unexpected u = of(Kind::floating);
    u.float_value = v;
    return u;
  }
  static Unexpected of_string(std::string_view v) {
    Unexpected u = of(Kind::string);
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
