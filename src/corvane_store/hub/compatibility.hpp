#pragma once
// The session layout before the authoritative snapshot: the meta database kept the profiles (`profiles`)
// and the last profile used (`state`), and each profile database kept its own spaces, items and focus as
// rows (`spaces`, `items`, `focus`). Until the first snapshot is committed, the session is assembled from
// those rows; they are read, never written, and the first commit empties them (the deferred clean-up).
//
// The rows are as untrusted as a stored snapshot: every table is counted before it is read, every column is
// bounded in SQL, and anything that does not convert fails the whole assembly with the first broken rule,
// never a repaired or partial session.
//
//   auto session = TRY(compatibility::assemble_session(meta, registry, reader));   // none: no profile
//   TRY(compatibility::read_profile_tables(hub, profile, session, true, 512, 1024));

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "corvane_base/error.hpp"
#include "corvane_core/ids.hpp"
#include "corvane_core/session.hpp"
#include "corvane_sqlite/database.hpp"
#include "corvane_store/error.hpp"
#include "corvane_store/hub/hub.hpp"
#include "corvane_store/hub/profiles.hpp"

namespace corvane_store::hub::compatibility {

// What one assembly reads at most, across all profiles.
inline constexpr std::size_t kSpaceBudget = 512;
inline constexpr std::size_t kItemBudget = 1024;

// The bounds of the columns, in bytes.
inline constexpr std::int64_t kMaxIdBytes = 26;
inline constexpr std::int64_t kMaxNameBytes = 1024;
inline constexpr std::int64_t kMaxKindBytes = 16;
inline constexpr std::int64_t kMaxUrlBytes = 8192;
inline constexpr std::int64_t kMaxTitleBytes = 2048;
inline constexpr std::int64_t kMaxSplitsBytes = 262'144;

// A folder this deep keeps no children.
inline constexpr std::size_t kMaxTreeDepth = 64;

// Appends the profile's spaces (in position order, owned by `profile`) and items (parents before children)
// to `session`, and with `read_focus` sets its active space, active item and split tree from the profile's
// focus row. At most `space_budget` spaces and `item_budget` items are accepted. The profile's database
// file must exist in the hub's folder; its connection is the hub's. On failure `session` is unchanged.
corvane_base::Result<void, StoreError> read_profile_tables(Hub& hub,
                                                           const corvane_core::ids::ProfileId& profile,
                                                           corvane_core::session::SessionState& session,
                                                           bool read_focus, std::size_t space_budget,
                                                           std::size_t item_budget);

// read_profile_tables with the hub bound (or a stand-in where there is no hub).
using ProfileTablesReader = std::function<corvane_base::Result<void, StoreError>(
    const corvane_core::ids::ProfileId& profile, corvane_core::session::SessionState& session,
    bool read_focus, std::size_t space_budget, std::size_t item_budget)>;

// The session of the earlier layout: the profiles in position (then id) order, which must be exactly the
// registry's; the profile `state` names (the first one when it names none) gives the focus; each profile's
// tables read with `read_tables` within the shared budgets; favourites shared by the spaces of their
// profile. None when no profile is stored. The result is in exact canonical form or refused. An empty
// `read_tables` reads no profile's tables: the assembly fails as for a missing profile database.
corvane_base::Result<std::optional<corvane_core::session::SessionState>, StoreError> assemble_session(
    corvane_sqlite::Database& meta, const profiles::Registry& registry,
    const ProfileTablesReader& read_tables);

}  // namespace corvane_store::hub::compatibility
