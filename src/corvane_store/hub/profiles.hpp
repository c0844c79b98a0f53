#pragma once
// The profile registry: the `profiles` rows of the meta database, mirrored by the store as a set of ids.
// Only the session commit (session_store.hpp) changes it, in the transaction that writes the session, so
// the registry and the stored session always name the same profiles. A profile joins with the first
// committed session that holds it, once it passes `check_new_profiles`, and leaves only with the commit that
// authorizes its deletion.
//
//   fields.registry = TRY(profiles::load_registry(meta));   // kept as it was on failure
//   TRY(profiles::check_new_profiles(session_ids, fields.registry, pending, storage_remains));

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <span>

#include "corvane_base/error.hpp"
#include "corvane_core/ids.hpp"
#include "corvane_core/session.hpp"
#include "corvane_sqlite/database.hpp"
#include "corvane_store/error.hpp"

namespace corvane_store::hub::profiles {

inline constexpr std::int64_t kMaxRegisteredProfiles = 64;
inline constexpr std::int64_t kProfileIdBytes = 26;

using Registry = std::set<corvane_core::ids::ProfileId>;

// Whether anything of a profile is left on disk (its database and side files, its notes folder, its
// extension state); the hub's file rules answer it.
using StorageRemains = std::function<bool(const corvane_core::ids::ProfileId&)>;

// Every registered id: at most 64 rows, each the canonical text of an identifier, none twice, and as many
// read as counted.
corvane_base::Result<Registry, StoreError> load_registry(corvane_sqlite::Database& meta);

// The admission of a session's profiles: none may be pending deletion, and a profile new to the registry
// may not find data of its own on disk (an id reused over files nobody claimed). Without `storage_remains`
// (a store kept in memory) only the first check runs.
corvane_base::Result<void, StoreError> check_new_profiles(
    const Registry& session_profiles, const Registry& registry,
    std::span<const corvane_core::ids::ProfileId> pending_deletions, const StorageRemains* storage_remains);

// Inside the session commit: every profile of the session upserted with its position, every registered id
// the session lacks deleted (exactly one row each), and `last_profile` set to the profile of the active
// space, else the first profile, else NULL.
corvane_base::Result<void, StoreError> write_registry(corvane_sqlite::Database& meta,
                                                      const corvane_core::session::SessionState& session,
                                                      const Registry& registry);

// The profile whose space is in front, else the session's first profile, else none.
std::optional<corvane_core::ids::ProfileId> last_profile_of(
    const corvane_core::session::SessionState& session);

}  // namespace corvane_store::hub::profiles
