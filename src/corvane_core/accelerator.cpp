#include "corvane_core/accelerator.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace corvane_core::accelerator {
namespace {

// The fixed facts of every kind without a value: canonical text, virtual-key code and typed character
// ('\0' for none). Indexed by KeyKind; the rows of Letter, Digit and Function are unused.
struct KindFacts {
  std::string_view text;
  std::uint8_t virtual_key;
  char character;
};

constexpr std::array<KindFacts, 28> kKindFacts = {{
    {"", 0, '\0'},  // Letter
    {"", 0, '\0'},  // Digit
    {",", 188, ','},        {".", 190, '.'},     {"-", 189, '-'},      {"=", 187, '='},
    {"[", 219, '['},        {"]", 221, ']'},     {";", 186, ';'},      {"'", 222, '\''},
    {"/", 191, '/'},        {"\\", 220, '\\'},   {"`", 192, '`'},      {"Tab", 9, '\0'},
    {"Space", 32, '\0'},    {"Enter", 13, '\0'}, {"Escape", 27, '\0'}, {"Backspace", 8, '\0'},
    {"Delete", 46, '\0'},   {"Up", 38, '\0'},    {"Down", 40, '\0'},   {"Left", 37, '\0'},
    {"Right", 39, '\0'},    {"Home", 36, '\0'},  {"End", 35, '\0'},    {"PageUp", 33, '\0'},
    {"PageDown", 34, '\0'}, {"", 0, '\0'},  // Function
}};

const KindFacts& facts_of(KeyKind kind) {
  return kKindFacts[static_cast<std::size_t>(kind)];
}

// The one-character punctuation keys, by the character they are written with.
struct Punctuation {
  char character;
  KeyKind kind;
};
constexpr std::array<Punctuation, 11> kPunctuation = {{
    {',', KeyKind::Comma},
    {'.', KeyKind::Period},
    {'-', KeyKind::Minus},
    {'=', KeyKind::Equal},
    {'[', KeyKind::BracketLeft},
    {']', KeyKind::BracketRight},
    {';', KeyKind::Semicolon},
    {'\'', KeyKind::Quote},
    {'/', KeyKind::Slash},
    {'\\', KeyKind::Backslash},
    {'`', KeyKind::Backquote},
}};

// The key names parse reads (upper-cased), with the kind each gives.
struct KeyName {
  std::string_view name;
  KeyKind kind;
};
constexpr std::array<KeyName, 32> kKeyNames = {{
    {"UP", KeyKind::ArrowUp},
    {"ARROWUP", KeyKind::ArrowUp},
    {"DOWN", KeyKind::ArrowDown},
    {"ARROWDOWN", KeyKind::ArrowDown},
    {"LEFT", KeyKind::ArrowLeft},
    {"ARROWLEFT", KeyKind::ArrowLeft},
    {"RIGHT", KeyKind::ArrowRight},
    {"ARROWRIGHT", KeyKind::ArrowRight},
    {"TAB", KeyKind::Tab},
    {"ESC", KeyKind::Escape},
    {"ESCAPE", KeyKind::Escape},
    {"END", KeyKind::End},
    {"HOME", KeyKind::Home},
    {"PLUS", KeyKind::Equal},
    {"EQUAL", KeyKind::Equal},
    {"COMMA", KeyKind::Comma},
    {"MINUS", KeyKind::Minus},
    {"QUOTE", KeyKind::Quote},
    {"SLASH", KeyKind::Slash},
    {"SPACE", KeyKind::Space},
    {"ENTER", KeyKind::Enter},
    {"RETURN", KeyKind::Enter},
    {"PERIOD", KeyKind::Period},
    {"DELETE", KeyKind::Delete},
    {"PAGEUP", KeyKind::PageUp},
    {"PAGEDOWN", KeyKind::PageDown},
    {"SEMICOLON", KeyKind::Semicolon},
    {"BACKSLASH", KeyKind::Backslash},
    {"BACKQUOTE", KeyKind::Backquote},
    {"BACKSPACE", KeyKind::Backspace},
    {"BRACKETLEFT", KeyKind::BracketLeft},
    {"BRACKETRIGHT", KeyKind::BracketRight},
}};

char ascii_upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_upper(c);
  return out;
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// The flag a modifier name sets, or none for a name that is not a modifier (or, in the PC style, names the
// Command key).
bool Accelerator::*modifier_flag(std::string_view name, bool pc_style) {
  if (name == "CMD" || name == "COMMAND" || name == "META" || name == "SUPER")
    return pc_style ? nullptr : &Accelerator::command;
  if (name == "CMDORCTRL" || name == "COMMANDORCONTROL")
    return pc_style ? &Accelerator::control : &Accelerator::command;
  if (name == "CTRL" || name == "CONTROL") return &Accelerator::control;
  if (name == "ALT" || name == "OPTION") return &Accelerator::alt;
  if (name == "SHIFT") return &Accelerator::shift;
  return nullptr;
}

// Reads the key part, already upper-cased.
std::optional<Key> parse_key(std::string_view part) {
  if (part == "+") part = "=";
  if (part.empty()) return std::nullopt;
  if (part.size() == 1) {
    const char c = part[0];
    if (c >= 'A' && c <= 'Z') return Key::letter(c);
    if (is_digit(c)) return Key::digit(c);
    for (const auto& p : kPunctuation)
      if (p.character == c) return Key::named(p.kind);
    return std::nullopt;
  }
  if (part.starts_with("KEY")) {
    part.remove_prefix(3);
    if (part.size() != 1 || part[0] < 'A' || part[0] > 'Z') return std::nullopt;
    return Key::letter(part[0]);
  }
  if (part.starts_with("DIGIT")) {
    part.remove_prefix(5);
    if (part.size() != 1) return std::nullopt;
    return Key::digit(part[0]);
  }
  if (part[0] == 'F') {
    const std::string_view number = part.substr(1);
    bool all_digits = true;
    for (const char c : number) all_digits = all_digits && is_digit(c);
    if (all_digits) {
      // Leading zeros are allowed, so the value is accumulated with a cap rather than by length.
      unsigned value = 0;
      for (const char c : number) value = std::min(value * 10 + static_cast<unsigned>(c - '0'), 100u);
      return Key::function(value);
    }
  }
  for (const auto& n : kKeyNames)
    if (n.name == part) return Key::named(n.kind);
  return std::nullopt;
}

bool is_letter(const Key& key, std::string_view letters) {
  return key.kind() == KeyKind::Letter && letters.find(key.symbol()) != std::string_view::npos;
}

bool is_one_of(const Key& key, std::initializer_list<KeyKind> kinds) {
  for (const KeyKind kind : kinds)
    if (key.kind() == kind) return true;
  return false;
}

bool is_function(const Key& key, unsigned n) {
  return key.kind() == KeyKind::Function && key.function_number() == n;
}

Bindability bindable_mac(const Accelerator& a) {
  if (!a.command && !a.control && a.key.kind() != KeyKind::Function) return Bindability::Unusable;
  const bool command_only = a.command && !a.control && !a.alt && !a.shift;
  const bool command_shift_only = a.command && a.shift && !a.control && !a.alt;
  const bool command_control_only = a.command && a.control && !a.alt && !a.shift;
  const bool command_alt_only = a.command && a.alt && !a.control && !a.shift;
  if (command_only &&
      (is_one_of(a.key, {KeyKind::Backquote, KeyKind::Tab, KeyKind::Space}) || is_letter(a.key, "ACHMQVXZ")))
    return Bindability::Reserved;
  if (command_shift_only && is_letter(a.key, "Z")) return Bindability::Reserved;
  if (command_control_only && is_letter(a.key, "FQ")) return Bindability::Reserved;
  if (command_alt_only && (a.key.kind() == KeyKind::Escape || is_letter(a.key, "H")))
    return Bindability::Reserved;
  if (a.control && !a.command && !a.alt && a.key.kind() == KeyKind::Space) return Bindability::Reserved;
  return Bindability::Bindable;
}

// The command flag plays no part: a PC keyboard has no Command key.
Bindability bindable_pc(const Accelerator& a) {
  const bool letter_or_digit = a.key.kind() == KeyKind::Letter || a.key.kind() == KeyKind::Digit;
  // Alt+Left, Alt+Right and Alt+Home are the browser's own back, forward and home keys.
  const bool browser_alt_key = a.alt && !a.control && !a.shift &&
                               is_one_of(a.key, {KeyKind::ArrowLeft, KeyKind::ArrowRight, KeyKind::Home});
  if (!browser_alt_key) {
    if (!a.control && a.key.kind() != KeyKind::Function) return Bindability::Unusable;
    if (a.control && a.alt && letter_or_digit) return Bindability::Unusable;
  }
  if (a.alt && !a.control && is_function(a.key, 4)) return Bindability::Reserved;
  if (a.control && a.alt && a.key.kind() == KeyKind::Delete) return Bindability::Reserved;
  if (a.control && a.shift && !a.alt && (a.key.kind() == KeyKind::Escape || is_letter(a.key, "Z")))
    return Bindability::Reserved;
  if (a.control && !a.alt && !a.shift && (a.key.kind() == KeyKind::Escape || is_letter(a.key, "ACVXYZ")))
    return Bindability::Reserved;
  return Bindability::Bindable;
}

}  // namespace

