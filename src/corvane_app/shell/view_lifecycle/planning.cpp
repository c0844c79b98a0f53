// The residency pass: one planning round over the item tree that retries creations waiting at the ceiling,
// cancels discards that no longer qualify, updates the dormant list, samples memory and starts new discards.

#include <algorithm>
#include <utility>

#include "corvane_app/actor/timers.hpp"
#include "corvane_app/shell/blocker.hpp"
#include "corvane_app/shell/shell.hpp"
#include "corvane_app/shell/view_lifecycle/operations.hpp"
#include "corvane_app/shell/view_lifecycle/rules.hpp"

namespace corvane_app::shell::view_lifecycle {
namespace {

bool in_space(const Shell& shell, ItemId tab, SpaceId space) {
  const auto item = shell.items.get(tab);
  return item && corvane_core::item::space_of(item->placement) == space;
}

template <class Map>
void prune_map(Map& map, const Shell& shell) {
  std::erase_if(map, [&](const auto& entry) { return !shell.items.tab(entry.first); });
}

template <class Set>
void prune_set(Set& set, const Shell& shell) {
  std::erase_if(set, [&](const ItemId tab) { return !shell.items.tab(tab); });
}

// Drops what this state keeps of tabs that are gone.
void prune_closed(Shell& shell) {
  auto& state = shell.views;
  prune_map(state.sampled_memory, shell);
  prune_map(state.parked, shell);
  prune_map(state.activation_times, shell);
  prune_map(state.view_creation_times, shell);
  prune_map(state.left_screen_times, shell);
  prune_map(state.dormant_generations, shell);
  prune_map(state.discard_holds, shell);
  prune_map(state.discard_backoffs, shell);
  prune_map(state.crash_times, shell);
  prune_set(state.previous_wanted, shell);
  prune_set(state.previous_visible, shell);
  prune_set(state.dormant_acknowledged, shell);
  prune_set(state.lost_content, shell);
  prune_set(shell.blocker.stale_filter_tabs, shell);
  std::erase_if(state.dormant, [&](const ItemId tab) { return !shell.items.tab(tab); });
}

void retry_deferred_creations(Shell& shell, const corvane_core::windows::Window& focused, Instant now) {
  auto& state = shell.views;
  auto waiting = std::exchange(state.deferred_creations, {});
  const auto wanted = wanted_views(shell);
  for (auto& record : waiting) {
    const auto* page = web_tab(shell, record.tab);
    if (page == nullptr || page->has_view || tab_profile(shell, record.tab) != record.profile) continue;
    const bool still_shown = focused.id == record.window && focused.space == record.space &&
                             focused.profile == record.window_profile && wanted.contains(record.tab) &&
                             now < record.deadline;
    if (still_shown) {
      if (live_view_count(shell) >= kResidentCeiling) {
        if (auto* timers = timers_of(shell)) {
          actor::timers::arm_view_deadline(*timers, record.tab.ulid(), record.deadline);
        }
        state.deferred_creations.push_back(std::move(record));
        continue;
      }
      const ItemId tab = record.tab;
      (void)blocker::create_views_gated(shell, shell.items.navigate(tab, record.url));
      if (state.hooks.apply_layout) state.hooks.apply_layout(shell);
      if (state.hooks.publish_tab) state.hooks.publish_tab(shell, tab);
      continue;
    }
    const ItemId tab = record.tab;
    state.parked.insert_or_assign(tab, std::move(record.url));
    if (state.hooks.publish_tab) state.hooks.publish_tab(shell, tab);
  }
}

std::set<ItemId> visible_tabs(const Shell& shell, const std::set<ItemId>& wanted) {
  std::set<ItemId> visible = wanted;
  const auto& hooks = shell.views.hooks;
  if (hooks.on_screen) visible.merge(hooks.on_screen(shell));
  // A failure page that covers the active tab is on screen although the tab is not laid out as a page.
  if (const auto focused = shell.windows.focused(); focused && focused->active) {
    const auto* page = web_tab(shell, *focused->active);
    if (page != nullptr && page->has_view && page->failure && page->failure->covers_page) {
      visible.insert(*focused->active);
    }
  }
  return visible;
}

void cancel_unqualified_holds(Shell& shell, const std::set<ItemId>& wanted, const DiscardContext& context) {
  auto& state = shell.views;
  for (auto it = state.discard_holds.begin(); it != state.discard_holds.end();) {
    const ItemId tab = it->first;
    if (const auto* discarding = std::get_if<DiscardHold::Discarding>(&it->second.value)) {
      // The engine's report of the discard or its failure ends the hold.
      if (!may_discard(shell, tab, context) || wanted.contains(tab) || is_loading(shell, tab)) {
        if (shell.ports.engine) shell.ports.engine->cancel_discard(tab, discarding->serial);
      }
      ++it;
      continue;
    }
    const auto& probing = std::get<DiscardHold::Probing>(it->second.value);
    const auto* page = web_tab(shell, tab);
    const bool drop = page == nullptr || !page->has_view || is_loading(shell, tab) || !page->url ||
                      page->url->href() != probing.url || !may_discard(shell, tab, context) ||
                      wanted.contains(tab);
    if (!drop) {
      ++it;
      continue;
    }
    if (auto* timers = timers_of(shell)) actor::timers::cancel_tab_deadline(*timers, tab.ulid());
    it = state.discard_holds.erase(it);
  }
}

void note_left_screen(ResidencyState& state, const Shell& shell, const std::set<ItemId>& wanted,
                      const std::set<ItemId>& visible, Instant now) {
  auto left = [&](const std::set<ItemId>& before, const std::set<ItemId>& current) {
    for (const ItemId tab : before) {
      if (!current.contains(tab) && has_native_view(shell, tab)) state.left_screen_times[tab] = now;
    }
  };
  left(state.previous_wanted, wanted);
  left(state.previous_visible, visible);
  state.previous_wanted = wanted;
  state.previous_visible = visible;
}

void sample_memory(Shell& shell, const std::set<ItemId>& visible, Instant now) {
  auto& state = shell.views;
  if (!state.sleep_enabled && state.pressure == 0) return;
  if (state.last_memory_sample && now - *state.last_memory_sample < kMemorySampleInterval) return;
  std::vector<ItemId> tabs;
  for (const ItemId tab : shell.items.view_ids()) {
    if (visible.contains(tab)) continue;
    const bool dormant = std::binary_search(state.dormant.begin(), state.dormant.end(), tab);
    if (dormant && state.sampled_memory.contains(tab)) continue;
    tabs.push_back(tab);
  }
  if (tabs.empty()) return;
  if (shell.ports.engine) (void)shell.ports.engine->sample_page_memory(std::move(tabs));
  state.last_memory_sample = now;
}

void update_dormant_list(Shell& shell, const std::set<ItemId>& visible, Instant now) {
  auto& state = shell.views;
  std::erase_if(state.dormant_acknowledged,
                [&](const ItemId tab) { return !may_sleep(shell, tab, visible); });
  std::vector<ItemId> list;
  for (const ItemId tab : shell.items.view_ids()) {
    if (may_sleep(shell, tab, visible) && !state.dormant_acknowledged.contains(tab) &&
        is_idle(state, tab, state.sweep_interval, now)) {
      list.push_back(tab);
    }
  }
  if (list != state.dormant) send_dormant_list(shell, std::move(list));
}

// Arms the pump at the first instant at which a tab becomes idle enough to change its state.
void arm_next_check(Shell& shell, const std::set<ItemId>& wanted, const DiscardContext& context) {
  auto& state = shell.views;
  auto* timers = timers_of(shell);
  if (timers == nullptr) return;
  std::optional<Instant> next;
  auto consider = [&](Instant at) {
    if (at > context.now && (!next || at < *next)) next = at;
  };
  for (const ItemId tab : shell.items.view_ids()) {
    const auto last = last_activity(state, tab);
    if (!last || wanted.contains(tab)) continue;
    consider(*last + state.sweep_interval);
    consider(*last + under_pressure(state, state.sleep_after));
    consider(*last + under_pressure(state, state.memory_grace));
  }
  if (!next) return;
  if (state.armed_pump && *state.armed_pump > context.now && *state.armed_pump <= *next) return;
  state.armed_pump = next;
  actor::timers::arm_coalesced_deadline(*timers, next);
}

void start_discards(Shell& shell, const std::set<ItemId>& wanted, const DiscardContext& context) {
  auto& state = shell.views;
  struct Candidate {
    ItemId tab;
    std::optional<std::uint64_t> memory;
    std::optional<Instant> activity;
  };
  std::vector<Candidate> candidates;
  for (const ItemId tab : shell.items.view_ids()) {
    if (wanted.contains(tab) || state.discard_holds.contains(tab)) continue;
    if (const auto backoff = state.discard_backoffs.find(tab);
        backoff != state.discard_backoffs.end() && backoff->second > context.now) {
      continue;
    }
    if (!may_discard(shell, tab, context)) continue;
    Candidate candidate{tab, std::nullopt, last_activity(state, tab)};
    if (const auto it = state.sampled_memory.find(tab); it != state.sampled_memory.end()) {
      candidate.memory = it->second;
    }
    candidates.push_back(candidate);
  }
  const bool urgent = state.pressure == 2 || (state.sleep_enabled && over_limit(state, context.live));
  // Least recent activity first, tabs without activity before all; then item id.
  auto by_activity = [](const Candidate& a, const Candidate& b) {
    if (a.activity.has_value() != b.activity.has_value()) return !a.activity.has_value();
    if (a.activity && *a.activity != *b.activity) return *a.activity < *b.activity;
    return a.tab < b.tab;
  };
  std::sort(candidates.begin(), candidates.end(), [&](const Candidate& a, const Candidate& b) {
    if (urgent && a.memory != b.memory) {
      if (a.memory.has_value() != b.memory.has_value()) return a.memory.has_value();
      return *a.memory > *b.memory;
    }
    return by_activity(a, b);
  });
  for (const auto& candidate : candidates) {
    if (state.discard_holds.size() >= kMaxDiscardHolds) break;
    const auto* page = web_tab(shell, candidate.tab);
    if (page == nullptr || !page->url) continue;
    const std::uint64_t serial = ++state.discard_serial;
    const Instant deadline = context.now + state.probe_timeout;
    state.discard_holds.insert_or_assign(
        candidate.tab, DiscardHold{DiscardHold::Probing{std::string(page->url->href()), serial, deadline}});
    if (const auto listed = std::find(state.dormant.begin(), state.dormant.end(), candidate.tab);
        listed != state.dormant.end()) {
      auto shorter = state.dormant;
      shorter.erase(shorter.begin() + (listed - state.dormant.begin()));
      send_dormant_list(shell, std::move(shorter));
    }
    const bool admitted =
        shell.ports.engine && shell.ports.engine->probe_discard_safety(candidate.tab, serial);
    if (!admitted) {
      state.discard_holds.erase(candidate.tab);
      back_off(state, candidate.tab, context.now);
      continue;
    }
    if (auto* timers = timers_of(shell)) {
      actor::timers::arm_tab_deadline(*timers, candidate.tab.ulid(), serial, deadline);
    }
  }
}

}  // namespace

std::set<ItemId> wanted_views(const Shell& shell) {
  std::set<ItemId> wanted;
  const auto focused = shell.windows.focused();
  if (!focused || !focused->active || !in_space(shell, *focused->active, focused->space)) return wanted;
  wanted.insert(*focused->active);
  if (focused->split && focused->split->contains(*focused->active)) {
    const auto panes = focused->split->collect_leaves();
    if (std::all_of(panes.begin(), panes.end(),
                    [&](const ItemId pane) { return in_space(shell, pane, focused->space); })) {
      wanted.insert(panes.begin(), panes.end());
    }
  }
  return wanted;
}

std::size_t live_view_count(const Shell& shell) {
  return shell.items.view_ids().size();
}

void enforce_residency(Shell& shell) {
  auto focused = shell.windows.focused();
  if (!focused) return;
  const Instant now = now_of(shell);
  prune_closed(shell);
  retry_deferred_creations(shell, *focused, now);

  const auto wanted = wanted_views(shell);
  const auto visible = visible_tabs(shell, wanted);
  DiscardContext context{live_view_count(shell), warm_tabs(shell, wanted), now};
  cancel_unqualified_holds(shell, wanted, context);
  note_left_screen(shell.views, shell, wanted, visible, now);
  // The left-screen times just written change who is warm.
  context.warm = warm_tabs(shell, wanted);
  sample_memory(shell, visible, now);
  update_dormant_list(shell, visible, now);
  arm_next_check(shell, wanted, context);
  start_discards(shell, wanted, context);
}

void handle_settle_views(Shell& shell, actor::SettleViews&& /*command*/) {
  enforce_residency(shell);
}

}  // namespace corvane_app::shell::view_lifecycle
