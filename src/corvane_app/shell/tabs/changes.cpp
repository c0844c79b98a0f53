#include "corvane_app/shell/tabs/changes.hpp"

#include <algorithm>
#include <chrono>
#include <set>
#include <string>

#include "corvane_app/shell/settle.hpp"
#include "corvane_app/shell/tabs/lists.hpp"

namespace corvane_app::shell::tabs {

namespace {

using corvane_core::item::PageKind;
using corvane_core::item::SpaceSection;
using corvane_core::windows::Window;

corvane_core::ports::engine::Engine* engine_of(Shell& shell) {
  return shell.ports.engine.get();
}

Window* focused_window(Shell& shell) {
  const auto id = shell.windows.focused_id();
  return id ? shell.windows.get_mut(*id) : nullptr;
}

void append(std::vector<ViewEffect>& effects, std::vector<ViewEffect> more) {
  effects.insert(effects.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

// The root after `item` in its placement's root list; none when it is the last or not a root.
std::optional<ItemId> root_after(const Shell& shell, const Placement& placement, ItemId item) {
  const auto roots = shell.items.roots(placement);
  const auto at = std::ranges::find(roots, item);
  if (at == roots.end() || std::next(at) == roots.end()) return std::nullopt;
  return *std::next(at);
}

// The last-active time is recorded only while the wall clock reads a time the session can keep.
void stamp_last_active(Shell& shell, ItemId tab) {
  if (const auto ms = valid_wall_ms()) shell.tabs.last_active_ms[tab] = *ms;
}

void send_to_background(Shell& shell, ItemId tab) {
  shell.tabs.in_front.erase(tab);
  stamp_last_active(shell, tab);
}

void bring_to_front(Shell& shell, ItemId tab) {
  shell.tabs.in_front.insert(tab);
  stamp_last_active(shell, tab);
}

// The item and everything below it.
std::set<ItemId> subtree_of(const Shell& shell, ItemId root) {
  std::set<ItemId> found;
  std::vector<ItemId> pending{root};
  while (!pending.empty()) {
    const ItemId id = pending.back();
    pending.pop_back();
    if (!found.insert(id).second) continue;
    for (const ItemId child : shell.items.children(id)) pending.push_back(child);
  }
  return found;
}

// The tab to select from a non-empty closing list, by the "tabs.after-close" rule.
ItemId successor(const Shell& shell, const std::vector<ItemId>& list, std::optional<std::size_t> position) {
  switch (shell.settings.after_close) {
    case settings::AfterClose::Next:
      if (!position) return list.front();
      return *position < list.size() ? list[*position] : list.back();
    case settings::AfterClose::Previous:
      if (!position || *position == 0) return list.front();
      return list[std::min(*position - 1, list.size() - 1)];
    case settings::AfterClose::Recent:
      break;
  }
  // The latest activation wins; a tab never activated is older than any activated one, and among equal
  // times the greater identifier wins.
  const auto& activation_time = shell.tabs.seams.activation_time;
  const auto key = [&](ItemId tab) {
    return std::pair(activation_time ? activation_time(tab) : std::nullopt, tab);
  };
  return *std::ranges::max_element(list, {}, key);
}

// A favorite web tab that closes leaves an unloaded tab with its address and title in its place.
struct FavoriteReplacement {
  corvane_core::item::Url address;
  std::string title;
  std::optional<ItemId> following;
};

void replace_favorite(Shell& shell, const Placement& favorites, const FavoriteReplacement& replacement) {
  for (int attempt = 0; attempt < kReplacementAttempts; ++attempt) {
    const ItemId id = ItemId::generate();
    if (!shell.items.insert_unloaded_tab(id, favorites, replacement.address, replacement.title)) continue;
    if (replacement.following) (void)shell.items.move_tab_to_root(id, favorites, replacement.following);
    return;
  }
}

}  // namespace

void note_tab_activation(Shell& shell, ItemId tab) {
  if (const auto& step = shell.tabs.seams.note_tab_activation) step(tab);
}

void cancel_tab_hold(Shell& shell, ItemId tab) {
  if (const auto& step = shell.tabs.seams.cancel_tab_hold) step(tab);
}

std::optional<std::pair<ItemId, std::vector<ViewEffect>>> insert_new_tab(Shell& shell, bool after_current) {
  const auto window = shell.windows.focused();
  if (!window || profile_deleting(shell, window->profile)) return std::nullopt;
  const Placement today = corvane_core::item::in_space(window->space, SpaceSection::Today);
  // A fresh identifier from the clock is unique; a refusal is the tree at its limit, which another
  // identifier would not change.
  const ItemId id = ItemId::generate();
  if (!shell.items.insert_tab(id, today)) return std::nullopt;
  if (after_current && window->active) {
    const auto current = shell.items.get(*window->active);
    if (current && !current->parent && current->placement == today) {
      // The new tab stands last, so a current tab that was last already has it right after.
      const auto following = root_after(shell, today, *window->active);
      if (following && *following != id) (void)shell.items.move_tab_to_root(id, today, following);
    }
  }
  return std::pair(id, select_tab(shell, id));
}

std::optional<std::pair<ItemId, std::vector<ViewEffect>>> insert_new_tab(Shell& shell) {
  return insert_new_tab(shell, shell.settings.new_tab_position == settings::NewTabPosition::AfterCurrent);
}

std::vector<ViewEffect> select_tab(Shell& shell, ItemId tab) {
  Window* window = focused_window(shell);
  if (!window || !tab_in_space(shell, tab, window->profile, window->space)) return {};
  auto* engine = engine_of(shell);
  for (auto& [opened, record] : shell.tabs.openers) record.foreground = false;
  if (shell.tabs.fullscreen && shell.tabs.fullscreen->tab != tab) {
    const ItemId fullscreen = shell.tabs.fullscreen->tab;
    shell.tabs.fullscreen.reset();
    if (engine) (void)engine->exit_fullscreen(fullscreen);
  }
  const std::optional<ItemId> old = window->active;
  window->active = tab;
  const std::optional<corvane_core::split::Pane> split = window->split;
  const ProfileId profile = window->profile;
  const SpaceId space = window->space;
  if (old && *old != tab) {
    // Tabs side by side in one split stay on screen together, so the old one's video stays where it is.
    const bool side_by_side = split && split->contains(*old) && split->contains(tab);
    if (!side_by_side && shell.settings.automatic_pip && engine) (void)engine->automatic_pip(*old, true);
    send_to_background(shell, *old);
  }
  if (engine) (void)engine->automatic_pip(tab, false);
  bring_to_front(shell, tab);
  note_tab_activation(shell, tab);
  std::vector<ViewEffect> effects;
  if (split && split->contains(tab) && panes_in_space(shell, *split, profile, space)) {
    for (const ItemId pane : split->collect_leaves()) {
      if (pane == tab) continue;
      note_tab_activation(shell, pane);
      append(effects, shell.items.ensure_view(pane));
    }
  }
  append(effects, shell.items.ensure_view(tab));
  return effects;
}

std::vector<ViewEffect> after_close_choice(Shell& shell, ProfileId profile, SpaceId space,
                                           std::optional<std::size_t> position) {
  const auto list = closing_list(shell, profile, space);
  if (list.empty()) {
    // A private window with no tab left closes; any other space never stays without a tab.
    const auto record = shell.profiles.get(profile);
    if (record && record->kind == corvane_core::profiles::ProfileKind::Incognito) return {};
    auto inserted = insert_new_tab(shell);
    return inserted ? std::move(inserted->second) : std::vector<ViewEffect>{};
  }
  return select_tab(shell, successor(shell, list, position));
}

SettleFlags close_tab_in_focused_window(Shell& shell, ItemId tab) {
  const auto window = shell.windows.focused();
  if (!window || !focused_space_holds_tab(shell, tab) || only_blank_tab(shell, tab)) return 0;
  const ProfileId profile = window->profile;
  const SpaceId space = window->space;
  const auto item = shell.items.get(tab);
  const auto* state = item ? item->tab() : nullptr;
  if (state == nullptr) return 0;

  forget_tab_subtree(shell, tab);
  if (shell.tabs.fullscreen && shell.tabs.fullscreen->tab == tab) shell.tabs.fullscreen.reset();
  shell.tabs.openers.erase(tab);

  // A favorite keeps its place in the row as an unloaded tab; anything else can be reopened later.
  const Placement favorites = corvane_core::item::favorites(space);
  std::optional<FavoriteReplacement> replacement;
  std::optional<corvane_core::session::PersistedClosedTab> closed;
  if (state->kind == PageKind::Web && state->url && !item->parent && item->placement == favorites) {
    replacement = FavoriteReplacement{*state->url, state->title, root_after(shell, favorites, tab)};
  } else {
    closed = closed_tab_record(shell, tab);
  }
  cancel_tab_hold(shell, tab);

  bool was_current = false;
  if (Window* shown = shell.windows.get_mut(window->id)) {
    if (shown->split) shown->split = shown->split->remove(tab);
    if (shown->active == tab) {
      shown->active.reset();
      was_current = true;
    }
  }
  const auto before = closing_list(shell, profile, space);
  const auto at = std::ranges::find(before, tab);
  const std::optional<std::size_t> position =
      at == before.end() ? std::nullopt : std::optional<std::size_t>(at - before.begin());

  auto effects = shell.items.remove(tab);
  if (closed) remember_closed_tab(shell, std::move(*closed));
  if (was_current) append(effects, after_close_choice(shell, profile, space, position));
  if (replacement) replace_favorite(shell, favorites, *replacement);
  return corvane_app::shell::settle(shell, std::move(effects));
}

SettleFlags close_tab_anywhere(Shell& shell, ItemId tab) {
  if (focused_space_holds_tab(shell, tab)) return close_tab_in_focused_window(shell, tab);
  if (!shell.items.get(tab)) return 0;
  const auto removed = subtree_of(shell, tab);

  forget_tab_subtree(shell, tab);
  shell.tabs.openers.erase(tab);
  if (shell.tabs.fullscreen && removed.contains(shell.tabs.fullscreen->tab)) shell.tabs.fullscreen.reset();
  cancel_tab_hold(shell, tab);

  auto effects = shell.items.remove(tab);
  for (const WindowId id : shell.windows.order()) {
    Window* window = shell.windows.get_mut(id);
    if (window == nullptr) continue;
    for (const ItemId gone : removed) {
      if (window->split && window->split->contains(gone)) window->split = window->split->remove(gone);
    }
    if (window->active && removed.contains(*window->active)) {
      const auto first = today_root_tabs(shell, window->space);
      window->active = first.empty() ? std::nullopt : std::optional<ItemId>(first.front());
      if (window->active) shell.tabs.in_front.insert(*window->active);
    }
  }
  return corvane_app::shell::settle(shell, std::move(effects));
}

SettleFlags close_tab_and_settle(Shell& shell, ItemId tab) {
  return close_tab_anywhere(shell, tab);
}

void forget_tab_subtree(Shell& shell, ItemId tab) {
  auto* engine = engine_of(shell);
  std::vector<ItemId> pending{tab};
  for (std::size_t visited = 0; !pending.empty() && visited < kMaxForgottenItems; ++visited) {
    const ItemId id = pending.back();
    pending.pop_back();
    if (const auto& forget = shell.tabs.seams.forget_tab_state) forget(id);
    shell.tabs.openers.erase(id);
    shell.tabs.in_front.erase(id);
    shell.tabs.last_active_ms.erase(id);
    if (const auto profile = space_profile_of_item(shell, id); profile && engine) {
      engine->forget_discarded_state(*profile, id);
    }
    const auto children = shell.items.children(id);
    pending.insert(pending.end(), children.rbegin(), children.rend());
  }
}

std::optional<corvane_core::session::PersistedClosedTab> closed_tab_record(const Shell& shell, ItemId tab) {
  const auto item = shell.items.get(tab);
  if (!item || item->is_folder() || !corvane_core::item::is_space_section(item->placement))
    return std::nullopt;
  const auto space = shell.spaces.get(corvane_core::item::space_of(item->placement));
  if (!space) return std::nullopt;
  const auto profile = shell.profiles.get(space->profile);
  if (profile && profile->kind == corvane_core::profiles::ProfileKind::Incognito) return std::nullopt;
  const auto* state = item->tab();
  if (state == nullptr || !state->url) return std::nullopt;

  corvane_core::session::PersistedClosedTab record;
  record.profile = space->profile;
  record.space = space->id;
  record.url = std::string(state->url->href());
  record.title = state->title;
  record.zoom = state->zoom;
  // The wall clock is read once: the record's identifier and its closing time come from the same instant.
  if (const auto ms = valid_wall_ms()) {
    const std::chrono::system_clock::time_point at{std::chrono::milliseconds(*ms)};
    record.session_id = corvane_core::ids::ClosedSessionId::generate_at(at);
    record.closed_at_ms = *ms;
  }
  return record;
}

void remember_closed_tab(Shell& shell, corvane_core::session::PersistedClosedTab record) {
  while (shell.recently_closed.size() >= kMaxRecentlyClosed) shell.recently_closed.pop_front();
  shell.recently_closed.push_back(std::move(record));
}

}  // namespace corvane_app::shell::tabs
