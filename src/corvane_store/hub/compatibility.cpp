#include "corvane_store/hub/compatibility.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvane_store/essentials.hpp"
#include "corvane_store/hub/files.hpp"
#include "corvane_store/legacy/session.hpp"
#include "corvane_store/pane.hpp"

namespace corvane_store::hub::compatibility {

namespace {

namespace core_session = corvane_core::session;
using corvane_core::ids::ItemId;
using corvane_core::ids::ProfileId;
using corvane_core::ids::SpaceId;
using corvane_core::item::SpaceSection;
using corvane_core::profiles::ProfileKind;

StoreError compatibility_error(std::string_view text) {
  return StoreError::message(std::string(text));
}

// --- One profile's tables -------------------------------------------------------------------------------

// Where a root lives in the earlier layout. The profile's favourites belong to its first space.
enum class EarlierSection { Essentials, Pinned, Today };

struct EarlierPlacement {
  EarlierSection section = EarlierSection::Today;
  SpaceId space;

  friend bool operator==(const EarlierPlacement&, const EarlierPlacement&) = default;
  friend auto operator<=>(const EarlierPlacement&, const EarlierPlacement&) = default;
};

struct EarlierItem {
  ItemId id;
  std::optional<ItemId> parent;
  EarlierPlacement placement;
  std::int64_t position = 0;
  core_session::PersistedKind kind;

