#pragma once
// The residency rules the planning pass and the discard protocol share: activity and idleness, the warm
// tabs, whether a tab may be discarded or may sleep, and the small steps both take (backing off, sending
// the dormant list).

#include <cstddef>
#include <optional>
#include <set>
#include <vector>

#include "corvane_app/actor/timers.hpp"
#include "corvane_app/shell/view_lifecycle/state.hpp"
#include "corvane_core/item.hpp"

namespace corvane_app::shell::view_lifecycle {

Instant now_of(const Shell& shell);
// The shell's timer state; none when the shell runs without an actor.
actor::timers::TimerState* timers_of(Shell& shell);

const corvane_core::item::TabState* web_tab(const Shell& shell, ItemId tab);
bool has_native_view(const Shell& shell, ItemId tab);
// A navigation is under way for the tab.
bool is_loading(const Shell& shell, ItemId tab);

// The latest of the tab's activation, view creation and left-screen times; none when it has none.
std::optional<Instant> last_activity(const ResidencyState& state, ItemId tab);
// A tab without activity is never idle.
bool is_idle(const ResidencyState& state, ItemId tab, Duration threshold, Instant now);
// A threshold as it counts now: at most 120 s under memory pressure.
Duration under_pressure(const ResidencyState& state, Duration threshold);
// A ceiling wait is queued, or more views are live than the resident limit.
bool over_limit(const ResidencyState& state, std::size_t live);

struct WarmTabs {
  std::set<ItemId> tabs;
  std::optional<ItemId> head;  // the most recently active tab with a view that is not wanted
};
WarmTabs warm_tabs(const Shell& shell, const std::set<ItemId>& wanted);

struct DiscardContext {
  std::size_t live = 0;
  WarmTabs warm;
  Instant now{};
};
bool may_discard(const Shell& shell, ItemId tab, const DiscardContext& context);
bool may_sleep(const Shell& shell, ItemId tab, const std::set<ItemId>& visible);

// No discard attempt for the tab until the backoff has passed.
void back_off(ResidencyState& state, ItemId tab, Instant now);
// Stores a new dormant list under a new generation and sends it to the engine.
void send_dormant_list(Shell& shell, std::vector<ItemId> list);

}  // namespace corvane_app::shell::view_lifecycle
