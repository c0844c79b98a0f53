#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>

#include "corvane_app/shell/shell.hpp"
#include "corvane_app/shell/view_lifecycle/operations.hpp"
#include "corvane_core/preferences.hpp"

namespace corvane_app::shell::view_lifecycle {
namespace {

constexpr std::uint64_t kDefaultSleepMinutes = 30;

// Minutes in decimal digits, optionally after one "+"; anything else counts as the default.
std::uint64_t sleep_minutes(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return kDefaultSleepMinutes;
  }
  std::uint64_t minutes = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), minutes);
  if (error != std::errc() || end != text.data() + text.size()) return kDefaultSleepMinutes;
  return minutes;
}

// The effective warm count and resident limit for the current pressure.
void recompute_limits(ResidencyState& state) {
  switch (state.pressure) {
    case 0:
      state.effective_spares = state.spare_views;
      state.effective_budget = state.resident_budget;
      break;
    case 1:
      state.effective_spares = std::min<std::uint64_t>(state.spare_views, 2);
      state.effective_budget = std::min<std::uint64_t>(state.resident_budget, 12);
      break;
    default:
      state.effective_spares = 0;
      state.effective_budget = std::min<std::uint64_t>(state.resident_budget, 4);
      break;
  }
}

std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    if (!line.empty()) lines.emplace_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace

void apply_performance_setting(ResidencyState& state, std::string_view key, std::string_view value) {
  if (!corvane_core::preferences::value_allowed(key, value)) return;
  if (key == "performance.memory") {
    if (value == "keep-ready") {
      state.spare_views = 10;
      state.resident_budget = 28;
      state.memory_budget = 536'870'912;
      state.memory_grace = std::chrono::seconds(600);
    } else if (value == "save-memory") {
      state.spare_views = 2;
      state.resident_budget = 12;
      state.memory_budget = 167'772'160;
      state.memory_grace = std::chrono::seconds(60);
    } else {
      state.spare_views = 2;
      state.resident_budget = 24;
      state.memory_budget = 268'435'456;
      state.memory_grace = std::chrono::seconds(180);
    }
    recompute_limits(state);
  } else if (key == "performance.sleep") {
    state.sleep_enabled = value == "true";
  } else if (key == "performance.after") {
    state.sleep_after = std::chrono::seconds(sleep_minutes(value) * 60);
    state.sweep_interval = std::min<Duration>(state.sleep_after, std::chrono::seconds(30));
  } else if (key == "performance.exceptions") {
    state.exceptions = split_lines(value);
  }
}

void apply_residency_settings(ResidencyState& state, const settings::ResidencyTexts& texts) {
  if (texts.sleep) apply_performance_setting(state, "performance.sleep", *texts.sleep);
  if (texts.after) apply_performance_setting(state, "performance.after", *texts.after);
  if (texts.memory) apply_performance_setting(state, "performance.memory", *texts.memory);
  if (texts.exceptions) apply_performance_setting(state, "performance.exceptions", *texts.exceptions);
}

ResidencyState residency_from(const settings::ResidencyTexts& texts) {
  ResidencyState state;
  apply_residency_settings(state, texts);
  return state;
}

void set_memory_pressure(Shell& shell, std::uint8_t level) {
  auto& state = shell.views;
  if (level > 2 || level == state.pressure) return;
  state.pressure = level;
  if (shell.ports.engine) shell.ports.engine->set_memory_pressure(level);
  // Under pressure the spare view is not kept for the last page load.
  if (level != 0) state.last_page_load.reset();
  recompute_limits(state);
  enforce_residency(shell);
}

void handle_memory_pressure(Shell& shell, actor::MemoryPressure&& command) {
  set_memory_pressure(shell, command.level);
}

}  // namespace corvane_app::shell::view_lifecycle
