// The legacy session turned into the core session that the import stores: the second form converted
// record by record (any record that does not convert makes the whole result none), the first form already
// built by its reader; either result is kept only in its canonical form.

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "corvane_store/essentials.hpp"
#include "corvane_store/legacy/session.hpp"

namespace corvane_store::legacy {

namespace {

namespace core_session = corvane_core::session;
using corvane_core::ids::ItemId;
using corvane_core::ids::ProfileId;
using corvane_core::ids::SpaceId;

template <class Id>
std::optional<Id> convert_id(const std::string& text) {
  return Id::parse_canonical(text);
}

template <class Id>
bool convert_optional_id(const std::optional<std::string>& text, std::optional<Id>& out) {
  if (!text) return true;
  out = Id::parse_canonical(*text);
  return out.has_value();
}

// The earlier split tree: leaves are canonical item ids, ratios within the split rule, at most 64 levels and
// 1,024 leaves.
std::optional<corvane_core::split::Pane> convert_pane(const pane::StoredPane& stored, std::uint64_t depth,
                                                      std::uint64_t& leaves) {
  if (depth > pane::kMaxStoredDepth) return std::nullopt;
  if (const auto* leaf = std::get_if<pane::StoredPane::Leaf>(&stored.value)) {
    if (leaves >= pane::kMaxStoredLeaves) return std::nullopt;
    auto item = ItemId::parse_canonical(leaf->item);
    if (!item) return std::nullopt;
    ++leaves;
    return corvane_core::split::Pane::leaf(*item);
  }
  const auto& split = std::get<pane::StoredSplit>(stored.value);
  if (!std::isfinite(split.ratio) || split.ratio < corvane_core::split::kMinRatio ||
      split.ratio > corvane_core::split::kMaxRatio) {
    return std::nullopt;
  }
  corvane_core::split::Axis axis{};
  if (split.axis == "row") {
    axis = corvane_core::split::Axis::Row;
  } else if (split.axis == "col") {
    axis = corvane_core::split::Axis::Col;
  } else {
    return std::nullopt;
  }
  auto a = convert_pane(*split.a, depth + 1, leaves);
  if (!a) return std::nullopt;
  auto b = convert_pane(*split.b, depth + 1, leaves);
  if (!b) return std::nullopt;
  return corvane_core::split::Pane::branch(axis, split.ratio, std::move(*a), std::move(*b));
}

}  // namespace

std::optional<core_session::SessionState> convert_stored_session(const StoredSession& stored) {
  core_session::SessionState state;
  for (const StoredProfile& profile : stored.profiles) {
    auto id = convert_id<ProfileId>(profile.id);
    if (!id) return std::nullopt;
    corvane_core::profiles::ProfileKind kind{};
    if (profile.kind == "default") {
      kind = corvane_core::profiles::ProfileKind::Default;
    } else if (profile.kind == "named") {
      kind = corvane_core::profiles::ProfileKind::Named;
    } else {
      return std::nullopt;
    }
    state.profiles.push_back({*id, profile.name, kind});
  }
  for (const StoredSpace& space : stored.spaces) {
    auto id = convert_id<SpaceId>(space.id);
    auto owner = convert_id<ProfileId>(space.profile);
    if (!id || !owner) return std::nullopt;
    state.spaces.push_back({*id, *owner, space.name, {}});
  }
  if (!convert_optional_id(stored.active_space, state.active_space)) return std::nullopt;

  // Essentials go to the active space when their profile owns it, else to the profile's first space.
  auto essentials_space = [&](const ProfileId& profile) -> std::optional<SpaceId> {
    if (state.active_space) {
      for (const auto& space : state.spaces) {
        if (space.id == *state.active_space && space.profile == profile) return space.id;
      }
    }
    for (const auto& space : state.spaces) {
      if (space.profile == profile) return space.id;
    }
    return std::nullopt;
  };
  std::map<ProfileId, SpaceId> essential_sources;
  for (const StoredItem& item : stored.items) {
    core_session::PersistedItem converted;
    auto id = convert_id<ItemId>(item.id);
    if (!id || !convert_optional_id(item.parent, converted.parent)) return std::nullopt;
    converted.id = *id;
    if (!item.profile) {
      if (!item.space || !item.section) return std::nullopt;
      auto space = convert_id<SpaceId>(*item.space);
      if (!space) return std::nullopt;
      if (*item.section == "pinned") {
        converted.placement = corvane_core::item::in_space(*space, corvane_core::item::SpaceSection::Pinned);
      } else if (*item.section == "today") {
        converted.placement = corvane_core::item::in_space(*space, corvane_core::item::SpaceSection::Today);
      } else {
        return std::nullopt;
      }
    } else {
      auto profile = convert_id<ProfileId>(*item.profile);
      if (!profile || item.space || item.section) return std::nullopt;
      auto space = essentials_space(*profile);
      if (!space) return std::nullopt;
      converted.placement = corvane_core::item::favorites(*space);
      essential_sources.emplace(*profile, *space);
    }
    if (item.folder && !item.url) {
      converted.kind.value = core_session::PersistedKind::Folder{*item.folder};
    } else if (item.url && !item.folder) {
      converted.kind.value =
          core_session::PersistedKind::Tab{*item.url, item.title.value_or(""), 1.0, std::nullopt};
    } else {
      return std::nullopt;
    }
    state.items.push_back(std::move(converted));
  }
  if (!convert_optional_id(stored.active_item, state.active_item)) return std::nullopt;
  if (stored.splits) {
    std::uint64_t leaves = 0;
    auto split = convert_pane(*stored.splits, 0, leaves);
    if (!split) return std::nullopt;
    state.splits = std::move(*split);
  }
  if (!essential_sources.empty()) {
    state.items = essentials::essential_session(state.items, state.spaces, essential_sources);
  }
  return state;
}

std::optional<core_session::SessionState> decode_session(std::optional<std::string_view> text) {
  auto legacy = read_legacy_session(text);
  if (!legacy) return std::nullopt;
  std::optional<core_session::SessionState> state;
  if (const auto* stored = std::get_if<StoredSession>(&*legacy)) {
    state = convert_stored_session(*stored);
  } else {
    state = std::move(std::get<core_session::SessionState>(*legacy));
  }
  if (!state || core_session::canonicalize(*state) != *state) return std::nullopt;
  return state;
}

}  // namespace corvane_store::legacy
