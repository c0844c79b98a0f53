#include "corvane_core/preferences.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_core/search/shortcuts.hpp"
#include "corvane_core/theme.hpp"

namespace corvane_core::preferences {
namespace {

using theme::ThemeColor;

// The allowed and refused values of one key. Every key's refusals include values just outside what it
// allows and values of another kind (a boolean for a choice, a word for a number, ...).
struct KeyCase {
  std::string_view key;
  std::vector<std::string> allowed;
  std::vector<std::string> refused;
};

std::string lines(const std::vector<std::string>& entries) {
  std::string text;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) text += '\n';
    text += entries[i];
  }
  return text;
}

std::vector<std::string> numbered(std::string_view prefix, std::string_view suffix, int count) {
  std::vector<std::string> entries;
  for (int i = 0; i < count; ++i)
    entries.push_back(std::string(prefix) + std::to_string(i) + std::string(suffix));
  return entries;
}

const std::vector<std::string> kBooleanAllowed = {"true", "false"};
const std::vector<std::string> kBooleanRefused = {"TRUE", "False", "1", "0", "yes", "", " true", "true\n"};

std::vector<KeyCase> key_cases() {
  std::vector<KeyCase> cases;
  for (std::string_view key :
       {"ai.enabled",         "work.enabled",       "notes.enabled",       "tasks.enabled",
        "time.enabled",       "time.track",         "focus.breaks",        "ui.contrast",
        "ui.reduce-motion",   "ui.newtab-dim",      "ui.newtab-name",      "ui.newtab-clock",
        "ui.newtab-tasks",    "ui.newtab-focus",    "ui.newtab-greeting",  "ui.newtab-wordmark",
        "ui.newtab-trackers", "search.history",     "search.suggestions",  "work.screenshots",
        "performance.sleep",  "tabs.automatic-pip", "tabs.switch-to-open", "updates.auto-check",
        "privacy.smartscreen"}) {
    cases.push_back({key, kBooleanAllowed, kBooleanRefused});
  }

  const std::string digest(64, 'a');
  const std::string sha = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
  const std::string theme_seeds = R"({"bg":"#000000","fg":"#ffffff","accent":"#123456"})";
  const std::string custom_theme = R"({"light":)" + theme_seeds + R"(,"dark":)" + theme_seeds + "}";
  const std::string model_160(160, 'm');
  const std::string built_in_shortcuts = *search::shortcuts::ShortcutRegistry::built_in().to_setting();

  const std::vector<KeyCase> others = {
      {"appearance", {"dark", "light", "system"}, {"Dark", "auto", "", "true"}},
      {"ui.font", {"mono", "serif", "system", "rounded"}, {"Mono", "sans", " mono", "true"}},
      {"ui.accent",
       {"sky", "sage", "rose", "teal", "amber", "orchid", "graphite", "lavender"},
       {"Sky", "blue", "", "#3b82e6"}},
      {"ui.density", {"compact", "comfortable"}, {"cozy", "Compact", ""}},
      {"ui.material",
       {"auto", "mica", "none", "acrylic", "vibrancy", "mica_alt", "liquid_glass"},
       {"mica-alt", "liquid-glass", "Mica", ""}},
      {"ui.text-size", {"default", "small", "large"}, {"medium", "Large", "14"}},
      {"ui.font-size", {"13", "14", "15"}, {"12", "16", "014", "14px", "true"}},
      {"ui.code-font",
       {"system", "menlo", "jetbrains-mono", "fira-code", "ibm-plex-mono", "cascadia-code", "source-code-pro",
        "consolas"},
       {"JetBrains Mono", "fira code", "monaco", ""}},
      {"ui.language",
       {"system", "en", "ar", "bg",  "bn", "ca", "cs", "da",    "de",    "el", "es",    "es-419",
        "et",     "fa", "fi", "fil", "fr", "he", "hi", "hr",    "hu",    "id", "it",    "ja",
        "ko",     "lt", "lv", "ms",  "nb", "nl", "pl", "pt-BR", "pt-PT", "ro", "ru",    "sk",
        "sl",     "sr", "sv", "sw",  "ta", "te", "th", "tr",    "uk",    "vi", "zh-CN", "zh-TW"},
       {"EN", "en-US", "pt", "pt-br", "zh", "zh_CN", "no", ""}},
      {"ui.tab-layout", {"horizontal", "vertical"}, {"Vertical", "side", ""}},
      {"ui.newtab-background", {"image", "sky"}, {"none", "Image", ""}},
      {"ui.newtab-clock-format", {"12h", "24h", "system"}, {"12H", "24", ""}},
      {"sidebar.mode", {"hidden", "default", "compact"}, {"shown", "Hidden", ""}},
      {"onboarding", {"done", "pending"}, {"Done", "true", ""}},
      {"focus.goal", {"30", "60", "120", "180", "240", "360"}, {"0", "90", "060", "361", "hour"}},
      {"time.retention", {"30", "90", "365"}, {"7", "366", "030", "forever"}},
      {"tabs.archive", {"1d", "7d", "12h", "never"}, {"1D", "24h", "30d", ""}},
      {"tabs.startup", {"pages", "new-tab", "continue"}, {"newtab", "Continue", ""}},
      {"tabs.new-position", {"after-current", "end"}, {"start", "new-tab", ""}},
      {"tabs.external-position", {"end", "new-tab", "after-current"}, {"start", "End", ""}},
      {"tabs.after-close", {"previous", "recent", "next"}, {"last", "Next", ""}},
      {"tabs.close-button", {"always", "hover"}, {"never", "Always", ""}},
      {"network.proxy", {"http", "system", "socks5"}, {"https", "socks4", "HTTP", "none", ""}},
      {"performance.after", {"5", "15", "30", "60"}, {"1", "10", "05", "120", "five"}},
      {"performance.memory", {"save-memory", "keep-ready", "balanced"}, {"save", "Balanced", ""}},

      {"zoom.default",
       {"50", "67", "75", "80", "90", "100", "110", "125", "150", "175", "200"},
       {"0100", "+100", "105", "49", "201", "100.0", "100%", "", "-50", "true"}},
      {"sidebar.width",
       {"180", "181", "300", "459", "460"},
       {"179", "461", "0180", "+200", "200px", " 200", "", "4294967296"}},
      {"focus.minutes", {"5", "6", "25", "179", "180"}, {"4", "181", "05", "0", "-5", "25.0", "", "five"}},
      {"ui.window-tint", {"0", "1", "50", "100"}, {"101", "00", "-1", "007", "", "none"}},

      {"ui.theme", {"corvane", "nord", "custom"}, {"Nord", "nosuch", "", "corvane "}},
      {"ui.theme-custom", {"", custom_theme}, {"{}", "not json", custom_theme + "x", "true"}},
      {"ui.theme-contrast", {"0", "50", "100"}, {"101", "05", "-1", "", "high"}},
      {"search.engine",
       {"google", "duckduckgo", "bing", "brave", "custom"},
       {"Google", "yahoo", "", "DuckDuckGo"}},
      {"search.custom-url",
       {"", "https://search.example/?q={searchTerms}"},
       {"http://search.example/?q={searchTerms}", "https://search.example/?q=", "true"}},
      {"search.shortcuts",
       {"", "[]", "[ ]", built_in_shortcuts},
       {"{}", "[", R"([{"id":"custom:a","extra":1}])", "true"}},
      {"network.proxy-address",
       {"", "proxy.example:8080", "127.0.0.1:3128", "[::1]:1080"},
       {"proxy.example", "proxy.example:0", "proxy.example:65536", "proxy.example:080",
        "http://proxy.example:8080"}},
      {"tabs.home",
       {"", "https://example.com/", "example.com", "HTTP://Example.COM/a"},
       {"file:///etc/passwd", "javascript:alert(1)", "about:blank", "not an address at all"}},
      {"ui.newtab-image",
       {"", digest, sha},
       {std::string(63, 'a'), std::string(65, 'a'),
        "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855", std::string(63, 'a') + "g",
        std::string(63, 'a') + "\n"}},
      {"notice.seen-version",
       {"2.0.0", "1", "1.2.3-beta.1+build.5", std::string(64, '9')},
       {"", "2.0 .0", std::string(65, '9'), "2.0.0\n", "v2_0", "2.0.0/x", "ü"}},
      {"notice.security-dismissed",
       {"2.0.0", "A-z.0+1", std::string(64, 'a')},
       {"", " 2.0.0", std::string(65, 'a')}},

      {"tabs.startup-pages",
       {"", "https://example.com/", "example.com\nexample.org", "example.com\r\nexample.org\r",
        lines(numbered("https://site", ".example/", 10))},
       {lines(numbered("https://site", ".example/", 11)), "example.com\n",
        "example.com\nhttps://example.com/", "example.com\n\nexample.org", "example.com\nfile:///etc/passwd",
        "\n", "\r"}},
      {"work.favourite-models",
       {"", "gpt-4o", "provider/model:latest\r\nother", model_160, lines(numbered("model-", "", 64))},
       {lines(numbered("model-", "", 65)), "a\na", "a\r\na", "a\n", std::string(161, 'm'), "two words",
        "a\n\nb", "caf\xc3\xa9", "tab\there"}},
      {"focus.blocked",
       {"", "example.com", "example.com\nnews.example.org", "xn--bcher-kva.example",
        lines(numbered("site", ".example", 256))},
       {lines(numbered("site", ".example", 257)), "www.example.com", "Example.com", "https://example.com/",
        "example.com\nexample.com", "example.com\n", "localhost", "Bücher.example"}},
      {"performance.exceptions",
       {"", "example.com\r\nexample.org", lines(numbered("site", ".example", 256))},
       {lines(numbered("site", ".example", 257)), "example.com.", "a\n\nexample.com",
        "example.com\nexample.com"}},
  };
  cases.insert(cases.end(), others.begin(), others.end());
  return cases;
}