  bool is_folder() const { return std::holds_alternative<core_session::PersistedKind::Folder>(kind.value); }
};

corvane_core::item::Placement earlier_core_placement(const EarlierPlacement& placement) {
  switch (placement.section) {
    case EarlierSection::Essentials:
      return corvane_core::item::favorites(placement.space);
    case EarlierSection::Pinned:
      return corvane_core::item::in_space(placement.space, SpaceSection::Pinned);
    case EarlierSection::Today:
      break;
  }
  return corvane_core::item::in_space(placement.space, SpaceSection::Today);
}

corvane_base::Result<std::vector<core_session::PersistedSpace>, StoreError> read_earlier_spaces(
    corvane_sqlite::Database& database, const ProfileId& profile, std::size_t budget) {
  std::int64_t counted = 0;
  {
    auto count = TRY(database.cached("SELECT count(*) FROM spaces"));
    TRY(count->step());
    counted = count->column_int(0);
  }
  if (counted > static_cast<std::int64_t>(budget))
    return std::unexpected(compatibility_error("compatibility spaces exceed persistence limit"));
  // A row that breaks a bound does not come back; the count tells.
  auto rows =
      TRY(database.cached("SELECT id, name FROM spaces WHERE length(CAST(id AS BLOB)) <= ?1 "
                          "AND length(CAST(name AS BLOB)) <= ?2 ORDER BY position LIMIT ?3"));
  TRY(rows->bind_int(1, kMaxIdBytes));
  TRY(rows->bind_int(2, kMaxNameBytes));
  TRY(rows->bind_int(3, static_cast<std::int64_t>(budget)));
  std::vector<core_session::PersistedSpace> spaces;
  while (TRY(rows->step())) {
    auto id = SpaceId::parse_canonical(rows->column_text(0));
    if (!id) return std::unexpected(compatibility_error("compatibility space has an invalid id"));
    spaces.push_back({*id, profile, std::string(rows->column_text(1)), {}});
  }
  if (static_cast<std::int64_t>(spaces.size()) != counted)
    return std::unexpected(
        compatibility_error("compatibility space rows were filtered by persistence limits"));
  return spaces;
}

corvane_base::Result<std::vector<EarlierItem>, StoreError> read_earlier_items(
    corvane_sqlite::Database& database, const std::vector<core_session::PersistedSpace>& spaces,
    std::size_t budget) {
  std::int64_t counted = 0;
  {
    auto count = TRY(database.cached("SELECT count(*) FROM items"));
    TRY(count->step());
    counted = count->column_int(0);
  }
  if (counted > static_cast<std::int64_t>(budget))
    return std::unexpected(compatibility_error("compatibility items exceed persistence limit"));
  // Table order is rowid order. The zoom is quoted so that it reaches the double it was stored as.
  auto rows =
      TRY(database.cached("SELECT id, parent_id, space_id, section, position, kind, name, url, title, "
                          "CASE WHEN typeof(zoom) IN ('real', 'integer') THEN quote(zoom) END FROM items "
                          "WHERE length(CAST(id AS BLOB)) <= ?1 "
                          "AND (parent_id IS NULL OR length(CAST(parent_id AS BLOB)) <= ?1) "
                          "AND (space_id IS NULL OR length(CAST(space_id AS BLOB)) <= ?1) "
                          "AND length(CAST(section AS BLOB)) <= ?2 AND length(CAST(kind AS BLOB)) <= ?2 "
                          "AND (name IS NULL OR length(CAST(name AS BLOB)) <= ?3) "
                          "AND (url IS NULL OR length(CAST(url AS BLOB)) <= ?4) "
                          "AND (title IS NULL OR length(CAST(title AS BLOB)) <= ?5) "
                          "ORDER BY rowid LIMIT ?6"));
  TRY(rows->bind_int(1, kMaxIdBytes));
  TRY(rows->bind_int(2, kMaxKindBytes));
  TRY(rows->bind_int(3, kMaxNameBytes));
  TRY(rows->bind_int(4, kMaxUrlBytes));
  TRY(rows->bind_int(5, kMaxTitleBytes));
  TRY(rows->bind_int(6, static_cast<std::int64_t>(budget)));
  std::vector<EarlierItem> items;
  while (TRY(rows->step())) {
    EarlierItem item;
    auto id = ItemId::parse_canonical(rows->column_text(0));
    if (!id) return std::unexpected(compatibility_error("compatibility item has an invalid id"));
    item.id = *id;
    if (!rows->column_is_null(1)) {
      item.parent = ItemId::parse_canonical(rows->column_text(1));
      if (!item.parent)
        return std::unexpected(compatibility_error("compatibility item has an invalid parent id"));
    }
    const std::string_view section = rows->column_text(3);
    if (rows->column_is_null(2) && section == "favorites") {
      if (spaces.empty())
        return std::unexpected(compatibility_error("compatibility essentials have no space to belong to"));
      item.placement = {EarlierSection::Essentials, spaces.front().id};
    } else if (!rows->column_is_null(2) && (section == "pinned" || section == "today")) {
      auto space = SpaceId::parse_canonical(rows->column_text(2));
      if (!space) return std::unexpected(compatibility_error("compatibility item has an invalid space id"));
      item.placement = {section == "pinned" ? EarlierSection::Pinned : EarlierSection::Today, *space};
    } else {
      return std::unexpected(compatibility_error("compatibility item has an invalid placement"));
    }
    item.position = rows->column_int(4);
    const std::string_view kind = rows->column_text(5);
    const bool named = !rows->column_is_null(6);
    const bool addressed = !rows->column_is_null(7);
    if (kind == "tab" && !named && addressed) {
      // SQLite quotes a double as text that reads back as the same value; one that is not finite reads
      // as NaN, which no canonical session holds.
      double zoom = std::numeric_limits<double>::quiet_NaN();
      if (rows->column_is_null(9))
        return std::unexpected(compatibility_error("compatibility item has an invalid kind"));
      const std::string_view quoted = rows->column_text(9);
      double parsed = 0;
      if (auto [end, error] = std::from_chars(quoted.data(), quoted.data() + quoted.size(), parsed);
          error == std::errc() && end == quoted.data() + quoted.size() && std::isfinite(parsed)) {
        zoom = parsed;
      }
      item.kind.value = core_session::PersistedKind::Tab{
          std::string(rows->column_text(7)), std::string(rows->column_is_null(8) ? "" : rows->column_text(8)),
          zoom, std::nullopt};
    } else if (kind == "folder" && named && !addressed) {
      item.kind.value = core_session::PersistedKind::Folder{std::string(rows->column_text(6))};
    } else {
      return std::unexpected(compatibility_error("compatibility item has an invalid kind"));
    }
    items.push_back(std::move(item));
  }
  if (static_cast<std::int64_t>(items.size()) != counted)
    return std::unexpected(
        compatibility_error("compatibility item rows were filtered by persistence limits"));
  return items;
}

// The items in tree order: space by space (in position order), favourites, pinned, then today, each group's
// roots depth first with their children, siblings by position (equal positions in read order). Only a
// folder above the depth limit has its children visited, and only those placed as it is. None when not
// every item was reached exactly once.
std::optional<std::vector<core_session::PersistedItem>> earlier_tree_order(
    const std::vector<core_session::PersistedSpace>& spaces, const std::vector<EarlierItem>& items) {
  std::map<EarlierPlacement, std::vector<std::size_t>> roots;
  std::map<ItemId, std::vector<std::size_t>> children;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].parent)
      children[*items[i].parent].push_back(i);
    else
      roots[items[i].placement].push_back(i);
  }
  const auto by_position = [&](std::size_t a, std::size_t b) {
    return items[a].position < items[b].position;
  };
  for (auto& [placement, group] : roots) std::ranges::stable_sort(group, by_position);
  for (auto& [parent, group] : children) std::ranges::stable_sort(group, by_position);

  std::vector<core_session::PersistedItem> out;
  std::set<ItemId> emitted;
  struct Visit {
    std::size_t index;
    std::size_t depth;
  };
  for (const auto& space : spaces) {
    for (const EarlierSection section :
         {EarlierSection::Essentials, EarlierSection::Pinned, EarlierSection::Today}) {
      const auto group = roots.find(EarlierPlacement{section, space.id});
      if (group == roots.end()) continue;
      std::vector<Visit> stack;
      for (auto it = group->second.rbegin(); it != group->second.rend(); ++it) stack.push_back({*it, 0});
      while (!stack.empty()) {
        const Visit visit = stack.back();
        stack.pop_back();
        const EarlierItem& item = items[visit.index];
        if (!emitted.insert(item.id).second) continue;
        out.push_back({item.id, item.parent, earlier_core_placement(item.placement), item.kind});
        if (!item.is_folder() || visit.depth >= kMaxTreeDepth) continue;
        const auto below = children.find(item.id);
        if (below == children.end()) continue;
        for (auto it = below->second.rbegin(); it != below->second.rend(); ++it) {
          if (items[*it].placement == item.placement) stack.push_back({*it, visit.depth + 1});
        }
      }
    }
  }
  if (out.size() != items.size()) return std::nullopt;
  return out;
}

