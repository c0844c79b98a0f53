// The stored settings the shell thread reads when it builds the shell, written through the real store and
// read back through its port: the defaults of an empty store, then each key's accepted and refused texts.

#include "corvane_app/shell/settings.hpp"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_app/actor/actor_test_support.hpp"

namespace corvane_app::shell::settings {
namespace {

using corvane_core::search::SearchEngine;

TEST(ShellSettings, AnEmptyStoreGivesTheDefaults) {
  actor::TestStore s;
  ASSERT_TRUE(s.store);
  const auto settings = read_shell_settings(*s.store);
  EXPECT_EQ(settings.focus_session, std::nullopt);
  EXPECT_TRUE(settings.time_tracking());
  EXPECT_EQ(settings.time_retention_days, 90);
  EXPECT_TRUE(settings.focus_blocked.empty());
  EXPECT_EQ(settings.search_shortcuts.to_setting(),
            corvane_core::search::shortcuts::ShortcutRegistry::built_in().to_setting());
  EXPECT_EQ(settings.search_custom_url, std::nullopt);
  EXPECT_EQ(settings.search_engine, SearchEngine::DuckDuckGo);
  EXPECT_TRUE(settings.search_history);
  EXPECT_EQ(settings.new_tab_position, NewTabPosition::End);
  EXPECT_EQ(settings.after_close, AfterClose::Next);
  EXPECT_TRUE(settings.switch_to_open);
  EXPECT_TRUE(settings.automatic_pip);
  EXPECT_EQ(settings.startup, Startup::NewTab);
  EXPECT_TRUE(settings.startup_pages.empty());
  EXPECT_EQ(settings.home_page, std::nullopt);
  EXPECT_EQ(settings.external_position, ExternalPosition::NewTab);
  EXPECT_EQ(settings.archive, Archive::Never);
  EXPECT_EQ(settings.proxy_mode, std::nullopt);
  EXPECT_EQ(settings.proxy_address, std::nullopt);
  EXPECT_EQ(settings.default_zoom_percent, 100);
  EXPECT_EQ(settings.residency.sleep, std::nullopt);
}

// A focus session's stored text with the given plan length, phase times and number of allowances.
std::string focus_session(int minutes, std::int64_t phase_started, std::int64_t phase_ends, int allowances) {
  std::string list;
  for (int i = 0; i < allowances; ++i) {
    list += (i == 0 ? "" : ",") + std::string("[\"site") + std::to_string(i) + ".example\",2000]";
  }
  return R"({"plan":{"minutes":)" + std::to_string(minutes) + R"(,"breaks":true},"started_ms":1000,)" +
         R"("phase":"focus","phase_started_ms":)" + std::to_string(phase_started) + R"(,"phase_ends_ms":)" +
         std::to_string(phase_ends) + R"(,"rounds":0,"focused_ms":0,"allowances":[)" + list + "]}";
}

struct Case {
  std::string key;
  std::string value;
  std::function<bool(const ShellSettings&)> holds;
};

TEST(ShellSettings, EachKeyTakesItsAllowedTextsAndKeepsItsDefaultOtherwise) {
  const std::vector<Case> cases = {
      {"focus.session", focus_session(25, 1000, 2000, 32),
       [](const ShellSettings& s) { return s.focus_session && s.focus_session->allowances.size() == 32; }},
      {"focus.session", focus_session(5, 1000, 2000, 0),
       [](const ShellSettings& s) { return s.focus_session.has_value(); }},
      {"focus.session", focus_session(180, 1000, 2000, 0),
       [](const ShellSettings& s) { return s.focus_session.has_value(); }},
      {"focus.session", focus_session(4, 1000, 2000, 0),
       [](const ShellSettings& s) { return !s.focus_session; }},
      {"focus.session", focus_session(181, 1000, 2000, 0),
       [](const ShellSettings& s) { return !s.focus_session; }},
      {"focus.session", focus_session(25, 1000, 2000, 33),
       [](const ShellSettings& s) { return !s.focus_session; }},
      {"focus.session", focus_session(25, 2000, 2000, 0),
       [](const ShellSettings& s) { return !s.focus_session; }},
      {"focus.session", focus_session(25, 999, 2000, 0),
       [](const ShellSettings& s) { return !s.focus_session; }},
      {"focus.session", "{}", [](const ShellSettings& s) { return !s.focus_session; }},
      {"time.enabled", "no", [](const ShellSettings& s) { return s.time_enabled && s.time_tracking(); }},
      {"time.enabled", "false", [](const ShellSettings& s) { return !s.time_enabled && !s.time_tracking(); }},
      {"time.enabled", "true", [](const ShellSettings& s) { return s.time_enabled; }},
      {"time.track", "False", [](const ShellSettings& s) { return s.time_track; }},
      {"time.track", "false", [](const ShellSettings& s) { return !s.time_track && !s.time_tracking(); }},
      {"time.retention", "-5", [](const ShellSettings& s) { return s.time_retention_days == -5; }},
      {"time.retention", "+30", [](const ShellSettings& s) { return s.time_retention_days == 30; }},
      {"time.retention", "007", [](const ShellSettings& s) { return s.time_retention_days == 7; }},
      {"time.retention", "-9223372036854775808",
       [](const ShellSettings& s) {
         return s.time_retention_days == std::numeric_limits<std::int64_t>::min();
       }},
      {"time.retention", "9223372036854775808",
       [](const ShellSettings& s) { return s.time_retention_days == 90; }},
      {"time.retention", "-", [](const ShellSettings& s) { return s.time_retention_days == 90; }},
      {"time.retention", "+", [](const ShellSettings& s) { return s.time_retention_days == 90; }},
      {"time.retention", "", [](const ShellSettings& s) { return s.time_retention_days == 90; }},
      {"time.retention", "9x", [](const ShellSettings& s) { return s.time_retention_days == 90; }},
      {"time.retention", "+-5", [](const ShellSettings& s) { return s.time_retention_days == 90; }},
      {"time.retention", " 5", [](const ShellSettings& s) { return s.time_retention_days == 90; }},
      {"focus.blocked", "a.example\r\n\r\nb.example\r\n",
       [](const ShellSettings& s) {
         return s.focus_blocked == std::vector<std::string>{"a.example", "b.example"};
       }},
      {"focus.blocked", "a.example\n\nb.example",
       [](const ShellSettings& s) {
         return s.focus_blocked == std::vector<std::string>{"a.example", "b.example"};
       }},
      {"search.custom-url", " https://find.example/?q={searchTerms}",
       [](const ShellSettings& s) {
         return s.search_custom_url == " https://find.example/?q={searchTerms}";
       }},
      {"search.engine", "brave",
       [](const ShellSettings& s) { return s.search_engine == SearchEngine::Brave; }},
      {"search.engine", "custom",
       [](const ShellSettings& s) { return s.search_engine == SearchEngine::Custom; }},
      {"search.engine", "Google",
       [](const ShellSettings& s) { return s.search_engine == SearchEngine::DuckDuckGo; }},
      {"search.history", "false", [](const ShellSettings& s) { return !s.search_history; }},
      {"search.history", "0", [](const ShellSettings& s) { return s.search_history; }},
      {"search.shortcuts", "not json",
       [](const ShellSettings& s) {
         return s.search_shortcuts.to_setting() ==
                corvane_core::search::shortcuts::ShortcutRegistry::built_in().to_setting();
       }},
      {"search.shortcuts", "[]",
       [](const ShellSettings& s) { return s.search_shortcuts.get("g") == nullptr; }},
      {"tabs.new-position", "after-current",
       [](const ShellSettings& s) { return s.new_tab_position == NewTabPosition::AfterCurrent; }},
      {"tabs.new-position", "start",
       [](const ShellSettings& s) { return s.new_tab_position == NewTabPosition::End; }},
      {"tabs.after-close", "previous",
       [](const ShellSettings& s) { return s.after_close == AfterClose::Previous; }},
      {"tabs.after-close", "recent",
       [](const ShellSettings& s) { return s.after_close == AfterClose::Recent; }},
      {"tabs.after-close", "Recent",
       [](const ShellSettings& s) { return s.after_close == AfterClose::Next; }},
      {"tabs.switch-to-open", "false", [](const ShellSettings& s) { return !s.switch_to_open; }},
      {"tabs.switch-to-open", "yes", [](const ShellSettings& s) { return s.switch_to_open; }},
      {"tabs.switch-to-open", "true", [](const ShellSettings& s) { return s.switch_to_open; }},
      {"tabs.automatic-pip", "TRUE", [](const ShellSettings& s) { return s.automatic_pip; }},
      {"tabs.automatic-pip", "false", [](const ShellSettings& s) { return !s.automatic_pip; }},
      {"tabs.automatic-pip", "true", [](const ShellSettings& s) { return s.automatic_pip; }},
      {"tabs.startup", "pages", [](const ShellSettings& s) { return s.startup == Startup::Pages; }},
      {"tabs.startup", "new-tab", [](const ShellSettings& s) { return s.startup == Startup::NewTab; }},
      {"tabs.startup", "blank", [](const ShellSettings& s) { return s.startup == Startup::Nothing; }},
      {"tabs.startup-pages", "https://a.example/\nnot an address\nhttps://b.example/",
       [](const ShellSettings& s) {
         return s.startup_pages == std::vector<std::string>{"https://a.example/", "https://b.example/"};
       }},
      {"tabs.home", "https://home.example/",
       [](const ShellSettings& s) { return s.home_page == "https://home.example/"; }},
      {"tabs.external-position", "end",
       [](const ShellSettings& s) { return s.external_position == ExternalPosition::End; }},
      {"tabs.external-position", "after-current",
       [](const ShellSettings& s) { return s.external_position == ExternalPosition::AfterCurrent; }},
      {"tabs.external-position", "last",
       [](const ShellSettings& s) { return s.external_position == ExternalPosition::NewTab; }},
      {"tabs.archive", "12h", [](const ShellSettings& s) { return s.archive == Archive::TwelveHours; }},
      {"tabs.archive", "1d", [](const ShellSettings& s) { return s.archive == Archive::OneDay; }},
      {"tabs.archive", "7d", [](const ShellSettings& s) { return s.archive == Archive::SevenDays; }},
      {"tabs.archive", "30d", [](const ShellSettings& s) { return s.archive == Archive::Never; }},
      {"network.proxy", "manual", [](const ShellSettings& s) { return s.proxy_mode == "manual"; }},
      {"network.proxy-address", "socks5://127.0.0.1:1080",
       [](const ShellSettings& s) { return s.proxy_address == "socks5://127.0.0.1:1080"; }},
      {"zoom.default", "125", [](const ShellSettings& s) { return s.default_zoom_percent == 125; }},
      {"zoom.default", "50", [](const ShellSettings& s) { return s.default_zoom_percent == 50; }},
      {"zoom.default", "+125", [](const ShellSettings& s) { return s.default_zoom_percent == 100; }},
      {"zoom.default", "0125", [](const ShellSettings& s) { return s.default_zoom_percent == 100; }},
      {"zoom.default", "120", [](const ShellSettings& s) { return s.default_zoom_percent == 100; }},
      {"zoom.default", "12a", [](const ShellSettings& s) { return s.default_zoom_percent == 100; }},
      {"performance.sleep", "on", [](const ShellSettings& s) { return s.residency.sleep == "on"; }},
      {"performance.after", "30m", [](const ShellSettings& s) { return s.residency.after == "30m"; }},
      {"performance.memory", "high", [](const ShellSettings& s) { return s.residency.memory == "high"; }},
      {"performance.exceptions", "a.example",
       [](const ShellSettings& s) { return s.residency.exceptions == "a.example"; }},
  };
  actor::TestStore s;
  ASSERT_TRUE(s.store);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key + " = " + c.value);
    ASSERT_TRUE(s.store->set_app_setting(c.key, c.value));
    ASSERT_TRUE(s.store->flush());
    EXPECT_TRUE(c.holds(read_shell_settings(*s.store)));
  }
}

TEST(ShellSettings, AtMostTheFirst256BlockedSitesAreKept) {
  actor::TestStore s;
  ASSERT_TRUE(s.store);
  std::string lines;
  for (int i = 0; i < 300; ++i) lines += "\nsite" + std::to_string(i) + ".example";
  ASSERT_TRUE(s.store->set_app_setting("focus.blocked", lines));
  const auto blocked = read_shell_settings(*s.store).focus_blocked;
  ASSERT_EQ(blocked.size(), 256U);
  EXPECT_EQ(blocked.front(), "site0.example");
  EXPECT_EQ(blocked.back(), "site255.example");
}

}  // namespace
}  // namespace corvane_app::shell::settings
