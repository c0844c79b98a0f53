#pragma once
// Themes: the built-in presets, custom themes read from and written to their JSON text, the checks of the
// theme settings, colour mixing in OKLab, and the chrome colour (the window around the pages) derived from a
// theme's seeds. Pure functions; bad input gives none or false, and the callers keep the previous setting or,
// for the chrome, use the default chrome colour.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "corvane_core/theme.records.hpp"

namespace corvane_core::theme {

// An sRGB colour. Its text is "#" and six lower-case hexadecimal digits; upper case is not accepted.
struct ThemeColor {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;

  friend bool operator==(const ThemeColor&, const ThemeColor&) = default;
};

// The colour of a text of exactly seven bytes, "#rrggbb" in lower case; none otherwise.
std::optional<ThemeColor> parse_color(std::string_view text);
std::string to_text(ThemeColor color);

// The seed colours of one appearance.
struct ThemeSeeds {
  ThemeColor bg;
  ThemeColor fg;
  ThemeColor accent;

  friend bool operator==(const ThemeSeeds&, const ThemeSeeds&) = default;
};

struct ThemePreset {
  std::string_view id;
  std::string_view name;
  ThemeSeeds light;
  ThemeSeeds dark;
};

// The theme-setting value that selects a custom theme instead of a preset.
inline constexpr std::string_view kCustomId = "custom";
// The preset of the default look.
inline constexpr std::string_view kDefaultPresetId = "corvane";
inline constexpr std::size_t kMaxCustomBytes = 320;
inline constexpr std::uint8_t kMaxContrast = 100;
// The contrast of the default look.
inline constexpr std::uint8_t kDefaultContrast = 50;
inline constexpr ThemeColor kDefaultLightChrome{0xe6, 0xe6, 0xe9};
inline constexpr ThemeColor kDefaultDarkChrome{0x1f, 0x1f, 0x22};

// The built-in presets in lookup order.
extern const std::array<ThemePreset, 13> kPresets;

// A custom theme as read from its text.
struct CustomTheme {
  std::optional<std::string> from;  // the preset it started from
  ThemeSeeds light;
  ThemeSeeds dark;

  friend bool operator==(const CustomTheme&, const CustomTheme&) = default;
};

struct ResolvedTheme {
  std::optional<std::string> from;
  ThemeSeeds light;
  ThemeSeeds dark;
  std::uint8_t contrast = 0;  // 0 to 100

  friend bool operator==(const ResolvedTheme&, const ResolvedTheme&) = default;
};

// The preset with this id, compared byte for byte.
std::optional<ThemePreset> preset(std::string_view id);
// Whether the id is "custom" or a preset id.
bool theme_allowed(std::string_view id);
// Whether the text is the decimal text of an integer from 0 to 100, written exactly so ("05" is not).
bool contrast_allowed(std::string_view text);
// Reads a custom theme text of at most 320 bytes; none for any fault.
std::optional<CustomTheme> parse_custom(std::string_view text);
// The custom theme text a theme becomes once the person picks the accents of both appearances; none for an
// unknown id, or for "custom" without a readable custom text.
std::optional<std::string> with_accent(std::string_view id, std::optional<std::string_view> custom,
                                       ThemeColor light_accent, ThemeColor dark_accent);
// The theme a choice stands for; none for the default look, which unknown ids and unreadable custom texts
// fall back to. An increased contrast counts as 100; a contrast above 100 as 100.
std::optional<ResolvedTheme> resolve_theme(std::string_view id, std::optional<std::string_view> custom,
                                           std::uint8_t contrast, bool increase_contrast);
bool is_default(std::string_view id, std::optional<std::string_view> custom, std::uint8_t contrast,
                bool increase_contrast);
// The colour of the window around the pages: the background moved towards the foreground by a weight that
// grows with the contrast.
ThemeColor chrome(std::string_view id, std::optional<std::string_view> custom, std::uint8_t contrast,
                  bool increase_contrast, bool light);

// A colour in OKLab.
struct Oklab {
  double l = 0;
  double a = 0;
  double b = 0;
};
Oklab to_oklab(ThemeColor color);
// Blends in OKLab: t × a + (1 − t) × b per component, then back to sRGB, clamped and rounded.
ThemeColor mix(ThemeColor a, ThemeColor b, double t);

}  // namespace corvane_core::theme
