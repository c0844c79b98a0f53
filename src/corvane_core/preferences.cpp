#include "corvane_core/preferences.hpp"

#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>

#include "corvane_core/navigation.hpp"
#include "corvane_core/proxy.hpp"
#include "corvane_core/search.hpp"
#include "corvane_core/search/shortcuts.hpp"
#include "corvane_core/time.hpp"

namespace corvane_core::preferences {
namespace {

using theme::ThemeColor;

constexpr std::array<std::string_view, 25> kBooleanKeys = {
    "ai.enabled",          "work.enabled",       "notes.enabled",       "tasks.enabled",
    "time.enabled",        "time.track",         "focus.breaks",        "ui.contrast",
    "ui.reduce-motion",    "ui.newtab-dim",      "ui.newtab-name",      "ui.newtab-clock",
    "ui.newtab-tasks",     "ui.newtab-focus",    "ui.newtab-greeting",  "ui.newtab-wordmark",
    "ui.newtab-trackers",  "search.history",     "search.suggestions",  "work.screenshots",
    "performance.sleep",   "tabs.automatic-pip", "tabs.switch-to-open", "updates.auto-check",
    "privacy.smartscreen",
};

struct Choices {
  std::string_view key;
  std::span<const std::string_view> values;
};

constexpr std::string_view kAppearance[] = {"dark", "light", "system"};
constexpr std::string_view kFont[] = {"mono", "serif", "system", "rounded"};
constexpr std::string_view kAccent[] = {"sky",   "sage",   "rose",     "teal",
                                        "amber", "orchid", "graphite", "lavender"};
constexpr std::string_view kDensity[] = {"compact", "comfortable"};
constexpr std::string_view kMaterial[] = {"auto",     "mica",     "none",        "acrylic",
                                          "vibrancy", "mica_alt", "liquid_glass"};
constexpr std::string_view kTextSize[] = {"default", "small", "large"};
constexpr std::string_view kFontSize[] = {"13", "14", "15"};
constexpr std::string_view kCodeFont[] = {"system",        "menlo",         "jetbrains-mono",  "fira-code",
                                          "ibm-plex-mono", "cascadia-code", "source-code-pro", "consolas"};
constexpr std::string_view kLanguage[] = {
    "system", "en", "ar", "bg",  "bn", "ca", "cs", "da",    "de",    "el", "es",    "es-419",
    "et",     "fa", "fi", "fil", "fr", "he", "hi", "hr",    "hu",    "id", "it",    "ja",
    "ko",     "lt", "lv", "ms",  "nb", "nl", "pl", "pt-BR", "pt-PT", "ro", "ru",    "sk",
    "sl",     "sr", "sv", "sw",  "ta", "te", "th", "tr",    "uk",    "vi", "zh-CN", "zh-TW",
};
constexpr std::string_view kTabLayout[] = {"horizontal", "vertical"};
constexpr std::string_view kNewtabBackground[] = {"image", "sky"};
constexpr std::string_view kClockFormat[] = {"12h", "24h", "system"};
constexpr std::string_view kSidebarMode[] = {"hidden", "default", "compact"};
constexpr std::string_view kOnboarding[] = {"done", "pending"};
constexpr std::string_view kFocusGoal[] = {"30", "60", "120", "180", "240", "360"};
constexpr std::string_view kTimeRetention[] = {"30", "90", "365"};
constexpr std::string_view kTabsArchive[] = {"1d", "7d", "12h", "never"};
constexpr std::string_view kTabsStartup[] = {"pages", "new-tab", "continue"};
constexpr std::string_view kNewPosition[] = {"after-current", "end"};
constexpr std::string_view kExternalPosition[] = {"end", "new-tab", "after-current"};
constexpr std::string_view kAfterClose[] = {"previous", "recent", "next"};
constexpr std::string_view kCloseButton[] = {"always", "hover"};
constexpr std::string_view kProxyMode[] = {"http", "system", "socks5"};
constexpr std::string_view kSleepAfter[] = {"5", "15", "30", "60"};
constexpr std::string_view kMemory[] = {"save-memory", "keep-ready", "balanced"};

constexpr std::array<Choices, 25> kChoices = {{
    {"appearance", kAppearance},
    {"ui.font", kFont},
    {"ui.accent", kAccent},
    {"ui.density", kDensity},
    {"ui.material", kMaterial},
    {"ui.text-size", kTextSize},
    {"ui.font-size", kFontSize},
    {"ui.code-font", kCodeFont},
    {"ui.language", kLanguage},
    {"ui.tab-layout", kTabLayout},
    {"ui.newtab-background", kNewtabBackground},
    {"ui.newtab-clock-format", kClockFormat},
    {"sidebar.mode", kSidebarMode},
    {"onboarding", kOnboarding},
    {"focus.goal", kFocusGoal},
    {"time.retention", kTimeRetention},
    {"tabs.archive", kTabsArchive},
    {"tabs.startup", kTabsStartup},
    {"tabs.new-position", kNewPosition},
    {"tabs.external-position", kExternalPosition},
    {"tabs.after-close", kAfterClose},
    {"tabs.close-button", kCloseButton},
    {"network.proxy", kProxyMode},
    {"performance.after", kSleepAfter},
    {"performance.memory", kMemory},
}};

// A number setting: either one of a few values or any value of an inclusive range.
struct Number {
  std::string_view key;
  std::uint32_t min;
  std::uint32_t max;
  std::span<const std::uint32_t> only;  // when not empty, the values allowed
};

constexpr std::uint32_t kZoomLevels[] = {50, 67, 75, 80, 90, 100, 110, 125, 150, 175, 200};

constexpr std::array<Number, 4> kNumbers = {{
    {"zoom.default", 50, 200, kZoomLevels},
    {"sidebar.width", 180, 460, {}},
    {"focus.minutes", 5, 180, {}},
    {"ui.window-tint", 0, 100, {}},
}};

// The keys whose values other modules check, and the list keys; each has its own branch in value_allowed.
constexpr std::array<std::string_view, 15> kCheckedKeys = {
    "ui.theme",
    "ui.theme-custom",
    "ui.theme-contrast",
    "search.engine",
    "search.custom-url",
    "search.shortcuts",
    "network.proxy-address",
    "tabs.home",
    "ui.newtab-image",
    "notice.seen-version",
    "notice.security-dismissed",
    "tabs.startup-pages",
    "work.favourite-models",
    "focus.blocked",
    "performance.exceptions",
};

constexpr std::size_t kMaxVersionBytes = 64;
constexpr std::size_t kDigestHexBytes = 64;
constexpr std::size_t kMaxFavouriteModels = 64;
constexpr std::size_t kMaxModelBytes = 160;
constexpr std::size_t kMaxSiteLines = 256;

bool contains(std::span<const std::string_view> values, std::string_view value) {
  return std::ranges::find(values, value) != values.end();
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The value of a canonical decimal text of at most nine digits (enough for every range here); none for
// anything else, "0100" and "+1" among them.
std::optional<std::uint32_t> canonical_number(std::string_view text) {
  if (text.empty() || text.size() > 9 || !std::ranges::all_of(text, is_digit)) return std::nullopt;
  if (text.size() > 1 && text.front() == '0') return std::nullopt;
  std::uint32_t value = 0;
  for (char c : text) value = value * 10 + static_cast<std::uint32_t>(c - '0');
  return value;
}

bool number_allowed(const Number& number, std::string_view text) {
  auto value = canonical_number(text);
  if (!value) return false;
  if (!number.only.empty()) return std::ranges::find(number.only, *value) != number.only.end();
  return *value >= number.min && *value <= number.max;
}

// A version text: 1 to 64 bytes of digits, ASCII letters, "+", "-" and ".".
bool version_allowed(std::string_view text) {
  return !text.empty() && text.size() <= kMaxVersionBytes && std::ranges::all_of(text, [](char c) {
    return is_digit(c) || is_ascii_letter(c) || c == '+' || c == '-' || c == '.';
  });
}

// A lower-case SHA-256 hex digest.
bool digest_allowed(std::string_view text) {
  return text.size() == kDigestHexBytes &&
         std::ranges::all_of(text, [](char c) { return is_digit(c) || (c >= 'a' && c <= 'f'); });
}

// The entries of a list text: its lines, each without a final carriage return; no entry for the empty text.
std::vector<std::string_view> list_entries(std::string_view text) {
  std::vector<std::string_view> entries;
  if (text.empty()) return entries;
  while (true) {
    auto end = text.find('\n');
    auto line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    entries.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return entries;
}

// A list text of at most `max_lines` entries, not ending with a line feed, whose entries each give a key
// (`entry_key`, none refusing the list) and no two the same key.
template <typename EntryKey>
bool list_allowed(std::string_view text, std::size_t max_lines, EntryKey entry_key) {
  if (text.ends_with('\n')) return false;
  auto entries = list_entries(text);
  if (entries.size() > max_lines) return false;
  std::vector<std::string> keys;
  keys.reserve(entries.size());
  for (auto entry : entries) {
    std::optional<std::string> key = entry_key(entry);
    if (!key || std::ranges::find(keys, *key) != keys.end()) return false;
    keys.push_back(std::move(*key));
  }
  return true;
}

std::optional<std::string> model_entry(std::string_view entry) {
  if (entry.empty() || entry.size() > kMaxModelBytes) return std::nullopt;
  if (!std::ranges::all_of(entry, [](char c) { return c >= 33 && c <= 126; })) return std::nullopt;
  return std::string(entry);
}

// A site already in the form time::normalize_site gives.
std::optional<std::string> site_entry(std::string_view entry) {
  auto site = time::normalize_site(entry);
  if (!site || *site != entry) return std::nullopt;
  return site;
}

bool checked_value_allowed(std::string_view key, std::string_view value) {
  if (key == "ui.theme") return theme::theme_allowed(value);
  if (key == "ui.theme-custom") return value.empty() || theme::parse_custom(value).has_value();
  if (key == "ui.theme-contrast") return theme::contrast_allowed(value);
  if (key == "search.engine") return search::from_id(value).has_value();
  if (key == "search.custom-url") return value.empty() || search::valid_template(value);
  if (key == "search.shortcuts") return search::shortcuts::ShortcutRegistry::from_setting(value).has_value();
  if (key == "network.proxy-address") return value.empty() || proxy::parse_address(value).has_value();
  if (key == "tabs.home") return value.empty() || home_page(value).has_value();
  if (key == "ui.newtab-image") return value.empty() || digest_allowed(value);
  if (key == "notice.seen-version" || key == "notice.security-dismissed") return version_allowed(value);
  if (key == "tabs.startup-pages") return list_allowed(value, kMaxStartupPages, home_page);
  if (key == "work.favourite-models") return list_allowed(value, kMaxFavouriteModels, model_entry);
  if (key == "focus.blocked" || key == "performance.exceptions") {
    return list_allowed(value, kMaxSiteLines, site_entry);
  }
  return false;
}

struct Feature {
  std::string_view name;
  std::string_view key;
};

constexpr std::array<Feature, 5> kFeatures = {{
    {"ai", "ai.enabled"},
    {"notes", "notes.enabled"},
    {"tasks", "tasks.enabled"},
    {"work", "work.enabled"},
    {"time", "time.enabled"},
}};

// A switch is off only when it says so exactly: an unreadable value must not turn a feature off.
bool switch_on(const SettingsReader& settings, std::string_view key) {
  return settings(key) != "false";
}

struct Accent {
  std::string_view name;
  ThemeColor first;
  ThemeColor second;
};

constexpr std::array<Accent, 7> kRetiredAccents = {{
    {"sky", {0x3b, 0x82, 0xe6}, {0x7f, 0xb3, 0xf5}},
    {"sage", {0x2f, 0x8a, 0x5e}, {0x86, 0xc9, 0xa4}},
    {"rose", {0xd2, 0x54, 0x5e}, {0xee, 0x8f, 0x95}},
    {"teal", {0x18, 0x8a, 0x84}, {0x6f, 0xc6, 0xc1}},
    {"amber", {0xa5, 0x68, 0x0f}, {0xe9, 0xb8, 0x72}},
    {"orchid", {0xb1, 0x4f, 0xa9}, {0xdc, 0x9a, 0xd8}},
    {"lavender", {0x6e, 0x5b, 0xd6}, {0xb3, 0xa4, 0xf2}},
}};
constexpr std::string_view kFallbackAccent = "orchid";
// What a retired accent becomes once its colours have moved into the theme.
constexpr std::string_view kCurrentAccent = "graphite";

}  // namespace

// The four groups are listed apart above so that each keeps its own check; this is their union.
const std::array<std::string_view, 69> kKeys = [] {
  std::array<std::string_view, 69> keys{};
  auto out = keys.begin();
  out = std::ranges::copy(kBooleanKeys, out).out;
  for (const auto& choices : kChoices) *out++ = choices.key;
  for (const auto& number : kNumbers) *out++ = number.key;
  std::ranges::copy(kCheckedKeys, out);
  return keys;
}();

bool value_allowed(std::string_view key, std::string_view value) {
  if (contains(kBooleanKeys, key)) return value == "true" || value == "false";
  for (const auto& choices : kChoices) {
    if (choices.key == key) return contains(choices.values, value);
  }
  for (const auto& number : kNumbers) {
    if (number.key == key) return number_allowed(number, value);
  }
  return checked_value_allowed(key, value);
}

bool ai_enabled(const SettingsReader& settings) {
  return switch_on(settings, "ai.enabled");
}

bool feature_enabled(const SettingsReader& settings, std::string_view feature) {
  if (feature == "ai") return ai_enabled(settings);
  for (const auto& known : kFeatures) {
    if (known.name == feature) return switch_on(settings, known.key);
  }
  return true;
}

std::optional<std::string> home_page(std::string_view text) {
  auto url = navigation::web_address(text);
  if (!url) return std::nullopt;
  return std::string(url->href());
}

std::vector<std::string> startup_pages(std::string_view text) {
  std::vector<std::string> pages;
  for (auto entry : list_entries(text)) {
    if (pages.size() == kMaxStartupPages) break;
    auto page = home_page(entry);
    if (page && std::ranges::find(pages, *page) == pages.end()) pages.push_back(std::move(*page));
  }
  return pages;
}

RetiredAccent retired_accent(std::string_view name) {
  const Accent* fallback = nullptr;
  for (const auto& accent : kRetiredAccents) {
    if (accent.name == name) return {true, accent.first, accent.second};
    if (accent.name == kFallbackAccent) fallback = &accent;
  }
  return {false, fallback->first, fallback->second};
}

std::vector<SettingWrite> migrations(const SettingsReader& settings) {
  std::vector<SettingWrite> writes;

  // Older versions stored shortcut lists that today's reader accepts but writes differently (retired
  // built-ins, spacing); storing the canonical text keeps later comparisons byte-exact.
  if (auto stored = settings(search::shortcuts::kSettingKey); stored && !stored->empty()) {
    if (auto registry = search::shortcuts::ShortcutRegistry::from_setting(*stored)) {
      if (auto canonical = registry->to_setting(); canonical && *canonical != *stored) {
        writes.push_back({std::string(search::shortcuts::kSettingKey), std::move(*canonical)});
      }
    }
  }

  // The retired accents were colours of their own; they live on as the accents of a custom theme.
  if (auto accent_name = settings("ui.accent")) {
    if (auto accent = retired_accent(*accent_name); accent.known) {
      auto theme_id = settings("ui.theme").value_or(std::string(theme::kDefaultPresetId));
      auto custom = settings("ui.theme-custom");
      auto custom_text = custom ? std::optional<std::string_view>(*custom) : std::nullopt;
      if (auto text = theme::with_accent(theme_id, custom_text, accent.first, accent.second)) {
        writes.push_back({"ui.theme", std::string(theme::kCustomId)});
        writes.push_back({"ui.theme-custom", std::move(*text)});
      }
      writes.push_back({"ui.accent", std::string(kCurrentAccent)});
    }
  }
  return writes;
}

}  // namespace corvane_core::preferences