TEST(PreferencesValueAllowed, EveryKeyAllowsItsValuesAndNoOthers) {
  for (const auto& c : key_cases()) {
    for (const auto& value : c.allowed) EXPECT_TRUE(value_allowed(c.key, value)) << c.key << " = " << value;
    for (const auto& value : c.refused) EXPECT_FALSE(value_allowed(c.key, value)) << c.key << " = " << value;
  }
}

TEST(PreferencesValueAllowed, TheKeyListIsExactlyTheCheckedKeys) {
  const auto cases = key_cases();
  std::set<std::string_view> tested;
  for (const auto& c : cases) EXPECT_TRUE(tested.insert(c.key).second) << "tested twice: " << c.key;
  const std::set<std::string_view> listed(kKeys.begin(), kKeys.end());
  EXPECT_EQ(listed.size(), kKeys.size()) << "a key is listed twice";
  EXPECT_EQ(listed, tested);
  EXPECT_EQ(kKeys.size(), 69u);
}

TEST(PreferencesValueAllowed, UnknownKeysAreRefused) {
  for (std::string_view key :
       {"", "AI.enabled", "ai.enabled ", "ai", "ui.accent.x", "browser.home", "tabs.homes"}) {
    EXPECT_FALSE(value_allowed(key, "true")) << key;
    EXPECT_FALSE(value_allowed(key, "")) << key;
  }
}

