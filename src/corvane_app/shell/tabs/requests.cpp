#include "corvane_app/shell/tabs/requests.hpp"

#include <algorithm>
#include <utility>

#include "corvane_app/shell/operations.hpp"
#include "corvane_app/shell/settle.hpp"
#include "corvane_app/shell/tabs/changes.hpp"
#include "corvane_app/shell/tabs/lists.hpp"
#include "corvane_core/navigation.hpp"

namespace corvane_app::shell::tabs {

namespace {

using corvane_core::item::SpaceSection;

// Moves the new tab beside the hint's anchor when the anchor is a root of the same section.
void place_by_hint(Shell& shell, ItemId tab, const Placement& today, const actor::PlacementHint& hint) {
  if (hint.anchor == tab) return;
  const auto anchor = shell.items.get(hint.anchor);
  if (!anchor || anchor->parent || !(anchor->placement == today)) return;
  if (hint.side == kBeforeAnchor) {
    (void)shell.items.move_tab_to_root(tab, today, hint.anchor);
  } else if (hint.side == kAfterAnchor) {
    const auto roots = shell.items.roots(today);
    const auto at = std::ranges::find(roots, hint.anchor);
    const auto following = at == roots.end() ? roots.end() : std::next(at);
    if (following == roots.end() || *following == tab) return;  // the new tab already stands last
    (void)shell.items.move_tab_to_root(tab, today, *following);
  }
}

}  // namespace

std::optional<ItemId> open_tab(Shell& shell, ProfileId profile, SpaceId space, std::string_view address,
                               std::optional<actor::PlacementHint> hint, bool select) {
  const auto url = corvane_core::navigation::web_address(address);
  if (!url) return std::nullopt;
  const auto record = shell.profiles.get(profile);
  if (!record || record->kind == corvane_core::profiles::ProfileKind::Incognito ||
      profile_deleting(shell, profile)) {
    return std::nullopt;
  }
  const auto window = shell.windows.focused();
  if (!window || window->profile != profile) return std::nullopt;
  const auto target = shell.spaces.get(space);
  if (!target || target->profile != profile) return std::nullopt;

  const Placement today = corvane_core::item::in_space(space, SpaceSection::Today);
  const ItemId tab = ItemId::generate();
  if (!shell.items.insert_tab(tab, today)) return std::nullopt;
  if (hint) place_by_hint(shell, tab, today, *hint);

  std::vector<ViewEffect> effects;
  if (select) effects = select_tab(shell, tab);
  auto navigation = shell.items.navigate(tab, url->href());
  effects.insert(effects.end(), std::make_move_iterator(navigation.begin()),
                 std::make_move_iterator(navigation.end()));
  const SettleFlags flags = corvane_app::shell::settle(shell, std::move(effects));

  // A refused creation leaves the tab without a view, showing that its view could not be made: such a tab
  // is of no use to whoever asked for it.
  if ((flags & operations::kFlagRejected) != 0) {
    const auto state = shell.items.tab(tab);
    if (state && !state->has_view && state->failure &&
        state->failure->reason == corvane_core::item::kReasonViewNotCreated) {
      (void)close_tab_anywhere(shell, tab);
      return std::nullopt;
    }
  }
  return tab;
}

void handle_open_tab(Shell& shell, actor::OpenTab&& command) {
  std::optional<ItemId> opened;
  const auto window = shell.windows.focused();
  if (window && command.request) {
    opened = open_tab(shell, window->profile, window->space, command.request->url, command.request->placement,
                      true);
  }
  std::move(command.completion).finish(opened);
}

std::vector<WindowTab> window_tabs(const Shell& shell, ProfileId profile) {
  const auto window = shell.windows.focused();
  if (!window || window->profile != profile) return {};
  const auto space = shell.spaces.get(window->space);
  if (!space || space->profile != profile) return {};
  std::vector<WindowTab> tabs;
  for (const ItemId id : today_root_tabs(shell, window->space)) {
    const auto state = shell.items.tab(id);
    if (!state) continue;
    tabs.push_back(WindowTab{id, state->title,
                             state->url ? std::optional<std::string>(state->url->href()) : std::nullopt});
  }
  return tabs;
}

}  // namespace corvane_app::shell::tabs
