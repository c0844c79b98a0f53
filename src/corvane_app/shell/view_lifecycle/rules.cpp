#include "corvane_app/shell/view_lifecycle/rules.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

#include "corvane_app/shell/shell.hpp"
#include "corvane_app/shell/view_lifecycle/operations.hpp"
#include "corvane_core/items.hpp"
#include "corvane_core/time.hpp"

namespace corvane_app::shell::view_lifecycle {

Instant now_of(const Shell& shell) {
  return shell.views.clock();
}

actor::timers::TimerState* timers_of(Shell& shell) {
  if (!shell.actor.queue) return nullptr;
  return &shell.actor.queue->timers;
}

const corvane_core::item::TabState* web_tab(const Shell& shell, ItemId tab) {
  const auto& all = shell.items.all();
  const auto it = all.find(tab);
  if (it == all.end()) return nullptr;
  const auto* state = it->second.tab();
  if (state == nullptr || state->kind != corvane_core::item::PageKind::Web) return nullptr;
  return state;
}

bool has_native_view(const Shell& shell, ItemId tab) {
  const auto* state = web_tab(shell, tab);
  return state != nullptr && state->has_view;
}

bool is_loading(const Shell& shell, ItemId tab) {
  const auto& pending = shell.items.pending();
  const auto it = pending.find(tab);
  return it != pending.end() && it->second.address.has_value();
}

std::optional<Instant> last_activity(const ResidencyState& state, ItemId tab) {
  std::optional<Instant> latest;
  for (const auto* times : {&state.activation_times, &state.view_creation_times, &state.left_screen_times}) {
    if (const auto it = times->find(tab); it != times->end() && (!latest || it->second > *latest)) {
      latest = it->second;
    }
  }
  return latest;
}

bool is_idle(const ResidencyState& state, ItemId tab, Duration threshold, Instant now) {
  const auto last = last_activity(state, tab);
  return last && now - *last >= threshold;
}

Duration under_pressure(const ResidencyState& state, Duration threshold) {
  return state.pressure == 0 ? threshold : std::min(threshold, kPressureIdleCap);
}

bool over_limit(const ResidencyState& state, std::size_t live) {
  return !state.deferred_creations.empty() || live > state.effective_budget;
}

WarmTabs warm_tabs(const Shell& shell, const std::set<ItemId>& wanted) {
  const auto& state = shell.views;
  std::vector<std::pair<std::optional<Instant>, ItemId>> candidates;
  for (const ItemId tab : shell.items.view_ids()) {
    if (!wanted.contains(tab)) candidates.emplace_back(last_activity(state, tab), tab);
  }
  // Most recent first; tabs without activity last; ties by ascending item id.
  std::stable_sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
    if (a.first.has_value() != b.first.has_value()) return a.first.has_value();
    if (a.first && *a.first != *b.first) return *a.first > *b.first;
    return a.second < b.second;
  });
  WarmTabs warm;
  if (!candidates.empty()) warm.head = candidates.front().second;
  for (std::size_t i = 0; i < candidates.size() && i < state.effective_spares; ++i) {
    warm.tabs.insert(candidates[i].second);
  }
  return warm;
}

bool may_discard(const Shell& shell, ItemId tab, const DiscardContext& context) {
  const auto& state = shell.views;
  if (is_excepted(shell, tab) || keeps_view_resident(shell, tab)) return false;
  if (state.pressure == 2) return true;
  if (state.sleep_enabled && over_limit(state, context.live)) return true;
  if (!state.sleep_enabled) return false;
  const auto sampled = state.sampled_memory.find(tab);
  const bool over_budget = sampled != state.sampled_memory.end() && sampled->second >= state.memory_budget;
  if (!context.warm.tabs.contains(tab) &&
      is_idle(state, tab, under_pressure(state, state.sleep_after), context.now)) {
    return true;
  }
  // The most recently active hidden tab is never discarded for its memory alone.
  return over_budget && context.warm.head != tab &&
         is_idle(state, tab, under_pressure(state, state.memory_grace), context.now);
}

bool may_sleep(const Shell& shell, ItemId tab, const std::set<ItemId>& visible) {
  const auto& state = shell.views;
  if (!state.sleep_enabled || is_excepted(shell, tab) || keeps_view_resident(shell, tab)) return false;
  if (visible.contains(tab) || state.discard_holds.contains(tab)) return false;
  const auto* page = web_tab(shell, tab);
  return page != nullptr && page->has_view && !is_loading(shell, tab) && page->url.has_value();
}

void back_off(ResidencyState& state, ItemId tab, Instant now) {
  state.discard_backoffs.insert_or_assign(tab, now + state.discard_backoff);
}

void send_dormant_list(Shell& shell, std::vector<ItemId> list) {
  auto& state = shell.views;
  ++state.dormant_generation;
  std::map<ItemId, std::uint64_t> generations;
  for (const ItemId tab : list) {
    const bool listed_before = std::binary_search(state.dormant.begin(), state.dormant.end(), tab);
    const auto kept = state.dormant_generations.find(tab);
    generations.emplace(tab, listed_before && kept != state.dormant_generations.end()
                                 ? kept->second
                                 : state.dormant_generation);
  }
  // An acknowledged tab keeps the generation it was acknowledged under.
  for (const ItemId tab : state.dormant_acknowledged) {
    if (const auto kept = state.dormant_generations.find(tab); kept != state.dormant_generations.end()) {
      generations.emplace(tab, kept->second);
    }
  }
  state.dormant_generations = std::move(generations);
  state.dormant = list;
  if (shell.ports.engine) shell.ports.engine->set_dormant(std::move(list), state.dormant_generation);
}

// --- Tests other areas use -------------------------------------------------------------------------------

bool keeps_view_resident(const Shell& shell, ItemId tab) {
  const auto state = shell.items.tab(tab);
  if (!state) return false;
  if (corvane_core::items::is_audible(*state)) return true;
  return state->capture && (state->capture->camera || state->capture->microphone);
}

bool is_excepted(const Shell& shell, ItemId tab) {
  const auto* page = web_tab(shell, tab);
  if (page == nullptr || !page->url) return false;
  std::string_view host = page->url->hostname();
  while (host.ends_with('.')) host.remove_suffix(1);
  if (host.empty()) return false;
  const auto& patterns = shell.views.exceptions;
  return std::any_of(patterns.begin(), patterns.end(), [&](const std::string& pattern) {
    return !pattern.empty() && corvane_core::time::site_covers(pattern, host);
  });
}

PendingUrl pending_url(const Shell& shell, ItemId tab) {
  const auto& state = shell.views;
  for (const auto& record : state.deferred_creations) {
    if (record.tab == tab) return PendingUrl{PendingUrlKind::Queued, record.url};
  }
  if (const auto it = state.parked.find(tab); it != state.parked.end()) {
    return PendingUrl{PendingUrlKind::Parked, it->second};
  }
  return PendingUrl{};
}

}  // namespace corvane_app::shell::view_lifecycle
