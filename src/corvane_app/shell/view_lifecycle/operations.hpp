#pragma once
// The view lifecycle's operations on the shell: the performance settings, memory pressure, the residency
// pass (`enforce_residency`), the discard protocol with the engine, dormancy, lost web content, failed view
// creation and the spare view. All run on the shell thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane_app/actor/command.hpp"
#include "corvane_app/shell/settings.hpp"
#include "corvane_app/shell/view_lifecycle/state.hpp"

namespace corvane_app::shell::view_lifecycle {

// --- Settings and pressure -----------------------------------------------------------------------------

// Applies one of "performance.sleep", "performance.after", "performance.memory" and
// "performance.exceptions"; a value the preference allow-list refuses, or another key, changes nothing.
void apply_performance_setting(ResidencyState& state, std::string_view key, std::string_view value);
// At start-up: the stored values over the defaults, in the order sleep, after, memory, exceptions.
void apply_residency_settings(ResidencyState& state, const settings::ResidencyTexts& texts);
// The MemoryPressure command: 0 normal, 1 warning, 2 critical; another level changes nothing.
void set_memory_pressure(Shell& shell, std::uint8_t level);
void handle_memory_pressure(Shell& shell, actor::MemoryPressure&& command);

// --- The residency pass ----------------------------------------------------------------------------------

// The tabs that must have a view now: the focused window's active tab when it lies in the window's space,
// and every pane of its split when the active tab is in it and all panes lie in the space.
std::set<ItemId> wanted_views(const Shell& shell);
// One planning pass; nothing while no window is focused.
void enforce_residency(Shell& shell);
// The SettleViews command: a creation waiting at the ceiling reached its deadline.
void handle_settle_views(Shell& shell, actor::SettleViews&& command);
// The number of tabs whose native view is live.
std::size_t live_view_count(const Shell& shell);

// --- Tests other areas use -------------------------------------------------------------------------------

// Audio playing or lingering, or an active camera or microphone capture.
bool keeps_view_resident(const Shell& shell, ItemId tab);
// Whether the tab's committed host is covered by a sleep exception.
bool is_excepted(const Shell& shell, ItemId tab);

// The tab's waiting navigation: queued at the ceiling, parked, or none.
enum class PendingUrlKind : std::uint8_t { Queued = 1, Parked = 2, None = 3 };
struct PendingUrl {
  PendingUrlKind kind = PendingUrlKind::None;
  std::string url;
  friend bool operator==(const PendingUrl&, const PendingUrl&) = default;
};
PendingUrl pending_url(const Shell& shell, ItemId tab);

// --- Activity --------------------------------------------------------------------------------------------

// Cancels a discard in progress: a discarding view is asked back and recreated when the engine reports; a
// probe is dropped with its deadline.
void cancel_tab_hold(Shell& shell, ItemId tab);
void note_tab_activation(Shell& shell, ItemId tab);
void note_view_created(Shell& shell, ItemId tab);
// Forgets the tab's activity: creation, left-screen and activation times and its dormancy acknowledgement.
void forget_activity(Shell& shell, ItemId tab);
// Drops every residency record of a tab whose view is retired.
void forget_tab(Shell& shell, ItemId tab);

// --- The discard protocol --------------------------------------------------------------------------------

void handle_discard_probe(Shell& shell, ItemId tab, std::uint64_t serial, bool safe);
void handle_view_discarded(Shell& shell, ProfileId profile, ItemId tab, std::uint64_t serial);
void handle_discard_failed(Shell& shell, ProfileId profile, ItemId tab, std::uint64_t serial);
// The probe of `serial` ran out of time.
void expire_discard_hold(Shell& shell, ItemId tab, std::uint64_t serial);
void handle_tab_deadline(Shell& shell, actor::TabDeadline&& command);
void handle_dormant_ack(Shell& shell, ProfileId profile, ItemId tab, std::uint64_t generation);
void record_page_memory(Shell& shell, ProfileId profile, ItemId tab, std::uint64_t bytes);

// --- Lost views and spares -------------------------------------------------------------------------------

void handle_view_create_failed(Shell& shell, ItemId tab);
void handle_views_retired(Shell& shell, ProfileId profile, const std::vector<ItemId>& tabs);
void handle_content_terminated(Shell& shell, ItemId tab);
// The gate could not create the tab's view; the tab keeps its title.
void abandon_view_creation(Shell& shell, ItemId tab);
// After a page finished loading: a spare view for the tab's profile.
void warm_spare_view(Shell& shell, ItemId tab);
// At a maintenance tick: drops the spare 180 s after the last page load.
void release_idle_spare(Shell& shell);

}  // namespace corvane_app::shell::view_lifecycle
