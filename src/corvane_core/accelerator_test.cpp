#include "corvane_core/accelerator.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace corvane_core::accelerator {
namespace {

constexpr bool kMac = false;
constexpr bool kPc = true;

std::string canonical_or_none(std::string_view text, bool pc_style) {
  return canonical(text, pc_style).value_or("<none>");
}

TEST(AcceleratorParse, CanonicalTexts) {
  struct Case {
    std::string text;
    bool pc_style;
    std::string want;  // the canonical text, or "<none>"
  };
  const Case cases[] = {
      // Spellings of one shortcut meet in one canonical text; modifier order never depends on the input.
      {"cmdorctrl+shift+t", kMac, "Cmd+Shift+T"},
      {"Shift+Cmd+T", kMac, "Cmd+Shift+T"},
      {"COMMAND+SHIFT+KeyT", kMac, "Cmd+Shift+T"},
      {"cmd+shift+t", kMac, "Cmd+Shift+T"},
      {"cmdorctrl+shift+t", kPc, "Ctrl+Shift+T"},
      {"Shift+Control+KeyT", kPc, "Ctrl+Shift+T"},
      {"shift+alt+ctrl+meta+x", kMac, "Cmd+Ctrl+Option+Shift+X"},
      {"Option+Super+1", kMac, "Cmd+Option+1"},
      {"Alt+Ctrl+Digit1", kPc, "Ctrl+Alt+1"},
      {"CommandOrControl+Return", kPc, "Ctrl+Enter"},
      // The Command key's names are refused without a Command key; "CmdOrCtrl" is Control there.
      {"Cmd+T", kPc, "<none>"},
      {"Command+T", kPc, "<none>"},
      {"Meta+T", kPc, "<none>"},
      {"Super+T", kPc, "<none>"},
      {"CmdOrCtrl+T", kPc, "Ctrl+T"},
      {"CmdOrCtrl+T", kMac, "Cmd+T"},
      // A flag set twice, also under two names that mean one key.
      {"Cmd+Cmd+A", kMac, "<none>"},
      {"CmdOrCtrl+Ctrl+X", kPc, "<none>"},
      {"CmdOrCtrl+Ctrl+X", kMac, "Cmd+Ctrl+X"},
      {"Alt+Option+X", kMac, "<none>"},
      {"Win+A", kMac, "<none>"},
      // The plus key: "++" at the end is the key "+", which is "=".
      {"CmdOrCtrl++", kMac, "Cmd+="},
      {"CmdOrCtrl++", kPc, "Ctrl+="},
      {"Cmd+Plus", kMac, "Cmd+="},
      {"Cmd+=", kMac, "Cmd+="},
      {"Cmd+Equal", kMac, "Cmd+="},
      {"++", kMac, "="},
      {"+", kMac, "<none>"},
      {"Cmd+++", kMac, "Cmd+="},
      // Empty modifier pieces are skipped; a modifier without a key is nothing.
      {"+A", kMac, "A"},
      {"Cmd++Shift+A", kMac, "Cmd+Shift+A"},
      {"Cmd+", kMac, "<none>"},
      {"Shift", kMac, "<none>"},
      {"", kMac, "<none>"},
      // Function keys, with leading zeros and their range.
      {"F12", kMac, "F12"},
      {"f1", kPc, "F1"},
      {"F01", kMac, "F1"},
      {"F000000000000000000000000000000012", kMac, "F12"},
      {"F99999999999999999999", kMac, "<none>"},
      {"F13", kMac, "<none>"},
      {"F0", kMac, "<none>"},
      {"FOO", kMac, "<none>"},
      {"F", kMac, "F"},
      // Key and Digit names.
      {"KeyA", kMac, "A"},
      {"keyz", kMac, "Z"},
      {"Key5", kMac, "<none>"},
      {"KeyAB", kMac, "<none>"},
      {"Key", kMac, "<none>"},
      {"Digit5", kMac, "5"},
      {"DigitA", kMac, "<none>"},
      {"Digit55", kMac, "<none>"},
      // Named keys, in any case.
      {"Ctrl+arrowup", kPc, "Ctrl+Up"},
      {"Ctrl+Down", kPc, "Ctrl+Down"},
      {"Ctrl+ArrowLeft", kPc, "Ctrl+Left"},
      {"Ctrl+right", kPc, "Ctrl+Right"},
      {"Ctrl+Tab", kPc, "Ctrl+Tab"},
      {"Esc", kPc, "Escape"},
      {"ESCAPE", kPc, "Escape"},
      {"Ctrl+End", kPc, "Ctrl+End"},
      {"Alt+Home", kPc, "Alt+Home"},
      {"Alt+Home", kMac, "Option+Home"},
      {"Ctrl+Comma", kPc, "Ctrl+,"},
      {"Ctrl+Minus", kPc, "Ctrl+-"},
      {"Ctrl+Quote", kPc, "Ctrl+'"},
      {"Ctrl+Slash", kPc, "Ctrl+/"},
      {"Ctrl+Space", kPc, "Ctrl+Space"},
      {"Ctrl+Return", kPc, "Ctrl+Enter"},
      {"Ctrl+Period", kPc, "Ctrl+."},
      {"Ctrl+Delete", kPc, "Ctrl+Delete"},
      {"Ctrl+PageUp", kPc, "Ctrl+PageUp"},
      {"Ctrl+pagedown", kPc, "Ctrl+PageDown"},
      {"Ctrl+Semicolon", kPc, "Ctrl+;"},
      {"Ctrl+Backslash", kPc, "Ctrl+\\"},
      {"Ctrl+Backquote", kPc, "Ctrl+`"},
      {"Ctrl+Backspace", kPc, "Ctrl+Backspace"},
      {"Ctrl+BracketLeft", kPc, "Ctrl+["},
      {"Ctrl+BracketRight", kPc, "Ctrl+]"},
      {"Ctrl+Insert", kPc, "<none>"},
      {"Ctrl+\xc3\xa9", kPc, "<none>"},
      {"Ctrl+!", kPc, "<none>"},
      // Letters stay upper-case; the key part is read in any ASCII case.
      {"ctrl+q", kPc, "Ctrl+Q"},
      // 64 bytes are read, 65 are not, even when they would parse.
      {std::string(58, '+') + "Ctrl+A", kPc, "Ctrl+A"},
      {std::string(59, '+') + "Ctrl+A", kPc, "<none>"},
  };
  for (const auto& c : cases) EXPECT_EQ(canonical_or_none(c.text, c.pc_style), c.want) << c.text;
}

TEST(AcceleratorParse, DefaultsToThePcStyle) {
  EXPECT_TRUE(kPlatformPcStyle);
  EXPECT_EQ(canonical("CmdOrCtrl+Shift+T"), "Ctrl+Shift+T");
  EXPECT_EQ(Accelerator::parse("Cmd+T"), std::nullopt);
  EXPECT_EQ(Accelerator::parse("Alt+Left")->format(), "Alt+Left");
  EXPECT_EQ(Accelerator::parse("Ctrl+Y")->bindable(), Bindability::Reserved);
}

TEST(AcceleratorParse, Fields) {
  const auto a = Accelerator::parse("shift+CmdOrCtrl+Option+KeyQ", kMac);
  ASSERT_TRUE(a);
  EXPECT_TRUE(a->command);
  EXPECT_FALSE(a->control);
  EXPECT_TRUE(a->alt);
  EXPECT_TRUE(a->shift);
  EXPECT_EQ(a->key, Key::letter('Q'));
  EXPECT_EQ(Accelerator::parse("++", kMac), (Accelerator{.key = *Key::named(KeyKind::Equal)}));
}

// Every key with every set of flags survives format and parse in both styles (the PC style cannot write
// the Command key, so it is left out there).
TEST(AcceleratorFormat, RoundTripsEveryKeyAndFlagSet) {
  std::vector<Key> keys;
  for (char c = 'A'; c <= 'Z'; ++c) keys.push_back(*Key::letter(c));
  for (char c = '0'; c <= '9'; ++c) keys.push_back(*Key::digit(c));
  for (unsigned n = 1; n <= 12; ++n) keys.push_back(*Key::function(n));
  for (int k = 2; k <= 26; ++k) keys.push_back(*Key::named(static_cast<KeyKind>(k)));
  ASSERT_EQ(keys.size(), 26u + 10u + 12u + 25u);
  for (const bool pc_style : {kMac, kPc}) {
    for (const Key& key : keys) {
      for (unsigned flags = 0; flags < 16; ++flags) {
        const Accelerator a{.command = (flags & 1) != 0 && !pc_style,
                            .control = (flags & 2) != 0,
                            .alt = (flags & 4) != 0,
                            .shift = (flags & 8) != 0,
                            .key = key};
        const std::string text = a.format(pc_style);
        EXPECT_EQ(Accelerator::parse(text, pc_style), a) << text;
      }
    }
  }
}

TEST(AcceleratorFormat, ModifierOrderAndAltSpelling) {
  const Accelerator all{
      .command = true, .control = true, .alt = true, .shift = true, .key = *Key::function(5)};
  EXPECT_EQ(all.format(kMac), "Cmd+Ctrl+Option+Shift+F5");
  // An accelerator built with the Command flag is still written in the PC style; only parse refuses it.
  EXPECT_EQ(all.format(kPc), "Cmd+Ctrl+Alt+Shift+F5");
}

TEST(AcceleratorBindable, Table) {
  struct Case {
    const char* text;
    bool pc_style;
    Bindability want;
  };
  const Case cases[] = {
      // Mac: Command or Control is needed except on a function key.
      {"A", kMac, Bindability::Unusable},
      {"Shift+Option+A", kMac, Bindability::Unusable},
      {"Option+Left", kMac, Bindability::Unusable},
      {"F5", kMac, Bindability::Bindable},
      {"Shift+F5", kMac, Bindability::Bindable},
      {"Cmd+T", kMac, Bindability::Bindable},
      {"Ctrl+T", kMac, Bindability::Bindable},
      {"Cmd+Shift+Q", kMac, Bindability::Bindable},
      // Mac: what the system takes.
      {"Cmd+Q", kMac, Bindability::Reserved},
      {"Cmd+A", kMac, Bindability::Reserved},
      {"Cmd+C", kMac, Bindability::Reserved},
      {"Cmd+H", kMac, Bindability::Reserved},
      {"Cmd+M", kMac, Bindability::Reserved},
      {"Cmd+V", kMac, Bindability::Reserved},
      {"Cmd+X", kMac, Bindability::Reserved},
      {"Cmd+Z", kMac, Bindability::Reserved},
      {"Cmd+Backquote", kMac, Bindability::Reserved},
      {"Cmd+Tab", kMac, Bindability::Reserved},
      {"Cmd+Space", kMac, Bindability::Reserved},
      {"Cmd+B", kMac, Bindability::Bindable},
      {"Cmd+Shift+Z", kMac, Bindability::Reserved},
      {"Cmd+Shift+Option+Z", kMac, Bindability::Bindable},
      {"Cmd+Ctrl+F", kMac, Bindability::Reserved},
      {"Cmd+Ctrl+Q", kMac, Bindability::Reserved},
      {"Cmd+Ctrl+Shift+Q", kMac, Bindability::Bindable},
      {"Cmd+Option+Escape", kMac, Bindability::Reserved},
      {"Cmd+Option+H", kMac, Bindability::Reserved},
      {"Cmd+Option+Shift+H", kMac, Bindability::Bindable},
      {"Ctrl+Space", kMac, Bindability::Reserved},
      {"Ctrl+Shift+Space", kMac, Bindability::Reserved},
      {"Ctrl+Option+Space", kMac, Bindability::Bindable},
      {"Cmd+Ctrl+Space", kMac, Bindability::Bindable},
      // PC: Control is needed except on a function key and the browser's own Alt keys.
      {"Alt+Left", kPc, Bindability::Bindable},
      {"Alt+Right", kPc, Bindability::Bindable},
      {"Alt+Home", kPc, Bindability::Bindable},
      {"Alt+Shift+Left", kPc, Bindability::Unusable},
      {"Alt+Up", kPc, Bindability::Unusable},
      {"Shift+A", kPc, Bindability::Unusable},
      {"F9", kPc, Bindability::Bindable},
      {"Shift+F9", kPc, Bindability::Bindable},
      {"Ctrl+T", kPc, Bindability::Bindable},
      {"Ctrl+Shift+K", kPc, Bindability::Bindable},
      // PC: Ctrl+Alt on a letter or digit types text on many layouts (AltGr).
      {"Ctrl+Alt+E", kPc, Bindability::Unusable},
      {"Ctrl+Alt+5", kPc, Bindability::Unusable},
      {"Ctrl+Alt+Up", kPc, Bindability::Bindable},
      // PC: what the system and text editing take.
      {"Alt+F4", kPc, Bindability::Reserved},
      {"Alt+Shift+F4", kPc, Bindability::Reserved},
      {"Ctrl+Alt+F4", kPc, Bindability::Bindable},
      {"Ctrl+Alt+Delete", kPc, Bindability::Reserved},
      {"Ctrl+Alt+Shift+Delete", kPc, Bindability::Reserved},
      {"Ctrl+Shift+Escape", kPc, Bindability::Reserved},
      {"Ctrl+Shift+Z", kPc, Bindability::Reserved},
      {"Ctrl+Escape", kPc, Bindability::Reserved},
      {"Ctrl+A", kPc, Bindability::Reserved},
      {"Ctrl+C", kPc, Bindability::Reserved},
      {"Ctrl+V", kPc, Bindability::Reserved},
      {"Ctrl+X", kPc, Bindability::Reserved},
      {"Ctrl+Y", kPc, Bindability::Reserved},
      {"Ctrl+Z", kPc, Bindability::Reserved},
      {"Ctrl+Shift+Y", kPc, Bindability::Bindable},
      {"Ctrl+Shift+Delete", kPc, Bindability::Bindable},
  };
  for (const auto& c : cases) {
    const auto a = Accelerator::parse(c.text, c.pc_style);
    ASSERT_TRUE(a) << c.text;
    EXPECT_EQ(a->bindable(c.pc_style), c.want) << c.text << (c.pc_style ? " (PC)" : " (Mac)");
  }
}

TEST(AcceleratorBindable, PcStyleIgnoresTheCommandFlag) {
  const Accelerator a{.command = true, .key = *Key::letter('T')};
  EXPECT_EQ(a.bindable(kPc), Bindability::Unusable);
  EXPECT_EQ(Accelerator({.command = true, .control = true, .key = *Key::letter('T')}).bindable(kPc),
            Bindability::Bindable);
  EXPECT_EQ(Accelerator({.command = true, .control = true, .key = *Key::letter('Y')}).bindable(kPc),
            Bindability::Reserved);
}

TEST(AcceleratorKey, CodesCharactersAndTexts) {
  struct Case {
    Key key;
    int virtual_key;
    std::optional<char> character;
    const char* text;
  };
  const Case cases[] = {
      {*Key::letter('Q'), 81, 'q', "Q"},
      {*Key::letter('a'), 65, 'a', "A"},
      {*Key::letter('Z'), 90, 'z', "Z"},
      {*Key::digit('0'), 48, '0', "0"},
      {*Key::digit('9'), 57, '9', "9"},
      {*Key::named(KeyKind::Comma), 188, ',', ","},
      {*Key::named(KeyKind::Period), 190, '.', "."},
      {*Key::named(KeyKind::Minus), 189, '-', "-"},
      {*Key::named(KeyKind::Equal), 187, '=', "="},
      {*Key::named(KeyKind::BracketLeft), 219, '[', "["},
      {*Key::named(KeyKind::BracketRight), 221, ']', "]"},
      {*Key::named(KeyKind::Semicolon), 186, ';', ";"},
      {*Key::named(KeyKind::Quote), 222, '\'', "'"},
      {*Key::named(KeyKind::Slash), 191, '/', "/"},
      {*Key::named(KeyKind::Backslash), 220, '\\', "\\"},
      {*Key::named(KeyKind::Backquote), 192, '`', "`"},
      {*Key::named(KeyKind::Tab), 9, std::nullopt, "Tab"},
      {*Key::named(KeyKind::Space), 32, std::nullopt, "Space"},
      {*Key::named(KeyKind::Enter), 13, std::nullopt, "Enter"},
      {*Key::named(KeyKind::Escape), 27, std::nullopt, "Escape"},
      {*Key::named(KeyKind::Backspace), 8, std::nullopt, "Backspace"},
      {*Key::named(KeyKind::Delete), 46, std::nullopt, "Delete"},
      {*Key::named(KeyKind::ArrowUp), 38, std::nullopt, "Up"},
      {*Key::named(KeyKind::ArrowDown), 40, std::nullopt, "Down"},
      {*Key::named(KeyKind::ArrowLeft), 37, std::nullopt, "Left"},
      {*Key::named(KeyKind::ArrowRight), 39, std::nullopt, "Right"},
      {*Key::named(KeyKind::Home), 36, std::nullopt, "Home"},
      {*Key::named(KeyKind::End), 35, std::nullopt, "End"},
      {*Key::named(KeyKind::PageUp), 33, std::nullopt, "PageUp"},
      {*Key::named(KeyKind::PageDown), 34, std::nullopt, "PageDown"},
      {*Key::function(1), 112, std::nullopt, "F1"},
      {*Key::function(12), 123, std::nullopt, "F12"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.key.virtual_key(), c.virtual_key) << c.text;
    EXPECT_EQ(c.key.character(), c.character) << c.text;
    EXPECT_EQ(c.key.text(), c.text);
  }
}

TEST(AcceleratorKey, FactoriesRefuseWhatNoKeyIs) {
  EXPECT_EQ(Key::letter('@'), std::nullopt);
  EXPECT_EQ(Key::letter('1'), std::nullopt);
  EXPECT_EQ(Key::digit('a'), std::nullopt);
  EXPECT_EQ(Key::function(0), std::nullopt);
  EXPECT_EQ(Key::function(13), std::nullopt);
  EXPECT_EQ(Key::named(KeyKind::Letter), std::nullopt);
  EXPECT_EQ(Key::named(KeyKind::Digit), std::nullopt);
  EXPECT_EQ(Key::named(KeyKind::Function), std::nullopt);
  EXPECT_EQ(Key::named(static_cast<KeyKind>(28)), std::nullopt);
}

TEST(AcceleratorBindability, Texts) {
  EXPECT_EQ(to_string(Bindability::Unparsable), "unparsable");
  EXPECT_EQ(to_string(Bindability::Unusable), "unusable");
  EXPECT_EQ(to_string(Bindability::Reserved), "reserved");
  EXPECT_EQ(to_string(Bindability::Bindable), "bindable");
}

}  // namespace
}  // namespace corvane_core::accelerator