SettingsReader reader_of(std::map<std::string, std::string> settings) {
  return [settings = std::move(settings)](std::string_view key) -> std::optional<std::string> {
    auto it = settings.find(std::string(key));
    if (it == settings.end()) return std::nullopt;
    return it->second;
  };
}

TEST(PreferencesFeatures, OnlyExactlyFalseSwitchesAFeatureOff) {
  struct Case {
    std::optional<std::string> value;
    bool on;
  };
  const Case cases[] = {
      {std::nullopt, true}, {"true", true}, {"no", true},     {"False", true},
      {"", true},           {"0", true},    {"false", false}, {"false ", true},
  };
  for (const auto& c : cases) {
    std::map<std::string, std::string> ai;
    if (c.value) ai["ai.enabled"] = *c.value;
    EXPECT_EQ(ai_enabled(reader_of(ai)), c.on) << c.value.value_or("<absent>");
    EXPECT_EQ(feature_enabled(reader_of(ai), "ai"), c.on) << c.value.value_or("<absent>");
  }

  struct FeatureCase {
    std::string_view feature;
    std::string_view key;
  };
  const FeatureCase features[] = {{"notes", "notes.enabled"},
                                  {"tasks", "tasks.enabled"},
                                  {"work", "work.enabled"},
                                  {"time", "time.enabled"}};
  for (const auto& f : features) {
    const auto off = reader_of({{std::string(f.key), "false"}});
    EXPECT_FALSE(feature_enabled(off, f.feature)) << f.feature;
    EXPECT_TRUE(feature_enabled(reader_of({{std::string(f.key), "no"}}), f.feature)) << f.feature;
    EXPECT_TRUE(feature_enabled(reader_of({}), f.feature)) << f.feature;
    // One switch does not touch another.
    EXPECT_TRUE(feature_enabled(off, "ai")) << f.feature;
    EXPECT_TRUE(ai_enabled(off)) << f.feature;
  }
  const auto all_off = reader_of({{"ai.enabled", "false"},
                                  {"notes.enabled", "false"},
                                  {"prayer.enabled", "false"},
                                  {"Notes.enabled", "false"}});
  EXPECT_FALSE(feature_enabled(all_off, "notes"));
  for (std::string_view feature : {"prayer", "Notes", "", "ai.enabled"}) {
    EXPECT_TRUE(feature_enabled(all_off, feature)) << feature;
  }
}

