#include "corvane_json/error.hpp"

#include <algorithm>
#include <iterator>

#include <fmt/format.h>

#include "corvane_base/text.hpp"
#include "corvane_json/writer.hpp"

namespace corvane_json {

std::string_view to_string(SyntaxCode code) {
  switch (code) {
    case SyntaxCode::EofWhileParsingList:
      return "EOF while parsing a list";
    case SyntaxCode::EofWhileParsingObject:
      return "EOF while parsing an object";
    case SyntaxCode::EofWhileParsingString:
      return "EOF while parsing a string";
    case SyntaxCode::EofWhileParsingValue:
      return "EOF while parsing a value";
    case SyntaxCode::ExpectedColon:
      return "expected `:`";
    case SyntaxCode::ExpectedListCommaOrEnd:
      return "expected `,` or `]`";
    case SyntaxCode::ExpectedObjectCommaOrEnd:
      return "expected `,` or `}`";
    case SyntaxCode::ExpectedSomeIdent:
      return "expected ident";
    case SyntaxCode::ExpectedSomeValue:
      return "expected value";
    case SyntaxCode::InvalidEscape:
      return "invalid escape";
    case SyntaxCode::InvalidNumber:
      return "invalid number";
    case SyntaxCode::NumberOutOfRange:
      return "number out of range";
    case SyntaxCode::InvalidUnicodeCodePoint:
      return "invalid unicode code point";
    case SyntaxCode::ControlCharacterWhileParsingString:
      return "control character (\\u0000-\\u001F) found while parsing a string";
    case SyntaxCode::KeyMustBeAString:
      return "key must be a string";
    case SyntaxCode::LoneLeadingSurrogateInHexEscape:
      return "lone leading surrogate in hex escape";
    case SyntaxCode::TrailingComma:
      return "trailing comma";
    case SyntaxCode::TrailingCharacters:
      return "trailing characters";
    case SyntaxCode::UnexpectedEndOfHexEscape:
      return "unexpected end of hex escape";
    case SyntaxCode::RecursionLimitExceeded:
      return "recursion limit exceeded";
  }
  return "invalid syntax";
}

const std::string& Error::message() const {
  static const std::string none;
  return detail_ ? detail_->message : none;
}

void Error::set_position(std::uint64_t line, std::uint64_t column) {
  if (!detail_) detail_ = std::make_unique<Detail>(std::string(), 0, 0);
  detail_->line = line;
  detail_->column = column;
}

std::string Error::display() const {
  if (!has_position()) return message();
  return fmt::format("{} at line {} column {}", message(), line(), column());
}

std::string to_string(const Error& error) {
  return error.display();
}

namespace {

struct CodePointRange {
  char32_t first;
  char32_t last;
};

constexpr CodePointRange kDebugEscaped[] = {
#include "corvane_json/debug_escapes.inc"
};

// Whether Rust's Debug shows this non-ASCII code point as a \u{..} escape.
bool debug_escapes(char32_t c) {
  const auto* it = std::upper_bound(std::begin(kDebugEscaped), std::end(kDebugEscaped), c,
                                    [](char32_t v, const CodePointRange& r) { return v < r.first; });
  return it != std::begin(kDebugEscaped) && c <= (it - 1)->last;
}

}  // namespace

std::string debug_quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  std::size_t i = 0;
  while (i < text.size()) {
    const auto [c, n] = corvane_base::text::decode_char(text, i);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case 0:
        out += "\\0";
        break;
      default:
        if (c < 0x20 || c == 0x7f || debug_escapes(c)) {
          out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
        } else {
          out.append(text.substr(i, n));
        }
    }
    i += n;
  }
  out.push_back('"');
  return out;
}

std::string describe(const Unexpected& u) {
  using K = Unexpected::Kind;
  switch (u.kind) {
    case K::Boolean:
      return u.boolean_value ? "boolean `true`" : "boolean `false`";
    case K::UnsignedInteger:
      return fmt::format("integer `{}`", u.unsigned_value);
    case K::SignedInteger:
      return fmt::format("integer `{}`", u.signed_value);
    case K::Floating: {
      char buffer[32];
      const std::size_t n = format_real(u.float_value, buffer);
      return fmt::format("floating point `{}`", std::string_view(buffer, n));
    }
    case K::String:
      return "string " + debug_quote(u.text);
    case K::Null:
      return "null";
    case K::Sequence:
      return "sequence";
    case K::Map:
      return "map";
    case K::UnitVariant:
      return "unit variant";
    case K::NewtypeVariant:
      return "newtype variant";
    case K::StructVariant:
      return "struct variant";
  }
  return "value";
}

namespace {

std::string one_of(std::span<const std::string_view> names) {
  if (names.size() == 1) return fmt::format("`{}`", names[0]);
  if (names.size() == 2) return fmt::format("`{}` or `{}`", names[0], names[1]);
  std::string out = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i != 0) out += ", ";
    out += '`';
    out += names[i];
    out += '`';
  }
  return out;
}

}  // namespace

namespace errors {

Error syntax(SyntaxCode code) {
  return Error(std::string(to_string(code)));
}

Error invalid_type(const Unexpected& found, std::string_view expected) {
  return Error(fmt::format("invalid type: {}, expected {}", describe(found), expected));
}

Error invalid_value(const Unexpected& found, std::string_view expected) {
  return Error(fmt::format("invalid value: {}, expected {}", describe(found), expected));
}

Error invalid_length(std::uint64_t length, std::string_view expected) {
  return Error(fmt::format("invalid length {}, expected {}", length, expected));
}

Error unknown_variant(std::string_view variant, std::span<const std::string_view> expected) {
  if (expected.empty()) return Error(fmt::format("unknown variant `{}`, there are no variants", variant));
  return Error(fmt::format("unknown variant `{}`, expected {}", variant, one_of(expected)));
}

Error unknown_field(std::string_view field, std::span<const std::string_view> expected) {
  if (expected.empty()) return Error(fmt::format("unknown field `{}`, there are no fields", field));
  return Error(fmt::format("unknown field `{}`, expected {}", field, one_of(expected)));
}

Error missing_field(std::string_view field) {
  return Error(fmt::format("missing field `{}`", field));
}

Error duplicate_field(std::string_view field) {
  return Error(fmt::format("duplicate field `{}`", field));
}

Error custom(std::string message) {
  return Error(std::move(message));
}

}  // namespace errors

}  // namespace corvane_json
