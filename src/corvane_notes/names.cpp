#include "corvane_notes/names.hpp"

#include <cstdint>
#include <limits>
#include <string>

#include "corvane_base/text.hpp"

namespace corvane_notes::names {
namespace {

namespace text = corvane_base::text;

bool names_valid_component(std::string_view component, bool may_be_trash) {
  if (component.empty() || component.size() > kMaxComponentBytes) return false;
  if (component.front() == '.' && !(may_be_trash && component == kTrashFolder)) return false;
  return component.find('\\') == std::string_view::npos && !text::has_control(component);
}

// Characters that never reach a file name: what file systems or shells reserve, controls and white space.
bool names_becomes_blank(char32_t c) {
  switch (c) {
    case U'"':
    case U'\\':
    case U'*':
    case U'/':
    case U':':
    case U'<':
    case U'>':
    case U'?':
    case U'|':
      return true;
    default:
      return c <= 0x20 || text::is_control(c) || text::is_white_space(c);
  }
}

std::string_view names_trim_blanks_and_dots_end(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '.')) s.remove_suffix(1);
  return s;
}

std::string_view names_trim_blanks_and_dots(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '.')) s.remove_prefix(1);
  return names_trim_blanks_and_dots_end(s);
}

// Names that other systems reserve for devices, whatever follows a ".": a note synced there keeps working.
bool names_reserved_device(std::string_view base) {
  std::string upper(base);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL") return true;
  return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) && upper[3] >= '0' &&
         upper[3] <= '9';
}

// An unsigned 32-bit decimal number: an optional "+", then one or more digits only.
bool names_read_u32(std::string_view s, std::uint32_t& value) {
  if (s.starts_with('+')) s.remove_prefix(1);
  if (s.empty()) return false;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
    if (v > std::numeric_limits<std::uint32_t>::max()) return false;
  }
  value = static_cast<std::uint32_t>(v);
  return true;
}

}  // namespace

bool is_note_path(std::string_view path) {
  if (path.size() < 3 || path.size() > kMaxPathBytes || !path.ends_with(kNoteExtension)) return false;
  std::size_t index = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = path.find('/', start);
    const bool last = slash == std::string_view::npos;
    const std::string_view component = path.substr(start, last ? std::string_view::npos : slash - start);
    if (++index > kMaxComponents) return false;
    if (!names_valid_component(component, index == 1 && !last)) return false;
    if (last) return true;
    start = slash + 1;
  }
}

std::string_view note_stem(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.size() >= kNoteExtension.size() && name.ends_with(kNoteExtension))
    name.remove_suffix(kNoteExtension.size());
  return name;
}

std::string path_key(std::string_view path) {
  return text::to_lower_full(text::to_nfc(path));
}

std::string stem_for_title(std::string_view title) {
  const std::string normal = text::to_nfc(title);
  std::string walked;
  walked.reserve(normal.size());
  for (std::size_t pos = 0; pos < normal.size();) {
    const auto [c, size] = text::decode_char(normal, pos);
    if (!names_becomes_blank(c)) {
      walked.append(normal, pos, size);
    } else if (!walked.empty() && walked.back() != ' ') {
      walked.push_back(' ');
    }
    pos += size;
  }
  std::string_view stem = names_trim_blanks_and_dots(walked);
  stem = text::cut_to_chars(stem, kMaxStemChars);
  stem = text::cut_to_bytes(stem, kMaxStemBytes);
  stem = names_trim_blanks_and_dots_end(stem);
  if (stem.empty()) return std::string(kUntitledStem);

  std::string out(stem);
  const std::size_t dot = out.find('.');
  const std::size_t base_end = dot == std::string::npos ? out.size() : dot;
  if (names_reserved_device(std::string_view(out).substr(0, base_end))) out.insert(base_end, " note");
  return out;
}

std::string file_name(std::string_view stem, std::uint32_t number) {
  std::string name(stem);
  if (number >= 2) name += " " + std::to_string(number);
  name += kNoteExtension;
  return name;
}

bool stem_matches_title(std::string_view stem, std::string_view title) {
  const std::string expected = stem_for_title(title);
  if (stem == expected) return true;
  if (!stem.starts_with(expected)) return false;
  const std::string_view rest = stem.substr(expected.size());
  std::uint32_t number = 0;
  return rest.starts_with(' ') && names_read_u32(rest.substr(1), number) && number >= 2;
}

}  // namespace corvane_notes::names