TEST(PreferencesHomePage, GivesTheNormalizedWebAddress) {
  struct Case {
    std::string_view text;
    std::optional<std::string> page;
  };
  const Case cases[] = {
      {"example.com", "https://example.com/"},
      {"  HTTP://Example.COM/a  ", "http://example.com/a"},
      {"https://example.com/path?q=1#top", "https://example.com/path?q=1#top"},
      {"", std::nullopt},
      {"about:blank", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"javascript:alert(1)", std::nullopt},
      {"what is the weather", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(home_page(c.text), c.page) << c.text;
}

TEST(PreferencesStartupPages, SkipsWhatNamesNoPageAndRepeatsThenKeepsTen) {
  using Pages = std::vector<std::string>;
  struct Case {
    std::string name;
    std::string text;
    Pages pages;
  };
  auto eleven = numbered("https://site", ".example/", 11);
  Pages first_ten(eleven.begin(), eleven.begin() + 10);
  auto with_repeat = eleven;
  with_repeat.insert(with_repeat.begin() + 1, "site0.example");
  const Case cases[] = {
      {"empty", "", {}},
      {"one", "example.com", {"https://example.com/"}},
      {"carriage returns", "example.com\r\nexample.org\r", {"https://example.com/", "https://example.org/"}},
      {"refused lines skipped", "file:///etc/passwd\n\nexample.com\nabout:blank\n", {"https://example.com/"}},
      {"same page in two forms", "example.com\nHTTPS://EXAMPLE.COM/", {"https://example.com/"}},
      {"eleven keep ten", lines(eleven), first_ten},
      {"repeat skipped before counting", lines(with_repeat), first_ten},
  };
  for (const auto& c : cases) EXPECT_EQ(startup_pages(c.text), c.pages) << c.name;
}

ThemeColor rgb(std::uint32_t hex) {
  return {static_cast<std::uint8_t>(hex >> 16), static_cast<std::uint8_t>(hex >> 8),
          static_cast<std::uint8_t>(hex)};
}

TEST(PreferencesRetiredAccent, Table) {
  struct Case {
    std::string_view name;
    RetiredAccent accent;
  };
  const Case cases[] = {
      {"sky", {true, rgb(0x3B82E6), rgb(0x7FB3F5)}},      {"sage", {true, rgb(0x2F8A5E), rgb(0x86C9A4)}},
      {"rose", {true, rgb(0xD2545E), rgb(0xEE8F95)}},     {"teal", {true, rgb(0x188A84), rgb(0x6FC6C1)}},
      {"amber", {true, rgb(0xA5680F), rgb(0xE9B872)}},    {"orchid", {true, rgb(0xB14FA9), rgb(0xDC9AD8)}},
      {"lavender", {true, rgb(0x6E5BD6), rgb(0xB3A4F2)}}, {"graphite", {false, rgb(0xB14FA9), rgb(0xDC9AD8)}},
      {"Sky", {false, rgb(0xB14FA9), rgb(0xDC9AD8)}},     {"", {false, rgb(0xB14FA9), rgb(0xDC9AD8)}},
  };
  for (const auto& c : cases) EXPECT_EQ(retired_accent(c.name), c.accent) << c.name;
}

using Settings = std::map<std::string, std::string>;

Settings applied(Settings settings, const std::vector<SettingWrite>& writes) {
  for (const auto& write : writes) settings[write.key] = write.value;
  return settings;
}

// Every case checks the settings after the rewrites, and that a second run finds nothing left to rewrite.
TEST(PreferencesMigrations, BeforeAndAfter) {
  const std::string seeds = R"({"bg":"#000000","fg":"#ffffff","accent":"#123456"})";
  const std::string own_custom = R"({"light":)" + seeds + R"(,"dark":)" + seeds + "}";
  const std::string sky_on_corvane =
      *theme::with_accent("corvane", std::nullopt, rgb(0x3B82E6), rgb(0x7FB3F5));
  const std::string rose_on_nord = *theme::with_accent("nord", std::nullopt, rgb(0xD2545E), rgb(0xEE8F95));
  const std::string teal_on_own = *theme::with_accent("custom", own_custom, rgb(0x188A84), rgb(0x6FC6C1));
  const std::string canonical_built_in = *search::shortcuts::ShortcutRegistry::built_in().to_setting();

  struct Case {
    std::string name;
    Settings before;
    Settings after;
  };
  const Case cases[] = {
      {"nothing set", {}, {}},
      {"today's accent kept", {{"ui.accent", "graphite"}}, {{"ui.accent", "graphite"}}},
      {"unknown accent kept", {{"ui.accent", "blue"}}, {{"ui.accent", "blue"}}},
      {"retired accent on the default look",
       {{"ui.accent", "sky"}},
       {{"ui.accent", "graphite"}, {"ui.theme", "custom"}, {"ui.theme-custom", sky_on_corvane}}},
      {"retired accent on a preset",
       {{"ui.accent", "rose"}, {"ui.theme", "nord"}},
       {{"ui.accent", "graphite"}, {"ui.theme", "custom"}, {"ui.theme-custom", rose_on_nord}}},
      {"retired accent on a custom theme",
       {{"ui.accent", "teal"}, {"ui.theme", "custom"}, {"ui.theme-custom", own_custom}},
       {{"ui.accent", "graphite"}, {"ui.theme", "custom"}, {"ui.theme-custom", teal_on_own}}},
      {"retired accent, theme unknown: only the accent changes",
       {{"ui.accent", "amber"}, {"ui.theme", "nosuch"}},
       {{"ui.accent", "graphite"}, {"ui.theme", "nosuch"}}},
      {"retired accent, custom theme unreadable: only the accent changes",
       {{"ui.accent", "orchid"}, {"ui.theme", "custom"}, {"ui.theme-custom", "{}"}},
       {{"ui.accent", "graphite"}, {"ui.theme", "custom"}, {"ui.theme-custom", "{}"}}},
      {"empty shortcuts kept", {{"search.shortcuts", ""}}, {{"search.shortcuts", ""}}},
      {"canonical shortcuts kept", {{"search.shortcuts", "[]"}}, {{"search.shortcuts", "[]"}}},
      {"shortcuts rewritten compactly", {{"search.shortcuts", "[ ]"}}, {{"search.shortcuts", "[]"}}},
      {"built-in shortcuts rewritten compactly",
       {{"search.shortcuts", "\n" + canonical_built_in + "\n"}},
       {{"search.shortcuts", canonical_built_in}}},
      {"unreadable shortcuts kept", {{"search.shortcuts", "[{}"}}, {{"search.shortcuts", "[{}"}}},
      {"both at once, other settings untouched",
       {{"search.shortcuts", "[ ]"},
        {"ui.accent", "lavender"},
        {"ui.theme", "custom"},
        {"zoom.default", "0100"}},
       {{"search.shortcuts", "[]"},
        {"ui.accent", "graphite"},
        {"ui.theme", "custom"},
        {"zoom.default", "0100"}}},
  };
  for (const auto& c : cases) {
    const auto writes = migrations(reader_of(c.before));
    std::set<std::string> keys;
    for (const auto& write : writes)
      EXPECT_TRUE(keys.insert(write.key).second) << c.name << ": " << write.key;
    const auto after = applied(c.before, writes);
    EXPECT_EQ(after, c.after) << c.name;
    EXPECT_TRUE(migrations(reader_of(after)).empty()) << c.name;
    for (const auto& write : writes)
      EXPECT_TRUE(value_allowed(write.key, write.value)) << c.name << ": " << write.key;
  }
}

TEST(PreferencesMigrations, WritesInOrder) {
  const auto writes =
      migrations(reader_of({{"search.shortcuts", "[ ]"}, {"ui.accent", "sage"}, {"ui.theme", "nord"}}));
  std::vector<std::string> keys;
  for (const auto& write : writes) keys.push_back(write.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"search.shortcuts", "ui.theme", "ui.theme-custom", "ui.accent"}));
}

}  // namespace
}  // namespace corvane_core::preferences
