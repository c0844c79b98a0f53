#include "corvane_app/shell/settings.hpp"

#include <charconv>
#include <cstddef>
#include <limits>
#include <string_view>
#include <utility>

#include "corvane_core/preferences.hpp"
#include "corvane_json/record.hpp"

namespace corvane_app::shell::settings {

namespace {

using corvane_core::time::FocusSession;

inline constexpr std::uint16_t kMinFocusMinutes = 5;
inline constexpr std::uint16_t kMaxFocusMinutes = 180;
inline constexpr std::size_t kMaxBlockedSites = 256;
inline constexpr std::string_view kZoomKey = "zoom.default";

// A flag holds unless its value is exactly "false": the one convention of every flag setting, so a value
// the front end never writes ("yes", "TRUE") leaves the flag on rather than turning it off.
bool on_unless_false(const std::optional<std::string>& value) {
  return !value || *value != "false";
}

// A signed decimal with an optional leading "+" or "-" and at least one digit, within 64 bits.
std::optional<std::int64_t> signed_decimal(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint64_t magnitude = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (!negative) {
    if (magnitude > kMax) return std::nullopt;
    return static_cast<std::int64_t>(magnitude);
  }
  if (magnitude > kMax + 1) return std::nullopt;
  return magnitude == kMax + 1 ? std::numeric_limits<std::int64_t>::min()
                               : -static_cast<std::int64_t>(magnitude);
}

// A stored focus session that decodes and whose plan and times are consistent; none otherwise.
std::optional<FocusSession> focus_session(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  auto session = corvane_json::from_text<FocusSession>(*value);
  if (!session) return std::nullopt;
  const bool plan_ok = session->plan.minutes >= kMinFocusMinutes && session->plan.minutes <= kMaxFocusMinutes;
  const bool times_ok = session->started_ms <= session->phase_started_ms &&
                        session->phase_started_ms < session->phase_ends_ms && session->focused_ms >= 0;
  if (!plan_ok || !times_ok || session->allowances.size() > corvane_core::time::kMaxAllowances) {
    return std::nullopt;
  }
  return std::move(*session);
}

// The non-empty lines of the text (a "\n" or "\r\n" ending removed), the first 256.
std::vector<std::string> blocked_sites(std::string_view text) {
  std::vector<std::string> sites;
  while (!text.empty() && sites.size() < kMaxBlockedSites) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) sites.emplace_back(line);
  }
  return sites;
}

// The value's entry in a table of texts, when it has one.
template <class E, std::size_t N>
std::optional<E> one_of(const std::optional<std::string>& value,
                        const std::pair<std::string_view, E> (&table)[N]) {
  if (!value) return std::nullopt;
  for (const auto& [text, entry] : table) {
    if (*value == text) return entry;
  }
  return std::nullopt;
}

constexpr std::pair<std::string_view, NewTabPosition> kNewTabPositions[] = {
    {"end", NewTabPosition::End}, {"after-current", NewTabPosition::AfterCurrent}};
constexpr std::pair<std::string_view, AfterClose> kAfterClose[] = {
    {"next", AfterClose::Next}, {"previous", AfterClose::Previous}, {"recent", AfterClose::Recent}};
constexpr std::pair<std::string_view, ExternalPosition> kExternalPositions[] = {
    {"end", ExternalPosition::End},
    {"after-current", ExternalPosition::AfterCurrent},
    {"new-tab", ExternalPosition::NewTab}};
constexpr std::pair<std::string_view, Archive> kArchive[] = {{"never", Archive::Never},
                                                             {"12h", Archive::TwelveHours},
                                                             {"1d", Archive::OneDay},
                                                             {"7d", Archive::SevenDays}};

}  // namespace

ShellSettings read_shell_settings(corvane_core::ports::store::Store& store) {
  auto read = [&store](std::string_view key) { return store.app_setting(key).answer; };
  ShellSettings settings;

  settings.focus_session = focus_session(read("focus.session"));
  settings.time_enabled = on_unless_false(read("time.enabled"));
  settings.time_track = on_unless_false(read("time.track"));
  if (auto retention = read("time.retention")) {
    settings.time_retention_days = signed_decimal(*retention).value_or(settings.time_retention_days);
  }
  if (auto blocked = read("focus.blocked")) settings.focus_blocked = blocked_sites(*blocked);

  if (auto shortcuts = read("search.shortcuts")) {
    if (auto registry = corvane_core::search::shortcuts::ShortcutRegistry::from_setting(*shortcuts)) {
      settings.search_shortcuts = std::move(*registry);
    }
  }
  settings.search_custom_url = read("search.custom-url");
  if (auto engine = read("search.engine")) {
    settings.search_engine = corvane_core::search::from_id(*engine).value_or(settings.search_engine);
  }
  settings.search_history = on_unless_false(read("search.history"));

  settings.new_tab_position =
      one_of(read("tabs.new-position"), kNewTabPositions).value_or(NewTabPosition::End);
  settings.after_close = one_of(read("tabs.after-close"), kAfterClose).value_or(AfterClose::Next);
  settings.switch_to_open = on_unless_false(read("tabs.switch-to-open"));
  settings.automatic_pip = on_unless_false(read("tabs.automatic-pip"));
  if (auto startup = read("tabs.startup")) {
    settings.startup = *startup == "new-tab" ? Startup::NewTab
                       : *startup == "pages" ? Startup::Pages
                                             : Startup::Nothing;
  }
  if (auto pages = read("tabs.startup-pages"))
    settings.startup_pages = corvane_core::preferences::startup_pages(*pages);
  if (auto home = read("tabs.home")) settings.home_page = corvane_core::preferences::home_page(*home);
  settings.external_position =
      one_of(read("tabs.external-position"), kExternalPositions).value_or(ExternalPosition::NewTab);
  settings.archive = one_of(read("tabs.archive"), kArchive).value_or(Archive::Never);

  settings.proxy_mode = read("network.proxy");
  settings.proxy_address = read("network.proxy-address");

  if (auto zoom = read(kZoomKey); zoom && corvane_core::preferences::value_allowed(kZoomKey, *zoom)) {
    std::uint16_t percent = 0;
    const auto [end, error] = std::from_chars(zoom->data(), zoom->data() + zoom->size(), percent);
    if (error == std::errc() && end == zoom->data() + zoom->size()) settings.default_zoom_percent = percent;
  }

  settings.residency.sleep = read("performance.sleep");
  settings.residency.after = read("performance.after");
  settings.residency.memory = read("performance.memory");
  settings.residency.exceptions = read("performance.exceptions");
  return settings;
}

}  // namespace corvane_app::shell::settings
