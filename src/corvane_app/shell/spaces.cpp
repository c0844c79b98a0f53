#include "corvane_app/shell/spaces.hpp"

#include <algorithm>
#include <utility>

#include "corvane_app/shell/operations.hpp"
#include "corvane_app/shell/projection/items.hpp"
#include "corvane_app/shell/session_save.hpp"
#include "corvane_app/shell/settle.hpp"
#include "corvane_app/shell/shell.hpp"
#include "corvane_app/shell/tabs/changes.hpp"
#include "corvane_app/shell/tabs/lists.hpp"

namespace corvane_app::shell::spaces {

namespace {

using corvane_core::item::Placement;
using corvane_core::item::SpaceSection;
using corvane_core::windows::Window;
using corvane_ipc::operation::OperationOutcome;
using corvane_ipc::operation::OperationReason;

OperationDisposition answer(OperationOutcome outcome, OperationReason reason) {
  OperationDisposition disposition;
  disposition.outcome = outcome;
  disposition.reason = reason;
  return disposition;
}

OperationDisposition rejected(OperationReason reason) {
  return answer(OperationOutcome::Rejected, reason);
}
OperationDisposition unchanged() {
  return answer(OperationOutcome::NoOp, OperationReason::StateUnchanged);
}
OperationDisposition applied() {
  return answer(OperationOutcome::Applied, OperationReason::MutationApplied);
}

OperationDisposition from_flags(tabs::SettleFlags flags) {
  return operations::outcome_from_flags(flags);
}

tabs::SettleFlags settle_effects(Shell& shell, std::vector<ViewEffect> effects) {
  return corvane_app::shell::settle(shell, std::move(effects));
}

Window* focused_window(Shell& shell) {
  const auto id = shell.windows.focused_id();
  return id ? shell.windows.get_mut(*id) : nullptr;
}

// A change the front end should see although nothing settled: the next revision, a save, the items.
void project_change(Shell& shell) {
  if (shell.ready) {
    ++shell.projection_revision;
    note_session_change(shell);
  }
  projection::publish_items(shell);
}

bool space_of_profile(const Shell& shell, SpaceId space, ProfileId profile) {
  const auto record = shell.spaces.get(space);
  return record && record->profile == profile;
}

// The space a command names, for the checks every command runs first.
std::optional<SpaceId> named_space(const SpaceCommand& command) {
  return std::visit(
      [](const auto& request) -> std::optional<SpaceId> {
        if constexpr (requires { request.space; }) {
          return request.space;
        } else {
          return std::nullopt;
        }
      },
      command.value);
}

// The space's roots over its three placements, in display order.
std::vector<ItemId> roots_of(const Shell& shell, SpaceId space) {
  std::vector<ItemId> roots = shell.items.roots(corvane_core::item::favorites(space));
  for (const SpaceSection section : {SpaceSection::Pinned, SpaceSection::Today}) {
    auto more = shell.items.roots(corvane_core::item::in_space(space, section));
    roots.insert(roots.end(), more.begin(), more.end());
  }
  return roots;
}

// The same kind of placement in another space.
Placement placement_in(const Placement& placement, SpaceId space) {
  if (const auto* section = std::get_if<Placement::Space>(&placement.value)) {
    return corvane_core::item::in_space(space, section->section);
  }
  return corvane_core::item::favorites(space);
}

// The tab leaves the front without becoming anyone's current tab.
void deselect(Shell& shell, ItemId tab) {
  shell.tabs.in_front.erase(tab);
  if (const auto ms = tabs::valid_wall_ms()) shell.tabs.last_active_ms[tab] = *ms;
}

OperationDisposition create(Shell& shell, const SpaceScope& scope, SpaceCommand::Create request) {
  if (!corvane_core::spaces::valid(request.look)) return rejected(OperationReason::InvalidInput);
  const std::size_t count = shell.spaces.of(scope.profile).size();
  if (count >= kMaxSpacesPerProfile) return rejected(OperationReason::ItemLimitReached);
  const std::string name =
      default_space_name(request.name ? std::optional<std::string_view>(*request.name) : std::nullopt, count);
  for (int attempt = 0; attempt < kSpaceIdAttempts; ++attempt) {
    const SpaceId id = SpaceId::generate();
    if (shell.spaces.create(id, scope.profile, name, request.look)) return activate_space(shell, id);
  }
  return rejected(OperationReason::ItemLimitReached);
}

OperationDisposition update(Shell& shell, SpaceCommand::Update request) {
  if (!corvane_core::spaces::valid(request.look)) return rejected(OperationReason::InvalidInput);
  std::string name;
  if (request.name) {
    auto cleaned = corvane_core::spaces::space_name(*request.name);
    if (!cleaned) return rejected(OperationReason::InvalidInput);
    name = std::move(*cleaned);
  } else {
    name = shell.spaces.get(request.space)->name;
  }
  if (!shell.spaces.update(request.space, name, request.look)) return unchanged();
  return commit_space_change(shell);
}

OperationDisposition remove(Shell& shell, const SpaceScope& scope, SpaceId space) {
  const auto order = shell.spaces.of(scope.profile);
  if (order.size() < 2) return rejected(OperationReason::InvalidInput);
  std::optional<tabs::SettleFlags> switched;
  if (space == scope.space) {
    // The window moves to the space after it, or before it when it is the last.
    const auto at = std::ranges::find(order, space);
    const SpaceId neighbour = std::next(at) != order.end() ? *std::next(at) : *std::prev(at);
    auto entered = enter_space(shell, neighbour);
    switched = settle_effects(shell, std::move(entered.effects));
    if (entered.left_blank_tab && entered.previous_tab)
      (void)tabs::close_tab_anywhere(shell, *entered.previous_tab);
  }
  for (const ItemId root : roots_of(shell, space)) (void)tabs::close_tab_and_settle(shell, root);
  std::erase_if(shell.recently_closed, [&](const auto& entry) { return entry.space == space; });
  (void)shell.spaces.remove(space);
  shell.space_places.last_tab_by_space.erase(space);
  std::erase_if(shell.space_places.last_space_by_profile,
                [&](const auto& entry) { return entry.second == space; });
  project_change(shell);
  return switched ? from_flags(*switched) : applied();
}

OperationDisposition step(Shell& shell, const SpaceScope& scope, std::int8_t step) {
  const int direction = (step > 0) - (step < 0);
  const auto order = shell.spaces.of(scope.profile);
  const auto at = std::ranges::find(order, scope.space);
  if (direction == 0 || at == order.end()) return unchanged();
  const auto position = static_cast<std::ptrdiff_t>(at - order.begin()) + direction;
  if (position < 0 || position >= static_cast<std::ptrdiff_t>(order.size())) return unchanged();
  return activate_space(shell, order[static_cast<std::size_t>(position)]);
}

}  // namespace

OperationDisposition handle_space_command(Shell& shell, SpaceCommand command) {
  if (!shell.ready) return rejected(OperationReason::NoFocusedWindow);
  const auto scope = space_scope(shell);
  if (!scope) return rejected(OperationReason::InvalidScope);
  if (const auto space = named_space(command); space && !space_of_profile(shell, *space, scope->profile)) {
    return rejected(OperationReason::InvalidScope);
  }
  return std::visit(
      [&](auto&& request) -> OperationDisposition {
        using T = std::decay_t<decltype(request)>;
        if constexpr (std::is_same_v<T, SpaceCommand::Create>) {
          return create(shell, *scope, std::move(request));
        } else if constexpr (std::is_same_v<T, SpaceCommand::Update>) {
          return update(shell, std::move(request));
        } else if constexpr (std::is_same_v<T, SpaceCommand::Delete>) {
          return remove(shell, *scope, request.space);
        } else if constexpr (std::is_same_v<T, SpaceCommand::Reorder>) {
          if (!shell.spaces.reorder(request.space, request.before)) return unchanged();
          return commit_space_change(shell);
        } else if constexpr (std::is_same_v<T, SpaceCommand::Switch>) {
          return activate_space(shell, request.space);
        } else if constexpr (std::is_same_v<T, SpaceCommand::Step>) {
          return step(shell, *scope, request.step);
        } else if constexpr (std::is_same_v<T, SpaceCommand::MoveTab>) {
          return move_tab_to_space(shell, scope->profile, request.tab, request.space);
        } else {
          const auto window = shell.windows.focused();
          if (!window || !window->active) return unchanged();
          return move_tab_to_space(shell, scope->profile, *window->active, request.space);
        }
      },
      std::move(command.value));
}

OperationDisposition edit_spaces(Shell& shell, SpaceCommand command) {
  return handle_space_command(shell, std::move(command));
}

std::optional<SpaceScope> space_scope(const Shell& shell) {
  const auto window = shell.windows.focused();
  if (!window) return std::nullopt;
  const auto profile = shell.profiles.get(window->profile);
  if (!profile || profile->kind == corvane_core::profiles::ProfileKind::Incognito ||
      tabs::profile_deleting(shell, window->profile)) {
    return std::nullopt;
  }
  return SpaceScope{window->profile, window->space};
}

OperationDisposition activate_space(Shell& shell, SpaceId space) {
  const auto window = shell.windows.focused();
  if (!window || window->space != space) {
    auto entered = enter_space(shell, space);
    const tabs::SettleFlags flags = settle_effects(shell, std::move(entered.effects));
    if (entered.left_blank_tab && entered.previous_tab)
      (void)tabs::close_tab_anywhere(shell, *entered.previous_tab);
    return from_flags(flags);
  }
  project_change(shell);
  return unchanged();
}

EnteredSpace enter_space(Shell& shell, SpaceId space) {
  EnteredSpace entered;
  Window* window = focused_window(shell);
  if (window == nullptr) return entered;
  remember_window_place(shell);
  const SpaceId old_space = window->space;
  const ProfileId profile = window->profile;
  const std::optional<ItemId> old = window->active;
  entered.previous_tab = old;
  if (old) {
    const auto item = shell.items.get(*old);
    entered.left_blank_tab = item && !item->is_folder() &&
                             corvane_core::item::space_of(item->placement) == old_space &&
                             tabs::is_blank_new_tab(shell, *old);
  }

  window->space = space;
  window->split.reset();
  shell.space_places.last_space_by_profile[profile] = space;

  // The tab the space showed last, unless it is the blank tab just left; else the space's first tab; else a
  // new tab, so the window never shows a space without one.
  std::optional<ItemId> chosen;
  if (const auto last = shell.space_places.last_tab_by_space.find(space);
      last != shell.space_places.last_tab_by_space.end() &&
      tabs::tab_in_space(shell, last->second, profile, space) &&
      !(entered.left_blank_tab && last->second == *old)) {
    chosen = last->second;
  }
  if (!chosen) {
    // The first tab the icon walk finds: the roots in order, a folder searched depth first.
    const auto first = space_icon_tabs(shell, space);
    if (!first.empty()) chosen = first.front();
  }
  if (chosen) {
    entered.effects = tabs::select_tab(shell, *chosen);
  } else if (auto inserted = tabs::insert_new_tab(shell)) {
    entered.effects = std::move(inserted->second);
  }

  window = focused_window(shell);
  if (window != nullptr && old && window->active == old) {
    window->active.reset();
    deselect(shell, *old);
  }
  if (entered.left_blank_tab) shell.space_places.last_tab_by_space.erase(old_space);
  return entered;
}

OperationDisposition commit_space_change(Shell& shell) {
  project_change(shell);
  return applied();
}

OperationDisposition move_tab_to_space(Shell& shell, ProfileId profile, ItemId tab, SpaceId space) {
  const auto window = shell.windows.focused();
  if (!window || !space_of_profile(shell, space, profile) ||
      !tabs::tab_in_space(shell, tab, profile, window->space)) {
    return rejected(OperationReason::InvalidScope);
  }
  const auto item = shell.items.get(tab);
  const SpaceId old_space = corvane_core::item::space_of(item->placement);
  if (old_space == space) return unchanged();
  const auto before = tabs::closing_list(shell, profile, old_space);
  const auto at = std::ranges::find(before, tab);
  const std::optional<std::size_t> position =
      at == before.end() ? std::nullopt : std::optional<std::size_t>(at - before.begin());

  if (!shell.items.move_tab_to_root(tab, placement_in(item->placement, space), std::nullopt)) {
    return rejected(OperationReason::InvalidInput);
  }
  std::vector<ViewEffect> effects;
  if (Window* shown = focused_window(shell)) {
    if (shown->split) shown->split = shown->split->remove(tab);
    if (shown->active == tab) {
      shown->active.reset();
      deselect(shell, tab);
      shell.space_places.last_tab_by_space[space] = tab;
      effects = tabs::after_close_choice(shell, profile, old_space, position);
    }
  }
  return from_flags(settle_effects(shell, std::move(effects)));
}

void remember_window_place(Shell& shell) {
  const auto window = shell.windows.focused();
  if (!window) return;
  shell.space_places.last_space_by_profile[window->profile] = window->space;
  if (window->active) {
    shell.space_places.last_tab_by_space[window->space] = *window->active;
  } else {
    shell.space_places.last_tab_by_space.erase(window->space);
  }
}

std::vector<ItemId> space_icon_tabs(const Shell& shell, SpaceId space) {
  std::vector<ItemId> icons;
  auto pending = roots_of(shell, space);
  std::ranges::reverse(pending);
  while (!pending.empty() && icons.size() < kIconTabs) {
    const ItemId id = pending.back();
    pending.pop_back();
    const auto item = shell.items.get(id);
    if (!item) continue;
    if (!item->is_folder()) {
      icons.push_back(id);
      continue;
    }
    // Pushed in their order, the children are taken from the last to the first.
    auto children = shell.items.children(id);
    pending.insert(pending.end(), children.begin(), children.end());
  }
  return icons;
}

std::string default_space_name(std::optional<std::string_view> name, std::size_t count) {
  if (name) {
    if (auto cleaned = corvane_core::spaces::space_name(*name)) return std::move(*cleaned);
  }
  return "Space " + std::to_string(count + 1);
}

std::optional<SpaceId> default_profile_space(const Shell& shell, std::optional<SpaceId> given) {
  if (given) return given;
  const auto profile = shell.profiles.default_profile();
  return profile ? shell.spaces.first_for(*profile) : std::nullopt;
}

std::optional<SpaceId> ensure_first_run_space(Shell& shell) {
  std::optional<ProfileId> profile = shell.profiles.default_profile();
  bool created_profile = false;
  for (int attempt = 0; !profile && attempt < kSpaceIdAttempts; ++attempt) {
    const ProfileId id = ProfileId::generate();
    corvane_core::profiles::Profile record;
    record.id = id;
    record.name = std::string(kFirstRunProfileName);
    record.kind = corvane_core::profiles::ProfileKind::Default;
    if (shell.profiles.insert(std::move(record))) {
      profile = id;
      created_profile = true;
    }
  }
  if (!profile) return std::nullopt;
  for (int attempt = 0; attempt < kSpaceIdAttempts; ++attempt) {
    corvane_core::spaces::Space space;
    space.id = SpaceId::generate();
    space.profile = *profile;
    space.name = std::string(kFirstRunSpaceName);
    const SpaceId id = space.id;
    if (shell.spaces.insert(std::move(space))) return id;
  }
  if (created_profile) (void)shell.profiles.remove(*profile);
  return std::nullopt;
}

bool item_space_in_profile(const Shell& shell, ItemId item, ProfileId profile) {
  return tabs::space_profile_of_item(shell, item) == profile;
}

}  // namespace corvane_app::shell::spaces
