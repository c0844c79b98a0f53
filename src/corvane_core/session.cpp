#include "corvane_core/session.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <string>
#include <utility>

#include "corvane_core/item.hpp"
#include "corvane_core/navigation.hpp"

namespace corvane_core::session {

namespace {

using ids::ClosedSessionId;
using ids::ProfileId;
using item::BrowserOwnedTab;
using item::PageKind;
using item::Placement;
using item::SpaceSection;
using item::TabState;
using profiles::ProfileKind;

// The address in its normalized text form, when a tab may load it.
std::optional<std::string> allowed_address(std::string_view text) {
  const auto url = corvane_url::Url::parse(text);
  if (!url || !navigation::is_allowed(*url)) return std::nullopt;
  return std::string(url->href());
}

std::optional<std::uint64_t> time_kept(std::optional<std::uint64_t> ms) {
  return ms && time_in_range(*ms) ? ms : std::nullopt;
}

std::string cleaned_name(std::string_view text, std::string_view fallback) {
  return profiles::profile_name(text).value_or(std::string(fallback));
}

// Whether the item is a tab (not a folder) placed in the space, and the space exists.
bool belongs_to(ItemId id, SpaceId space, const spaces::Spaces& spaces, const items::Items& items) {
  const auto item = items.get(id);
  return spaces.get(space).has_value() && item && !item->is_folder() &&
         item::space_of(item->placement) == space;
}

bool ratios_valid(const Pane& pane) {
  std::vector<const Pane*> stack{&pane};
  while (!stack.empty()) {
    const Pane* next = stack.back();
    stack.pop_back();
    const split::Branch* branch = next->as_branch();
    if (branch == nullptr) continue;
    if (!std::isfinite(branch->ratio) || branch->ratio < split::kMinRatio || branch->ratio > split::kMaxRatio)
      return false;
    stack.push_back(branch->a.get());
    stack.push_back(branch->b.get());
  }
  return true;
}

// The entry as it is kept, when it passes the closed-tab rules against these registries; `seen` holds the
// session identifiers already kept in the newest-first walk.
std::optional<PersistedClosedTab> closed_tab_kept(const PersistedClosedTab& entry,
                                                  const profiles::Profiles& profiles,
                                                  const spaces::Spaces& spaces,
                                                  std::set<ClosedSessionId>& seen) {
  const auto profile = profiles.get(entry.profile);
  const auto space = spaces.get(entry.space);
  if (!profile || profile->kind == ProfileKind::Incognito || !space || space->profile != entry.profile)
    return std::nullopt;
  if (entry.session_id.has_value() != entry.closed_at_ms.has_value()) return std::nullopt;
  if (entry.closed_at_ms && !time_in_range(*entry.closed_at_ms)) return std::nullopt;
  std::optional<std::string> address = allowed_address(entry.url);
  if (!address) return std::nullopt;
  if (entry.session_id && !seen.insert(*entry.session_id).second) return std::nullopt;
  return PersistedClosedTab{
      entry.profile,          entry.space,      std::move(*address), item::sanitize_page_title(entry.title),
      clamp_zoom(entry.zoom), entry.session_id, entry.closed_at_ms};
}

// Newest (last) first, at most 32 kept, stored oldest first.
std::vector<PersistedClosedTab> closed_tabs_kept(const std::vector<PersistedClosedTab>& entries,
                                                 const profiles::Profiles& profiles,
                                                 const spaces::Spaces& spaces) {
  std::vector<PersistedClosedTab> kept;
  std::set<ClosedSessionId> seen;
  for (auto it = entries.rbegin(); it != entries.rend() && kept.size() < kMaxRecentlyClosed; ++it) {
    if (auto entry = closed_tab_kept(*it, profiles, spaces, seen)) kept.push_back(std::move(*entry));
  }
  std::ranges::reverse(kept);
  return kept;
}

// How a live item is written; none for what is not saved (page source, extension pages, a web tab that
// never committed an address).
std::optional<PersistedKind> persisted_kind(const item::Item& item) {
  if (const auto* folder = std::get_if<item::Folder>(&item.kind.value)) {
    return PersistedKind{PersistedKind::Folder{folder->name}};
  }
  const TabState* tab = item.tab();
  if (tab == nullptr) return std::nullopt;
  const TabState& state = *tab;
  switch (state.kind) {
    case PageKind::Web: {
      if (!state.url) return std::nullopt;
      std::optional<std::string> address = allowed_address(state.url->href());
      if (!address) return std::nullopt;
      return PersistedKind{PersistedKind::Tab{std::move(*address), state.title, clamp_zoom(state.zoom),
                                              time_kept(state.last_active_ms)}};
    }
    case PageKind::Settings:
    case PageKind::Extensions:
      return PersistedKind{PersistedKind::BrowserTab{*item::browser_page(state.kind)}};
    case PageKind::Source:
    case PageKind::ExtensionOwned:
      break;
  }
  return std::nullopt;
}

// The live item a saved one restores to; none when a rule drops it. `pages` holds the browser pages
// already restored per space.
std::optional<item::Item> restored_item(const PersistedItem& entry,
                                        const std::set<std::pair<SpaceId, BrowserOwnedTab>>& pages) {
  if (const auto* folder = std::get_if<PersistedKind::Folder>(&entry.kind.value)) {
    return item::Item{entry.parent, item::ItemKind{item::Folder{cleaned_name(folder->name, "Folder")}},
                      entry.placement, entry.id};
  }
  if (const auto* tab = std::get_if<PersistedKind::Tab>(&entry.kind.value)) {
    const auto url = corvane_url::Url::parse(tab->url);
    if (!url || !navigation::is_allowed(*url)) return std::nullopt;
    TabState state = TabState::fresh(PageKind::Web);
    state.url = *url;
    state.title = item::sanitize_page_title(tab->title);
    state.zoom = clamp_zoom(tab->zoom);
    state.last_active_ms = time_kept(tab->last_active_ms);
    return item::Item{entry.parent, item::ItemKind{std::move(state)}, entry.placement, entry.id};
  }
  const BrowserOwnedTab page = std::get<PersistedKind::BrowserTab>(entry.kind.value).page;
  if (page == BrowserOwnedTab::Source || entry.parent || !item::is_space_section(entry.placement) ||
      pages.contains({item::space_of(entry.placement), page})) {
    return std::nullopt;
  }
  return item::Item{std::nullopt, item::ItemKind{TabState::fresh(item::page_kind_of(page))}, entry.placement,
                    entry.id};
}

}  // namespace

double clamp_zoom(double zoom) {
  return std::isfinite(zoom) ? std::clamp(zoom, kMinZoom, kMaxZoom) : 1.0;
}

bool time_in_range(std::uint64_t ms) {
  return ms >= kMinTimeMs && ms < kTimeLimitMs;
}

bool split_valid_for(const Pane& pane, SpaceId space, const spaces::Spaces& spaces,
                     const items::Items& items) {
  if (!spaces.get(space) || pane.depth() > split::kMaxDepth || !ratios_valid(pane)) return false;
  const std::vector<ItemId> leaves = pane.collect_leaves();
  if (leaves.size() > split::kMaxLeaves) return false;
  std::set<ItemId> seen;
  for (const ItemId leaf : leaves) {
    const auto tab = items.tab(leaf);
    if (!seen.insert(leaf).second || !tab || tab->kind != PageKind::Web ||
        item::space_of(items.get(leaf)->placement) != space) {
      return false;
    }
  }
  return true;
}

SessionState snapshot_with_recently_closed(const profiles::Profiles& profiles, const spaces::Spaces& spaces,
                                           const items::Items& items, std::optional<SpaceId> active_space,
                                           std::optional<ItemId> active_item,
                                           const std::optional<Pane>& split,
                                           const std::vector<PersistedClosedTab>& recently_closed) {
  SessionState out;
  std::set<ProfileId> written_profiles;
  for (const ProfileId id : profiles.order()) {
    const auto profile = profiles.get(id);
    if (!profile || profile->kind == ProfileKind::Incognito) continue;
    out.profiles.push_back(PersistedProfile{profile->id, profile->name, profile->kind});
    written_profiles.insert(id);
  }

  std::set<SpaceId> written_spaces;
  std::set<ItemId> written_items;
  for (const SpaceId id : spaces.order()) {
    const auto space = spaces.get(id);
    if (!space || !written_profiles.contains(space->profile)) continue;
    out.spaces.push_back(PersistedSpace{space->id, space->profile, space->name, space->look});
    written_spaces.insert(id);
    const std::array<Placement, 3> placements = {item::favorites(id),
                                                 item::in_space(id, SpaceSection::Pinned),
                                                 item::in_space(id, SpaceSection::Today)};
    for (const Placement& placement : placements) {
      const std::vector<ItemId> roots = items.roots(placement);
      // Pre-order: each item, then its children in order.
      std::vector<ItemId> stack(roots.rbegin(), roots.rend());
      while (!stack.empty()) {
        const ItemId next = stack.back();
        stack.pop_back();
        const auto item = items.get(next);
        if (!item) continue;
        std::optional<PersistedKind> kind = persisted_kind(*item);
        if (!kind) continue;
        out.items.push_back(PersistedItem{item->id, item->parent, item->placement, std::move(*kind)});
        written_items.insert(next);
        const std::vector<ItemId> children = items.children(next);
        stack.insert(stack.end(), children.rbegin(), children.rend());
      }
    }
  }

  if (active_space && written_spaces.contains(*active_space)) out.active_space = active_space;
  if (out.active_space && active_item && written_items.contains(*active_item) &&
      belongs_to(*active_item, *out.active_space, spaces, items)) {
    out.active_item = active_item;
  }
  if (out.active_space && split && split_valid_for(*split, *out.active_space, spaces, items) &&
      std::ranges::all_of(split->collect_leaves(),
                          [&](ItemId leaf) { return written_items.contains(leaf); })) {
    out.splits = split;
  }
  // A space is written exactly when its profile is: checking against the live registries is checking
  // against what was written.
  out.recently_closed = closed_tabs_kept(recently_closed, profiles, spaces);
  return out;
}

RestoredSession restore(const SessionState& state) {
  RestoredSession out;
  for (std::size_t i = 0; i < state.profiles.size() && i < kMaxProfiles; ++i) {
    const PersistedProfile& entry = state.profiles[i];
    if (entry.kind == ProfileKind::Incognito) continue;
    (void)out.profiles.insert(profiles::Profile{entry.id, cleaned_name(entry.name, "Profile"), entry.kind});
  }
  for (std::size_t i = 0; i < state.spaces.size() && i < kMaxSpaces; ++i) {
    const PersistedSpace& entry = state.spaces[i];
    if (!out.profiles.get(entry.profile)) continue;
    spaces::Space space;
    space.look = spaces::sanitized(entry.look);
    space.id = entry.id;
    space.profile = entry.profile;
    space.name = spaces::space_name(entry.name).value_or("Space");
    (void)out.spaces.insert(std::move(space));
  }
  std::set<std::pair<SpaceId, BrowserOwnedTab>> pages;
  for (std::size_t i = 0; i < state.items.size() && i < kMaxItems; ++i) {
    const PersistedItem& entry = state.items[i];
    if (!out.spaces.get(item::space_of(entry.placement))) continue;
    std::optional<item::Item> restored = restored_item(entry, pages);
    if (!restored) continue;
    const TabState* tab = restored->tab();
    const std::optional<BrowserOwnedTab> page = tab != nullptr ? item::browser_page(tab->kind) : std::nullopt;
    if (out.items.insert(std::move(*restored)) && page) pages.emplace(item::space_of(entry.placement), *page);
  }
  if (state.active_space && out.spaces.get(*state.active_space)) out.active_space = state.active_space;
  if (out.active_space && state.active_item &&
      belongs_to(*state.active_item, *out.active_space, out.spaces, out.items)) {
    out.active_item = state.active_item;
  }
  if (out.active_space && state.splits &&
      split_valid_for(*state.splits, *out.active_space, out.spaces, out.items))
    out.split = state.splits;
  out.recently_closed = closed_tabs_kept(state.recently_closed, out.profiles, out.spaces);
  return out;
}

SessionState canonicalize(const SessionState& state) {
  const RestoredSession restored = restore(state);
  return snapshot_with_recently_closed(restored.profiles, restored.spaces, restored.items,
                                       restored.active_space, restored.active_item, restored.split,
                                       restored.recently_closed);
}

corvane_json::Result<SessionState> read_json(std::string_view text) {
  return corvane_json::from_text<SessionState>(text, kDepthLimit);
}

std::string to_json(const SessionState& state) {
  return corvane_json::to_json(state);
}

RestoredSession restore_json(std::string_view text) {
  const auto state = read_json(text);
  return state ? restore(*state) : RestoredSession{};
}

}  // namespace corvane_core::session
