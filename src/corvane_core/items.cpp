#include "corvane_core/items.hpp"

#include <algorithm>
#include <set>

#include "corvane_core/navigation.hpp"

namespace corvane_core::items {

namespace {

bool has_view(const Item& item) {
  const TabState* state = item.tab();
  return state != nullptr && state->has_view;
}

// Removes the identifier from a list of a map, and the list when it becomes empty.
template <class Map, class Key>
void erase_from_list(Map& lists, const Key& key, ItemId id) {
  const auto it = lists.find(key);
  if (it == lists.end()) return;
  std::erase(it->second, id);
  if (it->second.empty()) lists.erase(it);
}

// Where a tab of this kind may be moved from `from` to `to`.
bool may_move(PageKind kind, const Placement& from, const Placement& to) {
  switch (kind) {
    case PageKind::Web:
      return true;
    case PageKind::Settings:
    case PageKind::Extensions:
    case PageKind::Source:
      return item::is_space_section(from) && item::is_space_section(to) &&
             item::space_of(from) == item::space_of(to);
    case PageKind::ExtensionOwned:
      break;
  }
  return to == from;
}

}  // namespace

std::optional<Item> Items::get(ItemId id) const {
  const auto it = items_.find(id);
  if (it == items_.end()) return std::nullopt;
  return it->second;
}

std::optional<TabState> Items::tab(ItemId id) const {
  const auto it = items_.find(id);
  if (it == items_.end() || it->second.tab() == nullptr) return std::nullopt;
  return *it->second.tab();
}

std::vector<ItemId> Items::roots(const Placement& placement) const {
  const auto it = roots_.find(placement);
  return it == roots_.end() ? std::vector<ItemId>{} : it->second;
}

std::vector<ItemId> Items::children(ItemId id) const {
  const auto it = children_.find(id);
  return it == children_.end() ? std::vector<ItemId>{} : it->second;
}

std::vector<ItemId> Items::view_ids() const {
  std::vector<ItemId> out;
  for (const auto& [id, item] : items_) {
    const TabState* state = item.tab();
    if (state != nullptr && state->kind == PageKind::Web && state->has_view) out.push_back(id);
  }
  return out;
}

std::vector<ItemId> Items::retired_settings_tab_ids() const {
  std::vector<ItemId> out;  // the map's order is the identifiers' ascending order
  for (const auto& [id, item] : items_) {
    const TabState* state = item.tab();
    if (state != nullptr && state->kind == PageKind::Settings) out.push_back(id);
  }
  return out;
}

bool Items::insert(ItemDraft draft) {
  if (items_.size() >= kMaxItems || items_.contains(draft.id)) return false;
  if (draft.parent) {
    const auto parent = items_.find(*draft.parent);
    if (parent == items_.end() || !parent->second.is_folder() ||
        !(parent->second.placement == draft.placement)) {
      return false;
    }
    // The parent and every ancestor above it become the new item's ancestors.
    std::size_t ancestors = 1;
    for (std::optional<ItemId> up = parent->second.parent; up;) {
      const auto above = items_.find(*up);
      if (above == items_.end()) break;  // a damaged chain ends the walk
      if (++ancestors > kMaxAncestors) return false;
      up = above->second.parent;
    }
    children_[*draft.parent].push_back(draft.id);
  } else {
    roots_[draft.placement].push_back(draft.id);
  }
  const ItemId id = draft.id;
  items_.emplace(id, std::move(draft));
  return true;
}

bool Items::insert_root_tab(ItemId id, Placement placement, TabState state) {
  return insert(Item{std::nullopt, item::ItemKind{std::move(state)}, std::move(placement), id});
}

bool Items::insert_tab(ItemId id, Placement placement) {
  return insert_root_tab(id, std::move(placement), TabState::fresh(PageKind::Web));
}

bool Items::insert_source_tab(ItemId id, Placement placement, std::string_view title) {
  TabState state = TabState::fresh(PageKind::Source);
  state.title = item::sanitize_page_title(title);
  return insert_root_tab(id, std::move(placement), std::move(state));
}

bool Items::insert_unloaded_tab(ItemId id, Placement placement, const Url& address, std::string_view title) {
  if (!navigation::is_allowed(address)) return false;
  TabState state = TabState::fresh(PageKind::Web);
  state.url = address;
  state.title = item::sanitize_page_title(title);
  return insert_root_tab(id, std::move(placement), std::move(state));
}

bool Items::insert_extension_tab(ItemId id, Placement placement) {
  return insert_root_tab(id, std::move(placement), TabState::fresh(PageKind::ExtensionOwned));
}

void Items::unlist(const Item& item) {
  if (item.parent) {
    erase_from_list(children_, *item.parent, item.id);
  } else {
    erase_from_list(roots_, item.placement, item.id);
  }
}

std::vector<ViewEffect> Items::remove(ItemId id) {
  const auto found = items_.find(id);
  if (found == items_.end()) return {};
  unlist(found->second);

  std::vector<ViewEffect> effects;
  std::vector<ItemId> stack{id};
  while (!stack.empty()) {
    const ItemId next = stack.back();
    stack.pop_back();
    if (const auto list = children_.find(next); list != children_.end()) {
      stack.insert(stack.end(), list->second.begin(), list->second.end());
      children_.erase(list);
    }
    pending_.erase(next);
    views_.erase(next);
    const auto it = items_.find(next);
    if (it == items_.end()) continue;
    if (has_view(it->second)) effects.push_back(ViewEffect{ViewEffect::Retire{next}});
    items_.erase(it);
  }
  return effects;
}

std::vector<ViewEffect> Items::remove_for_profile(const std::pair<ProfileId, std::vector<SpaceId>>& removed) {
  const std::set<SpaceId> spaces(removed.second.begin(), removed.second.end());
  std::set<ItemId> collected;  // ascending by identifier
  for (const auto& [id, item] : items_) {
    if (spaces.contains(item::space_of(item.placement))) collected.insert(id);
  }
  if (collected.empty()) return {};

  std::vector<ViewEffect> effects;
  for (const ItemId id : collected) {
    if (has_view(items_.at(id))) effects.push_back(ViewEffect{ViewEffect::Retire{id}});
  }
  // A child outside the removed spaces under a removed folder can only come from a damaged tree; it keeps
  // its own placement and moves to that placement's roots.
  for (const ItemId id : collected) {
    const auto list = children_.find(id);
    if (list == children_.end()) continue;
    const std::vector<ItemId> orphans = std::move(list->second);
    children_.erase(list);
    for (const ItemId child : orphans) {
      const auto it = items_.find(child);
      if (collected.contains(child) || it == items_.end() || it->second.parent != id) continue;
      it->second.parent.reset();
      std::vector<ItemId>& roots = roots_[it->second.placement];
      if (std::ranges::find(roots, child) == roots.end()) roots.push_back(child);
    }
  }
  const auto drop_collected = [&](auto& lists) {
    for (auto it = lists.begin(); it != lists.end();) {
      std::erase_if(it->second, [&](ItemId id) { return collected.contains(id); });
      it = it->second.empty() ? lists.erase(it) : std::next(it);
    }
  };
  drop_collected(roots_);
  drop_collected(children_);
  for (const ItemId id : collected) {
    pending_.erase(id);
    views_.erase(id);
    items_.erase(id);
  }
  return effects;
}

bool Items::move_tab_to_root(ItemId id, const Placement& target, std::optional<ItemId> before) {
  const auto found = items_.find(id);
  if (found == items_.end() || found->second.is_folder()) return false;
  Item& moving = found->second;
  if (!may_move(std::get<TabState>(moving.kind.value).kind, moving.placement, target)) return false;
  if (before == id) return !moving.parent && moving.placement == target;
  if (before) {
    const auto anchor = items_.find(*before);
    if (anchor == items_.end() || anchor->second.parent || !(anchor->second.placement == target))
      return false;
  }
  unlist(moving);
  std::vector<ItemId>& list = roots_[target];
  const auto at = before ? std::ranges::find(list, *before) : list.end();
  list.insert(at, id);
  moving.parent.reset();
  moving.placement = target;
  return true;
}

}  // namespace corvane_core::items