struct EarlierFocus {
  std::optional<SpaceId> active_space;
  std::optional<ItemId> active_item;
  std::optional<corvane_core::split::Pane> splits;
};

// The earlier split tree: decoded within its bounds, then converted as the legacy session converts its own
// (canonical leaf ids, axis, ratios, depth and leaf count).
std::optional<corvane_core::split::Pane> earlier_split_tree(std::string_view text) {
  auto stored = pane::decode_stored_pane(text);
  if (!stored) return std::nullopt;
  legacy::StoredSession carrier;
  carrier.v = 2;
  carrier.splits = std::move(*stored);
  auto converted = legacy::convert_stored_session(carrier);
  if (!converted || !converted->splits) return std::nullopt;
  return std::move(converted->splits);
}

corvane_base::Result<EarlierFocus, StoreError> read_earlier_focus(corvane_sqlite::Database& database) {
  auto row = TRY(database.cached(
      "SELECT active_space IS NULL, CASE WHEN length(CAST(active_space AS BLOB)) <= ?1 THEN active_space "
      "END, "
      "active_item IS NULL, CASE WHEN length(CAST(active_item AS BLOB)) <= ?1 THEN active_item END, "
      "splits IS NULL, CASE WHEN length(CAST(splits AS BLOB)) <= ?2 THEN splits END FROM focus WHERE id = "
      "1"));
  TRY(row->bind_int(1, kMaxIdBytes));
  TRY(row->bind_int(2, kMaxSplitsBytes));
  if (!TRY(row->step())) return std::unexpected(compatibility_error("compatibility focus row is missing"));
  constexpr std::array<std::string_view, 3> kLabels = {"active space", "active item", "split tree"};
  for (std::size_t i = 0; i < kLabels.size(); ++i) {
    const int column = 2 * static_cast<int>(i);
    if (row->column_int(column) == 0 && row->column_is_null(column + 1)) {
      return std::unexpected(
          compatibility_error("compatibility " + std::string(kLabels[i]) + " exceeds persistence limit"));
    }
  }
  EarlierFocus focus;
  if (!row->column_is_null(1)) {
    focus.active_space = SpaceId::parse_canonical(row->column_text(1));
    if (!focus.active_space)
      return std::unexpected(compatibility_error("compatibility focus has an invalid active space"));
  }
  if (!row->column_is_null(3)) {
    focus.active_item = ItemId::parse_canonical(row->column_text(3));
    if (!focus.active_item)
      return std::unexpected(compatibility_error("compatibility focus has an invalid active item"));
  }
  if (!row->column_is_null(5)) {
    focus.splits = earlier_split_tree(row->column_text(5));
    if (!focus.splits)
      return std::unexpected(compatibility_error("compatibility focus has an invalid split tree"));
  }
  return focus;
}

