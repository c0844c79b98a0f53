#include "corvane_app/shell/projection/items.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <set>
#include <utility>

#include "corvane_app/shell/projection/tab_view.hpp"
#include "corvane_app/shell/shell.hpp"
#include "corvane_app/shell/tabs/lists.hpp"
#include "corvane_core/item.hpp"

namespace corvane_app::shell::projection {
namespace {

using corvane_core::item::Placement;
using corvane_core::item::SpaceSection;

struct Section {
  Placement placement;
  corvane_ipc::SidebarSectionView view;
};

// The sidebar's sections of a space, in the order the sidebar shows them.
std::array<Section, 3> sections_of(SpaceId space) {
  return {Section{corvane_core::item::favorites(space), corvane_ipc::SidebarSectionView::Favorites},
          Section{corvane_core::item::in_space(space, SpaceSection::Pinned),
                  corvane_ipc::SidebarSectionView::Pinned},
          Section{corvane_core::item::in_space(space, SpaceSection::Today),
                  corvane_ipc::SidebarSectionView::Today}};
}

// Walks one item and its subtree in pre-order, visiting each item once. The tree's own invariants bound the
// depth at 64, so the recursion stays shallow.
template <class Visit>
void walk(const corvane_core::items::Items& items, ItemId id, std::optional<ItemId> parent,
          std::set<ItemId>& seen, Visit& visit) {
  if (!seen.insert(id).second) return;
  auto item = items.get(id);
  if (!item) return;
  visit(*item, parent);
  if (!item->is_folder()) return;
  for (ItemId child : items.children(id)) walk(items, child, id, seen, visit);
}

std::optional<corvane_ipc::SpaceIconView> icon_view(const corvane_core::spaces::SpaceLook& look) {
  if (!look.icon) return std::nullopt;
  using View = corvane_ipc::SpaceIconView;
  if (const auto* symbol = std::get_if<corvane_core::spaces::SpaceIcon::Symbol>(&look.icon->value)) {
    return View{View::Symbol{*symbol}};
  }
  return View{View::Emoji{std::get<corvane_core::spaces::SpaceIcon::Emoji>(look.icon->value)}};
}

std::optional<corvane_ipc::SpaceThemeView> theme_view(const corvane_core::spaces::SpaceLook& look) {
  if (!look.theme) return std::nullopt;
  using View = corvane_ipc::SpaceThemeView;
  if (const auto* preset = corvane_core::spaces::preset_name(*look.theme)) return View{View::Preset{*preset}};
  if (const auto* custom = corvane_core::spaces::custom_text(*look.theme)) return View{View::Custom{*custom}};
  return std::nullopt;
}

corvane_ipc::ProfileKindView kind_view(corvane_core::profiles::ProfileKind kind) {
  switch (kind) {
    case corvane_core::profiles::ProfileKind::Default:
      return corvane_ipc::ProfileKindView::Default;
    case corvane_core::profiles::ProfileKind::Named:
      return corvane_ipc::ProfileKindView::Named;
    case corvane_core::profiles::ProfileKind::Incognito:
      break;
  }
  return corvane_ipc::ProfileKindView::Incognito;
}

// Equal in everything but the revisions of the snapshot and of its tab views.
bool same_state(const corvane_ipc::ItemsState& a, const corvane_ipc::ItemsState& b) {
  auto strip = [](corvane_ipc::ItemsState state) {
    state.projection_revision.clear();
    for (auto& tab : state.tabs) tab.projection_revision.clear();
    return state;
  };
  return strip(a) == strip(b);
}

}  // namespace

std::optional<api::FocusedWindowNotice> focused_identity(const Shell& shell) {
  auto window = shell.windows.focused();
  if (!window) return std::nullopt;
  auto profile = shell.profiles.get(window->profile);
  if (!profile) return std::nullopt;
  return api::FocusedWindowNotice{std::to_string(window->id), profile->id, profile->name, window->space,
                                  profile->kind == corvane_core::profiles::ProfileKind::Incognito};
}

std::optional<corvane_ipc::SpaceView> space_view(const Shell& shell, SpaceId space) {
  auto record = shell.spaces.get(space);
  if (!record) return std::nullopt;
  const auto tabs = tabs::space_tabs(shell, space);
  corvane_ipc::SpaceView view;
  view.id = space.text().str();
  view.name = record->name;
  view.icon = icon_view(record->look);
  view.color = record->look.color;
  view.theme = theme_view(record->look);
  view.tabs = static_cast<std::uint32_t>(std::min<std::size_t>(tabs.size(), UINT32_MAX));
  // Tab icons come from the icon cache, which stands in front of the store; a tab without a cached icon
  // stands as null.
  view.previews.resize(std::min(tabs.size(), kMaxSpacePreviews));
  return view;
}

std::optional<corvane_ipc::ItemsState> items_state(Shell& shell) {
  auto window = shell.windows.focused();
  if (!window) return std::nullopt;
  auto profile = shell.profiles.get(window->profile);
  if (!profile) return std::nullopt;
  auto current = shell.spaces.get(window->space);
  if (!current || current->profile != profile->id) return std::nullopt;

  corvane_ipc::ItemsState state;
  state.projection_revision = next_revision(shell);
  state.profile = corvane_ipc::ProfileView{profile->id.text().str(), profile->name, kind_view(profile->kind)};
  for (SpaceId space : shell.spaces.of(profile->id)) {
    if (auto view = space_view(shell, space)) state.spaces.push_back(std::move(*view));
  }
  state.active_space_id = window->space.text().str();

  std::set<ItemId> seen;
  std::set<ItemId> projected;
  for (const auto& section : sections_of(window->space)) {
    auto visit = [&](const corvane_core::item::Item& item, std::optional<ItemId> parent) {
      corvane_ipc::SidebarNodeView node;
      node.id = item.id.text().str();
      if (parent) node.parent_id = parent->text().str();
      node.section = section.view;
      if (const auto* tab = item.tab()) {
        node.kind.value = corvane_ipc::SidebarNodeKindView::Tab{node.id};
        state.tabs.push_back(build_tab_view(shell, item.id, *tab));
        projected.insert(item.id);
      } else {
        node.kind.value = corvane_ipc::SidebarNodeKindView::Folder{
            std::get<corvane_core::item::Folder>(item.kind.value).name};
      }
      state.nodes.push_back(std::move(node));
    };
    for (ItemId root : shell.items.roots(section.placement))
      walk(shell.items, root, std::nullopt, seen, visit);
  }

  if (window->active && projected.contains(*window->active)) state.active = window->active->text().str();
  if (window->split) {
    const auto members = window->split->collect_leaves();
    const bool shown = members.size() >= kMinSplitMembers && members.size() <= kMaxSplitMembers &&
                       std::ranges::all_of(members, [&](ItemId id) { return projected.contains(id); });
    if (shown) {
      corvane_ipc::SplitGroupView group;
      for (ItemId member : members) group.members.push_back(member.text().str());
      state.split_group = std::move(group);
    }
  }

  // The views kept per tab follow the live tabs.
  std::erase_if(shell.projection.last_tabs, [&](const auto& entry) { return !shell.items.tab(entry.first); });
  std::erase_if(shell.projection.titles, [&](const auto& entry) { return !shell.items.tab(entry.first); });
  return state;
}

void publish_items(Shell& shell) {
  auto& cache = shell.projection;
  if (cache.items_busy) return;
  if (auto identity = focused_identity(shell)) notify(shell, std::move(*identity));
  cache.items_busy = true;
  auto state = items_state(shell);
  if (!state || (cache.last_items && same_state(*cache.last_items, *state))) {
    cache.items_busy = false;
    return;
  }
  cache.last_items = std::make_shared<const corvane_ipc::ItemsState>(std::move(*state));
  cache.items_busy = false;
  notify(shell, api::ItemsNotice{cache.last_items});
}

void forget_sent_items(Shell& shell) {
  shell.projection.last_items.reset();
}

}  // namespace corvane_app::shell::projection
