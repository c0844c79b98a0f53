// The discard protocol with the engine: a probe asks whether the page may go, a discard takes the view away,
// and every answer is checked against the tab's current hold (serial, state, profile) before it acts, since
// answers arrive in any order relative to the shell's own changes.

#include <utility>

#include "corvane_app/actor/timers.hpp"
#include "corvane_app/shell/blocker.hpp"
#include "corvane_app/shell/shell.hpp"
#include "corvane_app/shell/view_lifecycle/operations.hpp"
#include "corvane_app/shell/view_lifecycle/rules.hpp"

namespace corvane_app::shell::view_lifecycle {
namespace {

void cancel_probe_deadline(Shell& shell, ItemId tab) {
  if (auto* timers = timers_of(shell)) actor::timers::cancel_tab_deadline(*timers, tab.ulid());
}

// The discarding hold of the tab with this serial, reported for the tab's own profile.
DiscardHold::Discarding* matching_discard(Shell& shell, ProfileId profile, ItemId tab, std::uint64_t serial) {
  auto& holds = shell.views.discard_holds;
  const auto it = holds.find(tab);
  if (it == holds.end()) return nullptr;
  auto* discarding = std::get_if<DiscardHold::Discarding>(&it->second.value);
  if (discarding == nullptr || discarding->serial != serial || tab_profile(shell, tab) != profile) {
    return nullptr;
  }
  return discarding;
}

// What the person asked for while the engine discarded: the navigation, else the view when it is needed.
std::vector<corvane_core::items::ViewEffect> restore_effects(Shell& shell, ItemId tab,
                                                             const DiscardHold::Discarding& hold) {
  if (hold.navigation) return shell.items.navigate(tab, *hold.navigation);
  if (hold.needs_view || wanted_views(shell).contains(tab)) return shell.items.ensure_view(tab);
  return {};
}

void finish(Shell& shell, ItemId tab) {
  auto& hooks = shell.views.hooks;
  if (hooks.apply_layout) hooks.apply_layout(shell);
  enforce_residency(shell);
  if (hooks.publish_tab) hooks.publish_tab(shell, tab);
}

// The discard failed: the hold ends, the tab backs off, and what the person asked for meanwhile runs.
void end_failed_discard(Shell& shell, ItemId tab) {
  auto& state = shell.views;
  const auto it = state.discard_holds.find(tab);
  if (it == state.discard_holds.end()) return;
  const auto hold = std::get<DiscardHold::Discarding>(std::move(it->second.value));
  state.discard_holds.erase(it);
  back_off(state, tab, now_of(shell));
  (void)blocker::create_views_gated(shell, restore_effects(shell, tab, hold));
  if (hold.reload && has_native_view(shell, tab) && shell.ports.engine) (void)shell.ports.engine->reload(tab);
  finish(shell, tab);
}

}  // namespace

void cancel_tab_hold(Shell& shell, ItemId tab) {
  auto& holds = shell.views.discard_holds;
  const auto it = holds.find(tab);
  if (it == holds.end()) return;
  if (auto* discarding = std::get_if<DiscardHold::Discarding>(&it->second.value)) {
    discarding->needs_view = true;
    if (shell.ports.engine) shell.ports.engine->cancel_discard(tab, discarding->serial);
    return;
  }
  holds.erase(it);
  cancel_probe_deadline(shell, tab);
}

void note_tab_activation(Shell& shell, ItemId tab) {
  cancel_tab_hold(shell, tab);
  shell.views.activation_times.insert_or_assign(tab, now_of(shell));
}

void note_view_created(Shell& shell, ItemId tab) {
  shell.views.view_creation_times.insert_or_assign(tab, now_of(shell));
  shell.views.left_screen_times.erase(tab);
}

void forget_activity(Shell& shell, ItemId tab) {
  auto& state = shell.views;
  state.view_creation_times.erase(tab);
  state.left_screen_times.erase(tab);
  state.activation_times.erase(tab);
  state.dormant_acknowledged.erase(tab);
  shell.blocker.stale_filter_tabs.erase(tab);
}

void forget_tab(Shell& shell, ItemId tab) {
  auto& state = shell.views;
  forget_activity(shell, tab);
  if (state.discard_holds.erase(tab) != 0) cancel_probe_deadline(shell, tab);
  state.discard_backoffs.erase(tab);
  state.sampled_memory.erase(tab);
  state.dormant_generations.erase(tab);
  state.parked.erase(tab);
  std::erase_if(state.deferred_creations, [&](const DeferredCreation& record) { return record.tab == tab; });
}

void handle_discard_probe(Shell& shell, ItemId tab, std::uint64_t serial, bool safe) {
  auto& state = shell.views;
  const auto it = state.discard_holds.find(tab);
  if (it == state.discard_holds.end()) return;
  const auto* probing = std::get_if<DiscardHold::Probing>(&it->second.value);
  if (probing == nullptr || probing->serial != serial) return;
  cancel_probe_deadline(shell, tab);
  const Instant now = now_of(shell);
  const bool in_time = now < probing->deadline;
  if (!safe || !in_time) {
    state.discard_holds.erase(it);
    back_off(state, tab, now);
    enforce_residency(shell);
    return;
  }
  const auto wanted = wanted_views(shell);
  const auto* page = web_tab(shell, tab);
  const DiscardContext context{live_view_count(shell), warm_tabs(shell, wanted), now};
  const bool qualifies = !wanted.contains(tab) && page != nullptr && page->has_view &&
                         !is_loading(shell, tab) && page->url && page->url->href() == probing->url &&
                         may_discard(shell, tab, context);
  if (!qualifies) {
    state.discard_holds.erase(it);
    enforce_residency(shell);
    return;
  }
  it->second.value = DiscardHold::Discarding{serial, std::nullopt, false, false};
  const bool admitted = shell.ports.engine && shell.ports.engine->discard_view(tab, serial);
  if (!admitted) {
    if (tab_profile(shell, tab)) {
      end_failed_discard(shell, tab);
      return;
    }
    state.discard_holds.erase(tab);
    back_off(state, tab, now);
  }
  enforce_residency(shell);
}

void expire_discard_hold(Shell& shell, ItemId tab, std::uint64_t serial) {
  auto& state = shell.views;
  const auto it = state.discard_holds.find(tab);
  if (it == state.discard_holds.end()) return;
  const auto* probing = std::get_if<DiscardHold::Probing>(&it->second.value);
  if (probing == nullptr || probing->serial != serial) return;
  state.discard_holds.erase(it);
  back_off(state, tab, now_of(shell));
  enforce_residency(shell);
}

void handle_tab_deadline(Shell& shell, actor::TabDeadline&& command) {
  expire_discard_hold(shell, ItemId(command.tab), command.discard_serial);
}

void handle_view_discarded(Shell& shell, ProfileId profile, ItemId tab, std::uint64_t serial) {
  auto* discarding = matching_discard(shell, profile, tab, serial);
  if (discarding == nullptr) return;
  const DiscardHold::Discarding hold = std::move(*discarding);
  shell.views.discard_holds.erase(tab);
  forget_activity(shell, tab);
  if (!shell.items.mark_view_discarded(tab)) return;
  (void)blocker::create_views_gated(shell, restore_effects(shell, tab, hold));
  finish(shell, tab);
}

void handle_discard_failed(Shell& shell, ProfileId profile, ItemId tab, std::uint64_t serial) {
  if (matching_discard(shell, profile, tab, serial) == nullptr) return;
  end_failed_discard(shell, tab);
}

void handle_dormant_ack(Shell& shell, ProfileId profile, ItemId tab, std::uint64_t generation) {
  auto& state = shell.views;
  if (tab_profile(shell, tab) != profile || !has_native_view(shell, tab)) return;
  const auto it = state.dormant_generations.find(tab);
  if (it == state.dormant_generations.end() || generation < it->second) return;
  state.dormant_acknowledged.insert(tab);
  enforce_residency(shell);
}

void record_page_memory(Shell& shell, ProfileId profile, ItemId tab, std::uint64_t bytes) {
  if (tab_profile(shell, tab) != profile || !has_native_view(shell, tab)) return;
  shell.views.sampled_memory.insert_or_assign(tab, bytes);
}

}  // namespace corvane_app::shell::view_lifecycle