// --- The assembly ---------------------------------------------------------------------------------------

corvane_base::Result<std::vector<core_session::PersistedProfile>, StoreError> read_earlier_profiles(
    corvane_sqlite::Database& meta, const profiles::Registry& registry) {
  auto rows = TRY(meta.cached(
      "SELECT CASE WHEN length(CAST(id AS BLOB)) <= ?1 THEN id END, "
      "CASE WHEN length(CAST(name AS BLOB)) <= ?2 THEN name END, "
      "CASE WHEN length(CAST(kind AS BLOB)) <= ?3 THEN kind END FROM profiles ORDER BY position, id"));
  TRY(rows->bind_int(1, kMaxIdBytes));
  TRY(rows->bind_int(2, kMaxNameBytes));
  TRY(rows->bind_int(3, kMaxKindBytes));
  std::vector<core_session::PersistedProfile> out;
  profiles::Registry seen;
  while (TRY(rows->step())) {
    if (rows->column_is_null(0))
      return std::unexpected(compatibility_error("compatibility profile id exceeds limit"));
    if (rows->column_is_null(1))
      return std::unexpected(compatibility_error("compatibility profile name exceeds limit"));
    if (rows->column_is_null(2))
      return std::unexpected(compatibility_error("compatibility profile kind exceeds limit"));
    auto id = ProfileId::parse_canonical(rows->column_text(0));
    if (!id) return std::unexpected(compatibility_error("compatibility profile has an invalid id"));
    const std::string_view kind = rows->column_text(2);
    if (kind != "default" && kind != "named")
      return std::unexpected(compatibility_error("compatibility profile has an invalid kind"));
    if (!registry.contains(*id) || !seen.insert(*id).second)
      return std::unexpected(compatibility_error("compatibility profile registry mismatch"));
    out.push_back({*id, std::string(rows->column_text(1)),
                   kind == "default" ? ProfileKind::Default : ProfileKind::Named});
  }
  if (seen != registry)
    return std::unexpected(compatibility_error("compatibility profile registry is incomplete"));
  return out;
}

