#pragma once
// What the stored-session tests share: a meta database file of the store's real schema in a temporary
// folder, canonical sessions of a few profiles, and the registry and snapshot as the tables hold them.

#include <cstdlib>
#include <string>
#include <vector>

#include "corvane_base/temp_dir.hpp"
#include "corvane_core/ids.hpp"
#include "corvane_core/session.hpp"
#include "corvane_sqlite/database.hpp"
#include "corvane_store/hub/hub.hpp"
#include "corvane_store/schema_test_support.hpp"

namespace corvane_store::hub::session_test_support {

using corvane_core::ids::ProfileId;
using corvane_core::ids::SpaceId;

// "meta.sqlite" of the folder, opened as the store opens it and brought to the current meta version.
inline corvane_sqlite::Database session_meta(const corvane_base::TempDir& dir) {
  auto meta = schema_test_support::open_meta_file(dir / kMetaFileName);
  if (!current_schema().meta.apply_migrations(meta)) std::abort();
  return meta;
}

// A canonical session: each profile with one space holding one pinned tab, the first profile's space in
// front. The first profile is the default one.
inline corvane_core::session::SessionState session_of(const std::vector<ProfileId>& profiles,
                                                      const std::vector<std::string>& names = {}) {
  corvane_core::session::SessionState session;
  for (std::size_t i = 0; i < profiles.size(); ++i) {
    const auto kind =
        i == 0 ? corvane_core::profiles::ProfileKind::Default : corvane_core::profiles::ProfileKind::Named;
    session.profiles.push_back({profiles[i], i < names.size() ? names[i] : "P" + std::to_string(i), kind});
    const SpaceId space = SpaceId(static_cast<unsigned __int128>(profiles[i].value()) + 1);
    session.spaces.push_back({space, profiles[i], "S" + std::to_string(i), {}});
    corvane_core::session::PersistedItem tab;
    tab.id = corvane_core::ids::ItemId(static_cast<unsigned __int128>(profiles[i].value()) + 2);
    tab.placement = corvane_core::item::in_space(space, corvane_core::item::SpaceSection::Pinned);
    tab.kind.value = corvane_core::session::PersistedKind::Tab{"https://example.com/" + std::to_string(i),
                                                               "T", 1.0, std::nullopt};
    session.items.push_back(tab);
  }
  if (!session.spaces.empty()) session.active_space = session.spaces.front().id;
  return corvane_core::session::canonicalize(session);
}

// The ids of `profiles` in position order.
inline std::vector<std::string> registered_rows(corvane_sqlite::Database& meta) {
  auto rows = meta.prepare(
      "SELECT id || ':' || name || ':' || kind || ':' || position FROM profiles "
      "ORDER BY position");
  if (!rows) std::abort();
  std::vector<std::string> out;
  while (true) {
    auto row = rows->step();
    if (!row) std::abort();
    if (!*row) break;
    out.emplace_back(rows->column_text(0));
  }
  return out;
}

}  // namespace corvane_store::hub::session_test_support
