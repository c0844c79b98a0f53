#include "corvane_store/bounded_json/check_bounds.hpp"

#include <array>
#include <expected>

namespace corvane_store::bounded_json {

std::string_view to_string(BoundsError error) {
  switch (error) {
    case BoundsError::UnterminatedString:
      return "unterminated JSON string";
    case BoundsError::StringEndsInEscape:
      return "JSON string ends in an escape";
    case BoundsError::StringTooLong:
      return "JSON string exceeds allocation limit";
    case BoundsError::StringControlByte:
      return "JSON string contains an unescaped control byte";
    case BoundsError::StructureTooLarge:
      return "JSON structure exceeds allocation limit";
    case BoundsError::ExcessiveStructure:
      return "invalid or excessive JSON structure";
    case BoundsError::MismatchedStructure:
      return "mismatched JSON structure";
    case BoundsError::ScalarTooLong:
      return "JSON scalar exceeds allocation limit";
    case BoundsError::UnterminatedStructure:
      return "unterminated JSON structure";
  }
  return "unknown bounds error";
}

namespace {

bool bounds_is_space(char byte) {
  return byte == '\t' || byte == '\n' || byte == '\f' || byte == '\r' || byte == ' ';
}

bool bounds_ends_scalar(char byte) {
  switch (byte) {
    case '"':
    case ',':
    case ':':
    case '[':
    case ']':
    case '{':
    case '}':
      return true;
    default:
      return bounds_is_space(byte);
  }
}

}  // namespace

corvane_base::Result<std::string_view, BoundsError> check_bounds(std::string_view text,
                                                                 std::size_t string_limit) {
  std::array<char, kMaxNesting> open{};
  std::size_t depth = 0;
  std::size_t structural = 0;  // never passes kMaxStructuralBytes + 1, so it cannot wrap
  std::size_t at = 0;
  while (at < text.size()) {
    const char byte = text[at];
    if (bounds_is_space(byte)) {
      ++at;
    } else if (byte == ',' || byte == ':') {
      if (++structural > kMaxStructuralBytes) return std::unexpected(BoundsError::StructureTooLarge);
      ++at;
    } else if (byte == '[' || byte == '{') {
      if (++structural > kMaxStructuralBytes || depth == kMaxNesting)
        return std::unexpected(BoundsError::StructureTooLarge);
      open[depth++] = byte;
      ++at;
    } else if (byte == ']' || byte == '}') {
      if (++structural > kMaxStructuralBytes || depth == 0)
        return std::unexpected(BoundsError::ExcessiveStructure);
      const char opener = open[--depth];
      if ((opener == '[') != (byte == ']')) return std::unexpected(BoundsError::MismatchedStructure);
      ++at;
    } else if (byte == '"') {
      ++at;
      std::size_t length = 0;
      for (;;) {
        if (at == text.size()) return std::unexpected(BoundsError::UnterminatedString);
        const auto inner = static_cast<unsigned char>(text[at]);
        if (inner == '"') {
          ++at;
          break;
        }
        if (inner < 0x20) return std::unexpected(BoundsError::StringControlByte);
        if (inner == '\\') {
          if (at + 1 == text.size()) return std::unexpected(BoundsError::StringEndsInEscape);
          length += 2;
          at += 2;
        } else {
          length += 1;
          at += 1;
        }
        if (length > string_limit) return std::unexpected(BoundsError::StringTooLong);
      }
    } else {
      const std::size_t start = at;
      while (at < text.size() && !bounds_ends_scalar(text[at])) ++at;
      if (at - start > kMaxScalarBytes) return std::unexpected(BoundsError::ScalarTooLong);
    }
  }
  if (depth != 0) return std::unexpected(BoundsError::UnterminatedStructure);
  return text;
}

}  // namespace corvane_store::bounded_json
