#pragma once
// Application settings: key/value texts kept by the store. The front end reads and writes only the keys of
// kKeys, and every write passes value_allowed, which accepts a value only when it is one its key allows; the
// check never repairs. Also the readers other modules use to interpret a few settings (feature switches, the
// home page, the start-up pages) and the start-up rewrite of settings written by older versions. Pure
// functions of keys and texts.
//
// Booleans are "true" and "false"; numbers are canonical decimal texts (no sign, no leading zero); lists are
// lines separated by line feeds, a line's final carriage return not being part of its entry.

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane_core/theme.hpp"

namespace corvane_core::preferences {

// The keys the front end may read and write, in no particular order.
extern const std::array<std::string_view, 69> kKeys;

inline constexpr std::size_t kMaxStartupPages = 10;

// Whether the value is one of those its key allows; false for a key outside kKeys.
bool value_allowed(std::string_view key, std::string_view value);

// A setting's value for a key, or none when it is not set.
using SettingsReader = std::function<std::optional<std::string>(std::string_view key)>;

// Whether AI is switched on: "ai.enabled" is absent or anything but exactly "false".
bool ai_enabled(const SettingsReader& settings);
// Whether a feature ("ai", "notes", "tasks", "work", "time") is switched on by the same rule on its
// "<feature>.enabled" key; a feature without a switch is always on.
bool feature_enabled(const SettingsReader& settings, std::string_view feature);

// The normalized web address (navigation::web_address) the text names, or none.
std::optional<std::string> home_page(std::string_view text);
// The web addresses of the lines of a list text, as home_page reads them, in order: lines that name none and
// addresses already taken are skipped, then the first kMaxStartupPages are kept.
std::vector<std::string> startup_pages(std::string_view text);

// What the accent setting of older versions stands for: whether the name is one of the retired accents, and
// its darker (first) and lighter (second) colour. A name that is not retired gives the orchid colours.
struct RetiredAccent {
  bool known = false;
  theme::ThemeColor first;
  theme::ThemeColor second;

  friend bool operator==(const RetiredAccent&, const RetiredAccent&) = default;
};
RetiredAccent retired_accent(std::string_view name);

// One rewrite of a stored setting.
struct SettingWrite {
  std::string key;
  std::string value;

  friend bool operator==(const SettingWrite&, const SettingWrite&) = default;
};

// The rewrites that bring settings written by older versions to today's forms, in the order they are to be
// applied (each key at most once):
// - "search.shortcuts": a non-empty text that ShortcutRegistry::from_setting reads and whose registry writes
//   a different text becomes that text;
// - "ui.accent" holding a retired accent: the accent's colours go into the theme (the first as the light
//   accent, the second as the dark one) through theme::with_accent, which sets "ui.theme" to "custom" and
//   "ui.theme-custom" to its text when it gives one; then "ui.accent" becomes "graphite" in any case.
// Settings already in today's form give no rewrite, so running the migrations again changes nothing.
std::vector<SettingWrite> migrations(const SettingsReader& settings);

}  // namespace corvane_core::preferences
