#include "corvane_private_fs/entry_name.hpp"

#include <utility>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "corvane_base/error.hpp"
#include "corvane_base/text.hpp"

namespace corvane_private_fs::entry_name {

std::string_view to_string(EntryNameError error) {
  switch (error) {
    case EntryNameError::Empty:
      return "empty";
    case EntryNameError::TooLong:
      return "too long";
    case EntryNameError::UnsupportedCharacter:
      return "unsupported character";
    case EntryNameError::DotName:
      return "dot name";
    case EntryNameError::ForbiddenCharacter:
      return "forbidden character";
    case EntryNameError::TrailingSpaceOrDot:
      return "trailing space or dot";
    case EntryNameError::ReservedDeviceName:
      return "reserved device name";
  }
  return "unsupported character";
}

namespace {

bool is_forbidden_entry_byte(unsigned char c) {
  if (c < 0x20 || c == 0x7F) return true;
  switch (c) {
    case '"':
    case '#':
    case '%':
    case '*':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '\\':
    case '|':
      return true;
    default:
      return false;
  }
}

bool has_forbidden_entry_byte(std::string_view text) {
  for (char c : text) {
    if (is_forbidden_entry_byte(static_cast<unsigned char>(c))) return true;
  }
  return false;
}

char ascii_upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool equals_ignoring_ascii_case(std::string_view text, std::string_view upper) {
  if (text.size() != upper.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (ascii_upper(text[i]) != upper[i]) return false;
  }
  return true;
}

bool is_reserved_device_name(std::string_view text) {
  const std::string_view stem = text.substr(0, text.find('.'));
  for (std::string_view reserved : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (equals_ignoring_ascii_case(stem, reserved)) return true;
  }
  if (stem.size() == 4 && stem[3] >= '1' && stem[3] <= '9') {
    const std::string_view head = stem.substr(0, 3);
    return equals_ignoring_ascii_case(head, "COM") || equals_ignoring_ascii_case(head, "LPT");
  }
  return false;
}

bool ends_in_space_or_dot(std::string_view text) {
  return !text.empty() && (text.back() == ' ' || text.back() == '.');
}

// The Hangul fillers: alphabetic by their properties, yet they render as nothing.
bool is_hangul_filler(char32_t c) {
  return c == 0x115F || c == 0x1160 || c == 0x3164 || c == 0xFFA0;
}

// A character outside ASCII is admitted only when it is alphabetic or numeric (Nd, Nl, No), is not a
// combining mark (Mn, Mc, Me) and is not a Hangul filler. So U+0080 to U+00A9 are always refused.
bool is_admitted_non_ascii(char32_t c) {
  const auto cp = static_cast<UChar32>(c);
  const auto category = static_cast<UCharCategory>(u_charType(cp));
  const bool numeric =
      category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER || category == U_OTHER_NUMBER;
  if (!u_hasBinaryProperty(cp, UCHAR_ALPHABETIC) && !numeric) return false;
  if (category == U_NON_SPACING_MARK || category == U_COMBINING_SPACING_MARK || category == U_ENCLOSING_MARK)
    return false;
  return !is_hangul_filler(c);
}

}  // namespace

// The rules, in order:
//  1. empty: Empty;  2. more than 128 bytes: TooLong;
//  3. each character outside ASCII must be admitted (is_admitted_non_ascii): else UnsupportedCharacter;
//  4. "." or "..": DotName;  5. a control byte, DEL or a forbidden character: ForbiddenCharacter;
//  6. last byte a space or ".": TrailingSpaceOrDot;  7. a reserved device stem: ReservedDeviceName;
//  8. all ASCII: valid (NFKC leaves ASCII unchanged);
//  9. NFKC longer than 128 bytes: TooLong;
// 10. in the NFKC form: "." or "..": DotName; a forbidden character or a leading space:
//     UnsupportedCharacter; a last space or ".": TrailingSpaceOrDot; a reserved device stem:
//     ReservedDeviceName.
// So a leading space is refused only in a name with some character outside ASCII whose NFKC form begins
// with one (U+037A normalises to a space and a combining mark).
corvane_base::Result<void, EntryNameError> validate(std::string_view text) {
  if (text.empty()) return std::unexpected(EntryNameError::Empty);
  if (text.size() > kMaxEntryNameBytes) return std::unexpected(EntryNameError::TooLong);
  if (!corvane_base::text::is_valid_utf8(text)) return std::unexpected(EntryNameError::UnsupportedCharacter);

  bool all_ascii = true;
  for (std::size_t pos = 0; pos < text.size();) {
    const auto decoded = corvane_base::text::decode_char(text, pos);
    pos += decoded.size;
    if (decoded.value < 0x80) continue;
    all_ascii = false;
    if (!is_admitted_non_ascii(decoded.value)) return std::unexpected(EntryNameError::UnsupportedCharacter);
  }
  if (text == "." || text == "..") return std::unexpected(EntryNameError::DotName);
  if (has_forbidden_entry_byte(text)) return std::unexpected(EntryNameError::ForbiddenCharacter);
  if (ends_in_space_or_dot(text)) return std::unexpected(EntryNameError::TrailingSpaceOrDot);
  if (is_reserved_device_name(text)) return std::unexpected(EntryNameError::ReservedDeviceName);
  if (all_ascii) return {};

  // The input is at most 128 bytes, so its NFKC form is bounded too (an expansion of at most 18 times);
  // it is built whole and then measured.
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
  if (U_FAILURE(status)) return std::unexpected(EntryNameError::UnsupportedCharacter);
  const icu::UnicodeString source =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  const icu::UnicodeString normalized_utf16 = nfkc->normalize(source, status);
  if (U_FAILURE(status)) return std::unexpected(EntryNameError::UnsupportedCharacter);
  std::string normalized;
  normalized_utf16.toUTF8String(normalized);
  if (normalized.size() > kMaxEntryNameBytes) return std::unexpected(EntryNameError::TooLong);

  if (normalized == "." || normalized == "..") return std::unexpected(EntryNameError::DotName);
  if (normalized.empty() || has_forbidden_entry_byte(normalized) || normalized.front() == ' ')
    return std::unexpected(EntryNameError::UnsupportedCharacter);
  if (ends_in_space_or_dot(normalized)) return std::unexpected(EntryNameError::TrailingSpaceOrDot);
  if (is_reserved_device_name(normalized)) return std::unexpected(EntryNameError::ReservedDeviceName);
  return {};
}

corvane_base::Result<PrivateEntryName, EntryNameError> PrivateEntryName::create(std::string text) {
  TRY(validate(text));
  return PrivateEntryName(std::move(text));
}

}  // namespace corvane_private_fs::entry_name
