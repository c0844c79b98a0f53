#pragma once
// Keyboard accelerators: reading shortcut texts such as "CmdOrCtrl+Shift+T", writing them back in one
// canonical form, and judging whether a shortcut may be bound. Every key binding passes through here: the
// default bindings of the command table, the person's own bindings, the menu's key equivalents and the
// window's key handling.
//
// Every operation takes the keyboard style, `pc_style`:
// - false: the Mac keyboard. The Command key exists, "CmdOrCtrl" means Command, Option is written "Option".
// - true: a keyboard without a Command key. "CmdOrCtrl" means Control, the Command-key names are refused,
//   and Option is written "Alt".
// Corvane runs on Linux, where Control is the primary modifier, so the style defaults to kPlatformPcStyle.
// The Mac style stays available because the command table carries Mac defaults as data.
//
// Text that is stored or compared goes through parse and then format, so that different spellings of one
// shortcut compare equal ("cmdorctrl+shift+t", "Shift+Ctrl+T" and "CONTROL+SHIFT+KeyT" all become
// "Ctrl+Shift+T" in the PC style).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvane_core::accelerator {

// The style of the keyboard Corvane runs with: a Linux keyboard, where Ctrl is the primary modifier.
inline constexpr bool kPlatformPcStyle = true;

// The longest accelerator text parse reads, in bytes.
inline constexpr std::size_t kMaxTextBytes = 64;

// The kinds of key, numbered as stored.
enum class KeyKind : std::uint8_t {
  Letter = 0,
  Digit = 1,
  Comma = 2,
  Period = 3,
  Minus = 4,
  Equal = 5,
  BracketLeft = 6,
  BracketRight = 7,
  Semicolon = 8,
  Quote = 9,
  Slash = 10,
  Backslash = 11,
  Backquote = 12,
  Tab = 13,
  Space = 14,
  Enter = 15,
  Escape = 16,
  Backspace = 17,
  Delete = 18,
  ArrowUp = 19,
  ArrowDown = 20,
  ArrowLeft = 21,
  ArrowRight = 22,
  Home = 23,
  End = 24,
  PageUp = 25,
  PageDown = 26,
  Function = 27,
};

// One key of an accelerator. A letter is kept upper-case, a digit as its ASCII character, a function key as
// its number 1 to 12; the factories refuse anything else, so a Key that exists is valid.
class Key {
 public:
  // An ASCII letter, either case; kept upper-case.
  static constexpr std::optional<Key> letter(char c) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c < 'A' || c > 'Z') return std::nullopt;
    return Key(KeyKind::Letter, static_cast<std::uint8_t>(c));
  }
  // An ASCII digit character.
  static constexpr std::optional<Key> digit(char c) {
    if (c < '0' || c > '9') return std::nullopt;
    return Key(KeyKind::Digit, static_cast<std::uint8_t>(c));
  }
  // F1 to F12.
  static constexpr std::optional<Key> function(unsigned n) {
    if (n < 1 || n > 12) return std::nullopt;
    return Key(KeyKind::Function, static_cast<std::uint8_t>(n));
  }
  // A key without a value: every kind but Letter, Digit and Function.
  static constexpr std::optional<Key> named(KeyKind kind) {
    if (kind == KeyKind::Letter || kind == KeyKind::Digit || kind == KeyKind::Function ||
        static_cast<std::uint8_t>(kind) > static_cast<std::uint8_t>(KeyKind::Function))
      return std::nullopt;
    return Key(kind, 0);
  }

  constexpr KeyKind kind() const { return kind_; }
  // The upper-case letter or the digit character; 0 for the other kinds.
  constexpr char symbol() const {
    return kind_ == KeyKind::Letter || kind_ == KeyKind::Digit ? static_cast<char>(value_) : '\0';
  }
  // The function key's number; 0 for the other kinds.
  constexpr unsigned function_number() const { return kind_ == KeyKind::Function ? value_ : 0; }

  // The Windows virtual-key code (the DOM's legacy keyCode).
  std::uint8_t virtual_key() const;
  // The character the key types: a lower-case letter, a digit or a punctuation mark; none for the named
  // keys and the function keys.
  std::optional<char> character() const;
  // The key's canonical text: "T", "7", ",", "Up", "F5".
  std::string text() const;

  constexpr bool operator==(const Key&) const = default;

 private:
  constexpr Key(KeyKind kind, std::uint8_t value) : kind_(kind), value_(value) {}

  KeyKind kind_;
  std::uint8_t value_;
};

// The judgement of Accelerator::bindable, numbered as stored.
enum class Bindability : std::uint8_t {
  // Not an accelerator: the text does not parse. bindable never gives it.
  Unparsable = 0,
  // A required modifier is missing, or the combination cannot be typed reliably.
  Unusable = 1,
  // The system takes the combination.
  Reserved = 2,
  // It may be bound.
  Bindable = 3,
};

// "unparsable", "unusable", "reserved", "bindable".
std::string_view to_string(Bindability bindability);

// Four modifier flags and a key.
struct Accelerator {
  bool command = false;  // the Command key, "Cmd"
  bool control = false;  // the Control key, "Ctrl"
  bool alt = false;      // the Option key, "Option" (Mac style) or "Alt" (PC style)
  bool shift = false;    // "Shift"
  Key key;

  // Reads a text of 1 to kMaxTextBytes bytes: modifiers and a key joined by "+", any ASCII case, in any
  // order. None for anything else, for a modifier given twice (also under two names that mean one key) and,
  // in the PC style, for the Command-key names.
  static std::optional<Accelerator> parse(std::string_view text, bool pc_style = kPlatformPcStyle);

  // The canonical text: "Cmd+", "Ctrl+", "Alt+" or "Option+", "Shift+" in this order, then the key.
  std::string format(bool pc_style = kPlatformPcStyle) const;

  // Whether the accelerator may be bound in the style (never Unparsable).
  Bindability bindable(bool pc_style = kPlatformPcStyle) const;

  bool operator==(const Accelerator&) const = default;
};

// parse, then format: the canonical text of an accelerator text, or none when it does not parse.
std::optional<std::string> canonical(std::string_view text, bool pc_style = kPlatformPcStyle);

}  // namespace corvane_core::accelerator
