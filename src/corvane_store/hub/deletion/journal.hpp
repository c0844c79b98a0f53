#pragma once
// The profile deletion journal of the meta database: one row per profile whose deletion was authorized and
// whose files may still be on disk. While a row exists the profile is out of the registry and the session,
// its id cannot be admitted again, and the store keeps reporting it as pending until its erasure is
// finalized.
//
//   auto entries = TRY(deletion::load_journal(hub.meta(), registry));

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "corvane_base/error.hpp"
#include "corvane_core/ids.hpp"
#include "corvane_core/work/ids.hpp"
#include "corvane_sqlite/database.hpp"
#include "corvane_store/error.hpp"
#include "corvane_store/hub/clock.hpp"

namespace corvane_store::hub::deletion {

using corvane_core::ids::ProfileId;

inline constexpr std::int64_t kMaxJournalRows = 64;
inline constexpr std::int64_t kJournalIdBytes = 26;
// The generation that a schema step gave rows an earlier layout had marked as locally unlinked.
inline constexpr std::string_view kEarlierLayoutGeneration = "00000000000000000000000000";

// A process generation: 26 characters of the sortable identifier alphabet, made when the hub opens, so
// that a run tells the unlink it completed itself from one an earlier run completed.
using ProcessGeneration = corvane_core::work::ids::WorkId;

struct DeletionJournalEntry {
  ProfileId profile;
  bool native_erasure_verified = false;
  std::optional<ProcessGeneration> local_unlink_process;

  friend bool operator==(const DeletionJournalEntry&, const DeletionJournalEntry&) = default;
};

// The journal in its order (authorization time, then profile id), every row checked; `registry` is the
// current profile registry, which no journaled profile may be in.
corvane_base::Result<std::vector<DeletionJournalEntry>, StoreError> load_journal(
    corvane_sqlite::Database& meta, const std::vector<ProfileId>& registry);

// The profile ids of load_journal's entries, in journal order.
corvane_base::Result<std::vector<ProfileId>, StoreError> journal_profile_ids(
    corvane_sqlite::Database& meta, const std::vector<ProfileId>& registry);

// Inserts the profile's row, authorized at `authorized_at` (Unix seconds), inside the caller's
// transaction: the session commit that takes the profile out of the registry.
corvane_base::Result<void, StoreError> insert_authorization(corvane_sqlite::Database& meta,
                                                            const ProfileId& profile,
                                                            std::int64_t authorized_at);

// Records that the engine erased the profile's website data: the row's native proof goes from 0 to 1.
corvane_base::Result<void, StoreError> record_native_proof(corvane_sqlite::Database& meta,
                                                           const ProfileId& profile);

// Deletes the profile's row, which must carry the native proof; in a transaction of its own.
corvane_base::Result<void, StoreError> complete_entry(corvane_sqlite::Database& meta,
                                                      const ProfileId& profile);

// The profile registry as the meta database holds it now, in its order.
corvane_base::Result<std::vector<ProfileId>, StoreError> read_registry(corvane_sqlite::Database& meta);

// Whether row 1 of the session snapshot exists.
corvane_base::Result<bool, StoreError> snapshot_exists(corvane_sqlite::Database& meta);

}  // namespace corvane_store::hub::deletion
