// What the engine reports about views besides discards: lost web content, views it retired, creations that
// failed; and the spare view kept warm after page loads.

#include <algorithm>
#include <string>
#include <utility>

#include "corvane_app/shell/blocker.hpp"
#include "corvane_app/shell/shell.hpp"
#include "corvane_app/shell/view_lifecycle/operations.hpp"
#include "corvane_app/shell/view_lifecycle/rules.hpp"
#include "corvane_base/log.hpp"

namespace corvane_app::shell::view_lifecycle {
namespace {

constexpr std::string_view kLogTarget = "corvane_app::shell::view_lifecycle";

struct LossOutcome {
  bool crash_loop = false;
};

// The steps every loss of web content shares: the hold is cancelled, the crash time noted, the view torn
// down and the lost-content mark set for a tab that was shown. Answers whether it is a crash loop.
LossOutcome tear_down_lost_view(Shell& shell, ItemId tab, bool shown, Instant now) {
  auto& state = shell.views;
  cancel_tab_hold(shell, tab);
  LossOutcome outcome;
  if (const auto previous = state.crash_times.find(tab); previous != state.crash_times.end()) {
    outcome.crash_loop = now - previous->second < kCrashLoopWindow;
  }
  state.crash_times.insert_or_assign(tab, now);
  state.discard_holds.erase(tab);
  forget_activity(shell, tab);
  (void)shell.items.mark_view_discarded(tab);
  if (shown) {
    state.lost_content.insert(tab);
  } else {
    state.lost_content.erase(tab);
  }
  return outcome;
}

}  // namespace

void handle_content_terminated(Shell& shell, ItemId tab) {
  if (!shell.items.tab(tab)) return;
  const auto focused = shell.windows.focused();
  const bool shown = focused && focused->active == tab;
  const auto outcome = tear_down_lost_view(shell, tab, shown, now_of(shell));
  // Content that died twice within 30 s is not brought back until the person asks for the tab again.
  if (shown && !outcome.crash_loop) (void)blocker::create_views_gated(shell, shell.items.ensure_view(tab));
  auto& hooks = shell.views.hooks;
  if (shown) {
    if (hooks.apply_layout) hooks.apply_layout(shell);
    enforce_residency(shell);
  }
  if (hooks.publish_tab) hooks.publish_tab(shell, tab);
}

void handle_views_retired(Shell& shell, ProfileId profile, const std::vector<ItemId>& tabs) {
  const Instant now = now_of(shell);
  std::vector<ItemId> looping_shown;
  std::vector<ItemId> recreated;
  for (const ItemId tab : tabs) {
    if (tab_profile(shell, tab) != profile) continue;
    const bool shown = shell.views.previous_visible.contains(tab);
    const auto outcome = tear_down_lost_view(shell, tab, shown, now);
    if (!shown) continue;
    if (outcome.crash_loop) {
      looping_shown.push_back(tab);
      continue;
    }
    (void)blocker::create_views_gated(shell, shell.items.ensure_view(tab));
    recreated.push_back(tab);
  }
  auto& hooks = shell.views.hooks;
  if (hooks.settle) hooks.settle(shell);
  const auto focused_id = shell.windows.focused_id();
  if (!focused_id) return;
  auto* window = shell.windows.get_mut(*focused_id);
  if (window == nullptr || !window->active ||
      std::find(looping_shown.begin(), looping_shown.end(), *window->active) == looping_shown.end()) {
    return;
  }
  const auto replacement = std::find_if(recreated.begin(), recreated.end(),
                                        [&](const ItemId tab) { return has_native_view(shell, tab); });
  if (replacement == recreated.end()) return;
  window->active = *replacement;
  note_tab_activation(shell, *replacement);
}

void handle_view_create_failed(Shell& shell, ItemId tab) {
  corvane_base::log::warn(kLogTarget, "view-create: native failure or presentation retirement",
                          {{"tab", tab.ulid().to_string()}});
  auto& state = shell.views;
  forget_activity(shell, tab);
  if (state.discard_holds.erase(tab) != 0) {
    if (auto* timers = timers_of(shell)) actor::timers::cancel_tab_deadline(*timers, tab.ulid());
  }
  shell.items.view_creation_failed(tab);
  auto& hooks = state.hooks;
  const auto focused_id = shell.windows.focused_id();
  auto* window = focused_id ? shell.windows.get_mut(*focused_id) : nullptr;
  if (window == nullptr || !window->split || !window->split->contains(tab)) {
    if (hooks.apply_layout) hooks.apply_layout(shell);
    if (hooks.publish_tab) hooks.publish_tab(shell, tab);
    return;
  }
  // A pane without a view leaves the split; a split of one pane is no split.
  auto rest = window->split->remove(tab);
  if (rest && rest->as_leaf() != nullptr) rest.reset();
  const auto remaining = window->split->collect_leaves();
  window->split = rest;
  if (window->active == tab) {
    const auto next = std::find_if(remaining.begin(), remaining.end(), [&](const ItemId pane) {
      return pane != tab && has_native_view(shell, pane);
    });
    if (next != remaining.end()) {
      window->active = *next;
      (void)blocker::create_views_gated(shell, shell.items.ensure_view(*next));
    }
  }
  if (shell.ready && hooks.schedule_session_save) hooks.schedule_session_save(shell);
  if (hooks.apply_layout) hooks.apply_layout(shell);
  if (hooks.publish_items) hooks.publish_items(shell);
}

void abandon_view_creation(Shell& shell, ItemId tab) {
  forget_activity(shell, tab);
  const auto before = shell.items.tab(tab);
  shell.items.view_creation_failed(tab);
  if (before && shell.items.tab(tab) && shell.items.tab(tab)->title != before->title) {
    (void)shell.items.set_title(tab, before->title);
  }
}

void warm_spare_view(Shell& shell, ItemId tab) {
  std::optional<ProfileId> profile = tab_profile(shell, tab);
  if (!profile) {
    if (const auto focused = shell.windows.focused()) profile = focused->profile;
  }
  if (!profile) profile = shell.profiles.default_profile();
  if (!profile) return;
  // A profile the registry does not hold (yet) is prepared as the default kind.
  const auto record = shell.profiles.get(*profile);
  const auto kind = record ? record->kind : corvane_core::profiles::ProfileKind::Default;
  if (shell.ports.engine) shell.ports.engine->warm_spare(kind, *profile);
  shell.views.last_page_load = now_of(shell);
}

void release_idle_spare(Shell& shell) {
  auto& state = shell.views;
  if (!state.last_page_load || now_of(shell) - *state.last_page_load < kSpareIdle) return;
  if (shell.ports.engine) shell.ports.engine->release_spare();
  state.last_page_load.reset();
}

}  // namespace corvane_app::shell::view_lifecycle