// The profile whose focus row the session takes: the one `state` names, or none for the first profile.
corvane_base::Result<std::optional<ProfileId>, StoreError> read_earlier_last_profile(
    corvane_sqlite::Database& meta, const profiles::Registry& registry) {
  auto row = TRY(meta.cached(
      "SELECT last_profile IS NULL, CASE WHEN length(CAST(last_profile AS BLOB)) <= ?1 THEN last_profile END "
      "FROM state WHERE id = 1"));
  TRY(row->bind_int(1, kMaxIdBytes));
  if (!TRY(row->step())) return std::unexpected(compatibility_error("compatibility state row is missing"));
  if (row->column_int(0) != 0) return std::nullopt;
  if (row->column_is_null(1))
    return std::unexpected(compatibility_error("compatibility state profile exceeds persistence limit"));
  auto profile = ProfileId::parse_canonical(row->column_text(1));
  if (!profile || !registry.contains(*profile))
    return std::unexpected(compatibility_error("compatibility state has an invalid profile"));
  return profile;
}

std::size_t budget_left(std::size_t budget, std::size_t used) {
  return used >= budget ? 0 : budget - used;
}

}  // namespace

corvane_base::Result<void, StoreError> read_profile_tables(Hub& hub, const ProfileId& profile,
                                                           core_session::SessionState& session,
                                                           bool read_focus, std::size_t space_budget,
                                                           std::size_t item_budget) {
  // A link, a folder or a file with a second link at the database's place is no database of the profile.
  const auto present = is_single_link_regular_file(hub.folder() / profile_file_name(profile));
  if (!present || !*present)
    return std::unexpected(compatibility_error("compatibility profile database is missing"));
  corvane_sqlite::Database& database = *TRY(hub.connection_for(profile));
  auto spaces = TRY(read_earlier_spaces(database, profile, space_budget));
  const auto items = TRY(read_earlier_items(database, spaces, item_budget));
  auto ordered = earlier_tree_order(spaces, items);
  if (!ordered)
    return std::unexpected(compatibility_error("compatibility item tree is dangling, cyclic, or too deep"));
  std::optional<EarlierFocus> focus;
  if (read_focus) focus = TRY(read_earlier_focus(database));

  for (auto& space : spaces) session.spaces.push_back(std::move(space));
  for (auto& item : *ordered) session.items.push_back(std::move(item));
  if (focus) {
    session.active_space = focus->active_space;
    session.active_item = focus->active_item;
    session.splits = std::move(focus->splits);
  }
  return {};
}

corvane_base::Result<std::optional<core_session::SessionState>, StoreError> assemble_session(
    corvane_sqlite::Database& meta, const profiles::Registry& registry,
    const ProfileTablesReader& read_tables) {
  auto profiles = TRY(read_earlier_profiles(meta, registry));
  if (profiles.empty()) return std::nullopt;
  const auto last = TRY(read_earlier_last_profile(meta, registry));
  const ProfileId focused = last.value_or(profiles.front().id);

  core_session::SessionState session;
  session.profiles = std::move(profiles);
  for (const auto& profile : session.profiles) {
    if (!read_tables)
      return std::unexpected(compatibility_error("compatibility profile database is missing"));
    TRY(read_tables(profile.id, session, profile.id == focused,
                    budget_left(kSpaceBudget, session.spaces.size()),
                    budget_left(kItemBudget, session.items.size())));
  }

  // The favourites of a profile were kept once, in its first space; every space of the profile shares them.
  std::map<SpaceId, ProfileId> owners;
  for (const auto& space : session.spaces) owners.emplace(space.id, space.profile);
  std::map<ProfileId, SpaceId> sources;
  for (const auto& item : session.items) {
    const SpaceId space = corvane_core::item::space_of(item.placement);
    const auto owner = owners.find(space);
    if (owner == owners.end())
      return std::unexpected(compatibility_error("compatibility session contains an unowned item placement"));
    if (!corvane_core::item::is_space_section(item.placement)) sources.emplace(owner->second, space);
  }
  if (!sources.empty()) session.items = essentials::essential_session(session.items, session.spaces, sources);

  if (core_session::canonicalize(session) != session)
    return std::unexpected(compatibility_error("compatibility session is not in exact canonical form"));
  return session;
}

}  // namespace corvane_store::hub::compatibility