std::uint8_t Key::virtual_key() const {
  switch (kind_) {
    case KeyKind::Letter:
    case KeyKind::Digit:
      return value_;
    case KeyKind::Function:
      return static_cast<std::uint8_t>(111 + value_);
    default:
      return facts_of(kind_).virtual_key;
  }
}

std::optional<char> Key::character() const {
  switch (kind_) {
    case KeyKind::Letter:
      return static_cast<char>(value_ - 'A' + 'a');
    case KeyKind::Digit:
      return static_cast<char>(value_);
    case KeyKind::Function:
      return std::nullopt;
    default: {
      const char c = facts_of(kind_).character;
      return c == '\0' ? std::nullopt : std::optional<char>(c);
    }
  }
}

std::string Key::text() const {
  switch (kind_) {
    case KeyKind::Letter:
    case KeyKind::Digit:
      return std::string(1, static_cast<char>(value_));
    case KeyKind::Function:
      return "F" + std::to_string(value_);
    default:
      return std::string(facts_of(kind_).text);
  }
}

std::string_view to_string(Bindability bindability) {
  switch (bindability) {
    case Bindability::Unparsable:
      return "unparsable";
    case Bindability::Unusable:
      return "unusable";
    case Bindability::Reserved:
      return "reserved";
    case Bindability::Bindable:
      return "bindable";
  }
  return "unparsable";
}

