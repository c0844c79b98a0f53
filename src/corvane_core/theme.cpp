#include "corvane_core/theme.hpp"

#include <algorithm>
#include <cmath>

#include "corvane_json/record.hpp"
#include "corvane_json/writer.hpp"

namespace corvane_core::theme {

const std::array<ThemePreset, 13> kPresets = {{
    ThemePreset{"corvane",
                "Tiro",
                {{0xf1, 0xf1, 0xf3}, {0x1c, 0x1c, 0x1f}, {0x22, 0x22, 0x26}},
                {{0x1a, 0x1a, 0x1d}, {0xf4, 0xf4, 0xf6}, {0xed, 0xed, 0xf0}}},
    ThemePreset{"paper",
                "Paper",
                {{0xf6, 0xf4, 0xef}, {0x23, 0x21, 0x1d}, {0x3a, 0x62, 0xd9}},
                {{0x1c, 0x1b, 0x19}, {0xee, 0xeb, 0xe4}, {0x8f, 0xa8, 0xf2}}},
    ThemePreset{"midnight",
                "Midnight",
                {{0xee, 0xf1, 0xf7}, {0x14, 0x1a, 0x2c}, {0x34, 0x60, 0xde}},
                {{0x0f, 0x13, 0x22}, {0xe5, 0xe9, 0xf4}, {0x7e, 0xa3, 0xff}}},
    ThemePreset{"sand",
                "Sand",
                {{0xef, 0xe9, 0xde}, {0x2d, 0x27, 0x20}, {0xa9, 0x5b, 0x2a}},
                {{0x22, 0x1e, 0x1a}, {0xec, 0xe3, 0xd5}, {0xdf, 0x98, 0x62}}},
    ThemePreset{"nord",
                "Nord",
                {{0xec, 0xef, 0xf4}, {0x2e, 0x34, 0x40}, {0x5e, 0x81, 0xac}},
                {{0x2e, 0x34, 0x40}, {0xec, 0xef, 0xf4}, {0x88, 0xc0, 0xd0}}},
    ThemePreset{"catppuccin",
                "Catppuccin",
                {{0xef, 0xf1, 0xf5}, {0x4c, 0x4f, 0x69}, {0x88, 0x39, 0xef}},
                {{0x1e, 0x1e, 0x2e}, {0xcd, 0xd6, 0xf4}, {0xcb, 0xa6, 0xf7}}},
    ThemePreset{"dracula",
                "Dracula",
                {{0xff, 0xfb, 0xeb}, {0x1f, 0x1f, 0x1f}, {0x64, 0x4a, 0xc9}},
                {{0x28, 0x2a, 0x36}, {0xf8, 0xf8, 0xf2}, {0xbd, 0x93, 0xf9}}},
    ThemePreset{"gruvbox",
                "Gruvbox",
                {{0xfb, 0xf1, 0xc7}, {0x3c, 0x38, 0x36}, {0xaf, 0x3a, 0x03}},
                {{0x28, 0x28, 0x28}, {0xeb, 0xdb, 0xb2}, {0xfe, 0x80, 0x19}}},
    ThemePreset{"rose-pine",
                "Rosé Pine",
                {{0xfa, 0xf4, 0xed}, {0x57, 0x52, 0x79}, {0xd7, 0x82, 0x7e}},
                {{0x19, 0x17, 0x24}, {0xe0, 0xde, 0xf4}, {0xeb, 0xbc, 0xba}}},
    ThemePreset{"solarized",
                "Solarized",
                {{0xfd, 0xf6, 0xe3}, {0x58, 0x6e, 0x75}, {0x26, 0x8b, 0xd2}},
                {{0x00, 0x2b, 0x36}, {0x93, 0xa1, 0xa1}, {0x26, 0x8b, 0xd2}}},
    ThemePreset{"tokyo-night",
                "Tokyo Night",
                {{0xe1, 0xe2, 0xe7}, {0x34, 0x3b, 0x58}, {0x2e, 0x7d, 0xe9}},
                {{0x1a, 0x1b, 0x26}, {0xc0, 0xca, 0xf5}, {0x7a, 0xa2, 0xf7}}},
    ThemePreset{"everforest",
                "Everforest",
                {{0xfd, 0xf6, 0xe3}, {0x5c, 0x6a, 0x72}, {0x8d, 0xa1, 0x01}},
                {{0x2d, 0x35, 0x3b}, {0xd3, 0xc6, 0xaa}, {0xa7, 0xc0, 0x80}}},
    ThemePreset{"github",
                "GitHub",
                {{0xf6, 0xf8, 0xfa}, {0x1f, 0x23, 0x28}, {0x09, 0x69, 0xda}},
                {{0x0d, 0x11, 0x17}, {0xe6, 0xed, 0xf3}, {0x44, 0x93, 0xf8}}},
}};

namespace {

constexpr std::string_view kHexDigits = "0123456789abcdef";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::optional<ThemeSeeds> seeds_of(const SeedsJson& json) {
  const auto bg = parse_color(json.bg);
  const auto fg = parse_color(json.fg);
  const auto accent = parse_color(json.accent);
  if (!bg || !fg || !accent) return std::nullopt;
  return ThemeSeeds{*bg, *fg, *accent};
}

// Members in ascending order of their names, as the custom-theme text is always written.
void write_seeds(corvane_json::Writer& w, const ThemeSeeds& seeds) {
  w.begin_object();
  w.key("accent", true);
  w.string(to_text(seeds.accent));
  w.key("bg", false);
  w.string(to_text(seeds.bg));
  w.key("fg", false);
  w.string(to_text(seeds.fg));
  w.end_object();
}

// The sRGB transfer function of IEC 61966-2-1, both ways.
double linearise(std::uint8_t channel) {
  const double c = channel / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double encode(double x) {
  return x > 0.0031308 ? 1.055 * std::pow(x, 1.0 / 2.4) - 0.055 : 12.92 * x;
}

std::uint8_t to_byte(double x) {
  const double scaled = std::round(std::clamp(x, 0.0, 1.0) * 255.0);  // halves away from zero
  return static_cast<std::uint8_t>(std::min(scaled, 255.0));
}

}  // namespace

std::optional<ThemeColor> parse_color(std::string_view text) {
  if (text.size() != 7 || text[0] != '#') return std::nullopt;
  int values[6];
  for (std::size_t i = 0; i < 6; ++i) {
    values[i] = hex_value(text[i + 1]);
    if (values[i] < 0) return std::nullopt;
  }
  return ThemeColor{static_cast<std::uint8_t>(values[0] * 16 + values[1]),
                    static_cast<std::uint8_t>(values[2] * 16 + values[3]),
                    static_cast<std::uint8_t>(values[4] * 16 + values[5])};
}

std::string to_text(ThemeColor color) {
  std::string out = "#";
  for (const std::uint8_t channel : {color.r, color.g, color.b}) {
    out.push_back(kHexDigits[channel >> 4]);
    out.push_back(kHexDigits[channel & 0xF]);
  }
  return out;
}

std::optional<ThemePreset> preset(std::string_view id) {
  for (const ThemePreset& p : kPresets) {
    if (p.id == id) return p;
  }
  return std::nullopt;
}

bool theme_allowed(std::string_view id) {
  return id == kCustomId || preset(id).has_value();
}

bool contrast_allowed(std::string_view text) {
  // The decimal text of 0 to 100 exactly: no sign, no leading zero, no fraction.
  if (text.empty() || text.size() > 3) return false;
  if (text.size() > 1 && text[0] == '0') return false;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value <= kMaxContrast;
}

std::optional<CustomTheme> parse_custom(std::string_view text) {
  if (text.size() > kMaxCustomBytes) return std::nullopt;
  auto json = corvane_json::from_text<ThemeJson>(text);
  if (!json) return std::nullopt;
  if (json->from && !preset(*json->from)) return std::nullopt;
  const auto light = seeds_of(json->light);
  const auto dark = seeds_of(json->dark);
  if (!light || !dark) return std::nullopt;
  return CustomTheme{std::move(json->from), *light, *dark};
}

std::optional<std::string> with_accent(std::string_view id, std::optional<std::string_view> custom,
                                       ThemeColor light_accent, ThemeColor dark_accent) {
  CustomTheme base;
  if (id == kCustomId) {
    if (!custom) return std::nullopt;
    auto parsed = parse_custom(*custom);
    if (!parsed) return std::nullopt;
    base = std::move(*parsed);
  } else {
    const auto found = preset(id);
    if (!found) return std::nullopt;
    base = CustomTheme{std::string(found->id), found->light, found->dark};
  }
  base.light.accent = light_accent;
  base.dark.accent = dark_accent;

  std::string out;
  corvane_json::Writer w(out);
  w.begin_object();
  w.key("dark", true);
  write_seeds(w, base.dark);
  if (base.from) {
    w.key("from", false);
    w.string(*base.from);
  }
  w.key("light", false);
  write_seeds(w, base.light);
  w.end_object();
  return out;
}

std::optional<ResolvedTheme> resolve_theme(std::string_view id, std::optional<std::string_view> custom,
                                           std::uint8_t contrast, bool increase_contrast) {
  ResolvedTheme resolved;
  if (id == kCustomId) {
    if (!custom) return std::nullopt;
    auto parsed = parse_custom(*custom);
    if (!parsed) return std::nullopt;
    resolved.from = std::move(parsed->from);
    resolved.light = parsed->light;
    resolved.dark = parsed->dark;
  } else {
    const auto found = preset(id);
    if (!found) return std::nullopt;
    if (found->id == kDefaultPresetId && !increase_contrast && contrast == kDefaultContrast)
      return std::nullopt;
    resolved.light = found->light;
    resolved.dark = found->dark;
  }
  resolved.contrast = increase_contrast ? kMaxContrast : std::min(contrast, kMaxContrast);
  return resolved;
}

bool is_default(std::string_view id, std::optional<std::string_view> custom, std::uint8_t contrast,
                bool increase_contrast) {
  return !resolve_theme(id, custom, contrast, increase_contrast).has_value();
}

ThemeColor chrome(std::string_view id, std::optional<std::string_view> custom, std::uint8_t contrast,
                  bool increase_contrast, bool light) {
  const auto resolved = resolve_theme(id, custom, contrast, increase_contrast);
  if (!resolved) return light ? kDefaultLightChrome : kDefaultDarkChrome;
  const ThemeSeeds& seeds = light ? resolved->light : resolved->dark;
  const double t = (light ? 0.045 : 0.029) * (resolved->contrast / 100.0 + 0.5);
  return mix(seeds.fg, seeds.bg, t);
}

Oklab to_oklab(ThemeColor color) {
  const double r = linearise(color.r);
  const double g = linearise(color.g);
  const double b = linearise(color.b);
  const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
  const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
  const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
  return Oklab{0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
               1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
               0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

ThemeColor mix(ThemeColor a, ThemeColor b, double t) {
  const Oklab x = to_oklab(a);
  const Oklab y = to_oklab(b);
  const double lightness = t * x.l + (1 - t) * y.l;
  const double green_red = t * x.a + (1 - t) * y.a;
  const double blue_yellow = t * x.b + (1 - t) * y.b;

  const double l1 = lightness + 0.3963377774 * green_red + 0.2158037573 * blue_yellow;
  const double m1 = lightness - 0.1055613458 * green_red - 0.0638541728 * blue_yellow;
  const double s1 = lightness - 0.0894841775 * green_red - 1.2914855480 * blue_yellow;
  const double l = l1 * l1 * l1;
  const double m = m1 * m1 * m1;
  const double s = s1 * s1 * s1;
  return ThemeColor{to_byte(encode(4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s)),
                    to_byte(encode(-1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s)),
                    to_byte(encode(-0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s))};
}

}  // namespace corvane_core::theme
