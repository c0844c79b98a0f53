#pragma once
// The stored settings the shell reads once, when the shell thread builds it: the tab, search, time, focus,
// proxy, zoom and residency preferences. A key the store lacks, or a value not allowed, keeps its default;
// no setting stops the shell from being built. Handlers that change a setting later keep these current.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvane_core/ports/store.hpp"
#include "corvane_core/search.hpp"
#include "corvane_core/search/shortcuts.hpp"
#include "corvane_core/time.hpp"

namespace corvane_app::shell::settings {

enum class NewTabPosition : std::uint8_t { End, AfterCurrent };
enum class AfterClose : std::uint8_t { Next, Previous, Recent };
enum class Startup : std::uint8_t { NewTab, Pages, Nothing };
enum class ExternalPosition : std::uint8_t { End, AfterCurrent, NewTab };
enum class Archive : std::uint8_t { Never, TwelveHours, OneDay, SevenDays };

// "performance.*", read by the residency settings of the view lifecycle.
struct ResidencyTexts {
  std::optional<std::string> sleep;
  std::optional<std::string> after;
  std::optional<std::string> memory;
  std::optional<std::string> exceptions;
};

struct ShellSettings {
  std::optional<corvane_core::time::FocusSession> focus_session;
  bool time_enabled = true;
  bool time_track = true;
  std::int64_t time_retention_days = 90;
  std::vector<std::string> focus_blocked;
  corvane_core::search::shortcuts::ShortcutRegistry search_shortcuts =
      corvane_core::search::shortcuts::ShortcutRegistry::built_in();
  std::optional<std::string> search_custom_url;
  corvane_core::search::SearchEngine search_engine = corvane_core::search::SearchEngine::DuckDuckGo;
  bool search_history = true;
  NewTabPosition new_tab_position = NewTabPosition::End;
  AfterClose after_close = AfterClose::Next;
  bool switch_to_open = true;
  bool automatic_pip = true;
  Startup startup = Startup::NewTab;
  std::vector<std::string> startup_pages;
  std::optional<std::string> home_page;
  ExternalPosition external_position = ExternalPosition::NewTab;
  Archive archive = Archive::Never;
  std::optional<std::string> proxy_mode;
  std::optional<std::string> proxy_address;
  std::uint16_t default_zoom_percent = 100;
  ResidencyTexts residency;

  // Time is tracked when both "time.enabled" and "time.track" are on.
  bool time_tracking() const { return time_enabled && time_track; }
};

// Reads every key above through `Store::app_setting`, one at a time, in the order of the fields.
ShellSettings read_shell_settings(corvane_core::ports::store::Store& store);

}  // namespace corvane_app::shell::settings