std::optional<Accelerator> Accelerator::parse(std::string_view text, bool pc_style) {
  if (text.empty() || text.size() > kMaxTextBytes) return std::nullopt;
  std::string_view modifiers;
  std::string_view key_part = text;
  if (text.size() > 1 && text.ends_with("++")) {
    modifiers = text.substr(0, text.size() - 2);
    key_part = "+";
  } else if (const auto last = text.rfind('+'); last != std::string_view::npos) {
    modifiers = text.substr(0, last);
    key_part = text.substr(last + 1);
  }

  Accelerator accelerator{.key = *Key::named(KeyKind::Tab)};
  while (!modifiers.empty()) {
    const auto plus = modifiers.find('+');
    const std::string_view piece = modifiers.substr(0, plus);
    modifiers = plus == std::string_view::npos ? std::string_view() : modifiers.substr(plus + 1);
    if (piece.empty()) continue;
    bool Accelerator::*flag = modifier_flag(upper(piece), pc_style);
    if (flag == nullptr || accelerator.*flag) return std::nullopt;
    accelerator.*flag = true;
  }

  const auto key = parse_key(upper(key_part));
  if (!key) return std::nullopt;
  accelerator.key = *key;
  return accelerator;
}

std::string Accelerator::format(bool pc_style) const {
  std::string out;
  if (command) out += "Cmd+";
  if (control) out += "Ctrl+";
  if (alt) out += pc_style ? "Alt+" : "Option+";
  if (shift) out += "Shift+";
  out += key.text();
  return out;
}

Bindability Accelerator::bindable(bool pc_style) const {
  return pc_style ? bindable_pc(*this) : bindable_mac(*this);
}

std::optional<std::string> canonical(std::string_view text, bool pc_style) {
  const auto accelerator = Accelerator::parse(text, pc_style);
  if (!accelerator) return std::nullopt;
  return accelerator->format(pc_style);
}

}  // namespace corvane_core::accelerator
