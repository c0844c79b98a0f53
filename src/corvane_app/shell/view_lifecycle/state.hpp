#pragma once
// The residency record of the shell: which tabs keep a native web view, the discards in progress with the
// engine, the dormant list, the memory limits and the creations that wait at the resident ceiling. Only the
// shell thread touches it. Nothing here is saved: after a restart every tab starts without a view until it is
// wanted.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "corvane_app/shell/forward.hpp"
#include "corvane_app/shell/settings.hpp"
#include "corvane_base/deadline.hpp"
#include "corvane_core/ids.hpp"
#include "corvane_core/windows.hpp"

namespace corvane_app::shell::view_lifecycle {

using corvane_core::ids::ItemId;
using corvane_core::ids::ProfileId;
using corvane_core::ids::SpaceId;
using Instant = corvane_base::Deadline;
using Duration = std::chrono::nanoseconds;

// At most this many native views are live before view creation waits.
inline constexpr std::size_t kResidentCeiling = 64;
// At most this many creations wait at the ceiling, each for this long.
inline constexpr std::size_t kMaxDeferredCreations = 8;
inline constexpr Duration kDeferredCreationWait = std::chrono::seconds(4);
inline constexpr std::size_t kMaxDiscardHolds = 4;
inline constexpr Duration kMemorySampleInterval = std::chrono::seconds(30);
// Idle thresholds never exceed this while the system reports memory pressure.
inline constexpr Duration kPressureIdleCap = std::chrono::seconds(120);
inline constexpr Duration kCrashLoopWindow = std::chrono::seconds(30);
inline constexpr Duration kSpareIdle = std::chrono::seconds(180);

// A creation that met the resident ceiling while its tab was shown: retried while the same window, space
// and profile show it, until its deadline.
struct DeferredCreation {
  ItemId tab;
  ProfileId profile;  // the tab's
  corvane_core::windows::WindowId window = 0;
  SpaceId space;
  ProfileId window_profile;
  Instant deadline{};
  std::string url;
};

// One discard in progress.
struct DiscardHold {
  // The engine is asked whether the page may go.
  struct Probing {
    std::string url;  // the committed address at the start
    std::uint64_t serial = 0;
    Instant deadline{};
  };
  // The engine discards the view; what the person asked for meanwhile runs when it reports back.
  struct Discarding {
    std::uint64_t serial = 0;
    std::optional<std::string> navigation;
    bool needs_view = false;
    bool reload = false;
  };
  std::variant<Probing, Discarding> value;

  std::uint64_t serial() const {
    return std::visit([](const auto& state) { return state.serial; }, value);
  }
};

// What other areas of the shell do for this one. They belong to areas built beside this one; an empty
// function does nothing, so the residency rules run on their own in tests and until those areas exist.
struct ShellHooks {
  // Places the focused window's views again.
  std::function<void(Shell&)> apply_layout;
  // Tells the front end that a tab changed.
  std::function<void(Shell&, ItemId)> publish_tab;
  // Tells the front end that the focused window's items changed.
  std::function<void(Shell&)> publish_items;
  // The post-operation settling of the whole shell.
  std::function<void(Shell&)> settle;
  // Records a session change and schedules its save.
  std::function<void(Shell&)> schedule_session_save;
  // The tabs shown on screen besides the wanted ones, when the shell tracks them.
  std::function<std::set<ItemId>(const Shell&)> on_screen;
};

struct ResidencyState {
  // Site patterns whose tabs never sleep ("performance.exceptions", one per line).
  std::vector<std::string> exceptions;
  std::deque<DeferredCreation> deferred_creations;
  // The tabs last handed to Engine::set_dormant, by item id.
  std::vector<ItemId> dormant;
  // Inactivity after which a hidden tab becomes dormant: the smaller of 30 s and `sleep_after`.
  Duration sweep_interval = std::chrono::seconds(30);
  Duration sleep_after = std::chrono::seconds(1800);
  Duration probe_timeout = std::chrono::seconds(2);
  Duration discard_backoff = std::chrono::seconds(300);
  std::uint64_t memory_budget = 268'435'456;
  Duration memory_grace = std::chrono::seconds(180);
  std::optional<Instant> last_memory_sample;
  std::optional<Instant> last_page_load;
  std::map<ItemId, std::uint64_t> sampled_memory;
  // Creations refused at the ceiling, shown as the tab's pending address.
  std::map<ItemId, std::string> parked;
  std::map<ItemId, Instant> activation_times;
  std::map<ItemId, Instant> view_creation_times;
  std::map<ItemId, Instant> left_screen_times;
  std::set<ItemId> previous_wanted;
  std::set<ItemId> previous_visible;
  std::map<ItemId, std::uint64_t> dormant_generations;
  std::set<ItemId> dormant_acknowledged;
  std::map<ItemId, DiscardHold> discard_holds;
  std::map<ItemId, Instant> discard_backoffs;
  std::uint64_t spare_views = 2;
  std::uint64_t resident_budget = 24;
  std::uint64_t dormant_generation = 0;
  std::uint64_t effective_spares = 2;
  std::uint64_t effective_budget = 24;
  std::uint64_t discard_serial = 0;
  bool sleep_enabled = true;
  std::uint8_t pressure = 0;  // 0 normal, 1 warning, 2 critical

  // When each tab last lost its web content, and the tabs that lost it while shown.
  std::map<ItemId, Instant> crash_times;
  std::set<ItemId> lost_content;
  // The pump deadline this area armed last; an earlier one that has not passed stays.
  std::optional<Instant> armed_pump;

  ShellHooks hooks;
  // The monotonic clock; tests put a clock of their own here.
  std::function<Instant()> clock = [] { return corvane_base::Clock::now(); };
};

// The defaults with the stored "performance.*" values applied, as the shell is built.
ResidencyState residency_from(const settings::ResidencyTexts& texts);

}  // namespace corvane_app::shell::view_lifecycle
