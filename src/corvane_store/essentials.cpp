#include "corvane_store/essentials.hpp"

#include <array>
#include <optional>

namespace corvane_store::essentials {

using corvane_core::ids::ItemId;
using corvane_core::item::Placement;
using corvane_core::item::SpaceSection;
using corvane_core::session::PersistedItem;
using corvane_core::session::PersistedSpace;

namespace {

// A space's groups, in output order: favourites, pinned, today.
using EssentialGroups = std::array<std::vector<PersistedItem>, 3>;

std::size_t essential_group_of(const Placement& placement) {
  if (const auto* section = std::get_if<Placement::Space>(&placement.value))
    return section->section == SpaceSection::Pinned ? 1 : 2;
  return 0;
}

std::optional<std::size_t> essential_space_index(const std::vector<PersistedSpace>& spaces, SpaceId id) {
  for (std::size_t i = 0; i < spaces.size(); ++i)
    if (spaces[i].id == id) return i;
  return std::nullopt;
}

}  // namespace

std::vector<PersistedItem> essential_session(const std::vector<PersistedItem>& items,
                                             const std::vector<PersistedSpace>& spaces,
                                             const std::map<ProfileId, SpaceId>& sources) {
  std::size_t budget = items.size() > kMaxSessionItems ? 0 : kMaxSessionItems - items.size();
  std::vector<EssentialGroups> groups(spaces.size());
  std::vector<PersistedItem> remainder;
  for (const PersistedItem& item : items) {
    const auto index = essential_space_index(spaces, corvane_core::item::space_of(item.placement));
    if (index)
      groups[*index][essential_group_of(item.placement)].push_back(item);
    else
      remainder.push_back(item);
  }
  for (const auto& [profile, source] : sources) {
    const auto source_index = essential_space_index(spaces, source);
    if (!source_index || groups[*source_index][0].empty()) continue;
    const std::vector<PersistedItem> favourites = groups[*source_index][0];
    std::vector<std::size_t> targets;
    for (std::size_t i = 0; i < spaces.size(); ++i)
      if (spaces[i].profile == profile && spaces[i].id != source) targets.push_back(i);
    const std::size_t needed = favourites.size() * targets.size();
    if (needed > budget) continue;
    budget -= needed;
    for (const std::size_t target : targets) {
      // Every copy is named before any parent is looked up, so a child listed before its folder still
      // follows the folder's copy.
      std::map<ItemId, ItemId> renamed;
      for (const PersistedItem& item : favourites) renamed[item.id] = ItemId::generate();
      std::vector<PersistedItem> copies;
      copies.reserve(favourites.size());
      for (const PersistedItem& item : favourites) {
        PersistedItem copy = item;
        copy.id = renamed.at(item.id);
        if (copy.parent) {
          if (const auto parent = renamed.find(*copy.parent); parent != renamed.end())
            copy.parent = parent->second;
        }
        copy.placement = corvane_core::item::favorites(spaces[target].id);
        copies.push_back(std::move(copy));
      }
      groups[target][0] = std::move(copies);
    }
  }
  std::vector<PersistedItem> out;
  for (EssentialGroups& space : groups)
    for (std::vector<PersistedItem>& group : space)
      for (PersistedItem& item : group) out.push_back(std::move(item));
  for (PersistedItem& item : remainder) out.push_back(std::move(item));
  return out;
}

}  // namespace corvane_store::essentials
