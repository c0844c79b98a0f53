#pragma once
// The stored session: one JSON snapshot of the whole session in row 1 of `session_snapshot` of the meta
// database, committed in one transaction with the profile registry, the blocker rows that follow it and
// `state.last_profile`, so that the snapshot and the registry never disagree. A snapshot the store cannot
// trust (newer than it understands, oversized, damaged, naming other profiles than the registry) puts the
// store into session recovery mode, kept durably in `session_recovery`: nothing is written over a session
// the person may still want, until it is set aside (session_backup.hpp) or a later start clears the marker.
//
// Everything runs on the store thread against the meta connection and the SessionFields the hub keeps.
//
//   auto fields = TRY(session_store::open_session_fields(meta, data_dir));   // at hub open
//   TRY(session_store::persist(meta, fields, session));                      // a due save
//   auto loaded = session_store::answer_load(meta, fields);                  // load_session

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "corvane_base/deadline.hpp"
#include "corvane_base/error.hpp"
#include "corvane_core/ids.hpp"
#include "corvane_core/ports/session_load.hpp"
#include "corvane_core/session.hpp"
#include "corvane_sqlite/database.hpp"
#include "corvane_store/error.hpp"
#include "corvane_store/hub/compatibility.hpp"
#include "corvane_store/hub/hub.hpp"
#include "corvane_store/hub/profiles.hpp"

namespace corvane_store::hub::session_store {

// The schema_version the store writes; version 1 is still read and rewritten as this one.
inline constexpr std::int64_t kSessionSnapshotVersion = 2;
inline constexpr std::int64_t kMaxSnapshotBytes = 16'777'216;
inline constexpr std::int64_t kMaxRecoveryReasonBytes = 512;

// The recovery reasons the store records, and the texts of its refusals.
inline constexpr std::string_view kNewerThanSupported = "authoritative session is newer than supported";
inline constexpr std::string_view kNotCanonicalReason =
    "authoritative session is not in exact canonical form";
inline constexpr std::string_view kReadOnly = "session recovery mode is read-only";

// A readable snapshot that is not in the current form (version 1, or not canonical): the next commit keeps
// its bytes as the backup and writes the canonical JSON.
struct PendingRepair {
  std::string stored;
  std::int64_t stored_version = 0;
  std::string canonical;

  friend bool operator==(const PendingRepair&, const PendingRepair&) = default;
};

// The expiry of the session backup (session_backup.hpp).
struct BackupFields {
  std::int64_t saved_at = 0;
  std::optional<corvane_base::Deadline> expires_at;
  std::optional<corvane_base::Deadline> retry_at;
  // A disposal removed content whose log checkpoint has not succeeded yet.
  bool checkpoint_pending = false;
};

// What the stored session needs of its neighbours: the profiles pending deletion, whether a profile's
// files remain on disk, the clean-up of earlier-layout rows after the first commit and the reading of those
// rows before it. Any of the first three left empty is taken as nothing pending, nothing on disk, nothing
// to clean.
struct SessionNeighbours {
  std::function<corvane_base::Result<std::vector<corvane_core::ids::ProfileId>, StoreError>(
      corvane_sqlite::Database&)>
      pending_deletions;
  profiles::StorageRemains storage_remains;
  std::function<corvane_base::Result<void, StoreError>()> deferred_legacy_cleanup;
  // One profile's earlier-layout session tables read into the session being assembled while no snapshot is
  // stored (compatibility::read_profile_tables on the hub). Left empty, no profile's tables can be read.
  compatibility::ProfileTablesReader read_profile_tables;
};

// The hub's state of the stored session.
struct SessionFields {
  profiles::Registry registry;
  // The registry in the order the last commit gave it (the session's order); empty when not known.
  std::vector<corvane_core::ids::ProfileId> registry_order;
  // Present: session recovery mode, with the stored reason.
  std::optional<std::string> recovery_reason;
  std::optional<PendingRepair> pending_repair;
  // The JSON of the last snapshot this store committed.
  std::optional<std::string> last_persisted;
  bool legacy_cleanup_done = false;
  std::set<corvane_core::ids::ProfileId> degraded_profiles;
  BackupFields backup;
  // None for a store kept in memory: no file is written and nothing on disk is checked.
  std::optional<std::filesystem::path> data_dir;
  SessionNeighbours neighbours;
};

// A session ready to commit: its canonical form, that form's JSON and its profile ids.
struct PreparedSession {
  corvane_core::session::SessionState session;
  std::string json;
  profiles::Registry profile_ids;
};

// Refused in recovery mode, for an incognito profile, for a session not in exact canonical form and for
// JSON over 16 MiB.
corvane_base::Result<PreparedSession, StoreError> prepare(const SessionFields& fields,
                                                          const corvane_core::session::SessionState& session);

// Prepare, refuse a session that drops a registered profile, skip a session identical to the last one
// committed, admit new profiles, commit.
corvane_base::Result<void, StoreError> persist(corvane_sqlite::Database& meta, SessionFields& fields,
                                               const corvane_core::session::SessionState& session);

// The one transaction: backup of a pending repair, the deletion authorization's journal row (when
// `authorization` names a profile), the registry, the blocker rows, `last_profile` and the snapshot; the
// fields follow only after the commit.
corvane_base::Result<void, StoreError> commit(corvane_sqlite::Database& meta, SessionFields& fields,
                                              const PreparedSession& prepared,
                                              std::optional<corvane_core::ids::ProfileId> authorization);

// The stored snapshot, checked and canonical; none when nothing is stored. A snapshot that cannot be trusted
// enters recovery mode and fails the read.
corvane_base::Result<std::optional<corvane_core::session::SessionState>, StoreError> read_authoritative(
    corvane_sqlite::Database& meta, SessionFields& fields);

// Records the marker (the first detection wins) and puts the fields into recovery mode with the stored
// reason.
corvane_base::Result<void, StoreError> enter_recovery(corvane_sqlite::Database& meta, SessionFields& fields,
                                                      std::string_view reason,
                                                      std::optional<std::int64_t> stored_version,
                                                      std::optional<std::string_view> stored_bytes);

// The reason of the stored marker; none without one. A reason over 512 bytes is refused.
corvane_base::Result<std::optional<std::string>, StoreError> read_recovery_marker(
    corvane_sqlite::Database& meta);

// At open, after the registry is loaded: a marker of a reason the store may clear is deleted when the
// snapshot it names is still stored unchanged and now reads and matches the registry. True when recovery
// mode was left; every other outcome keeps it without an error.
corvane_base::Result<bool, StoreError> clear_recovery_at_open(corvane_sqlite::Database& meta,
                                                              SessionFields& fields);

// The steps of the hub's open that belong to the stored session: the marker, the backup expiry (a failure is
// logged, not returned), the registry and the reconcile of the marker with the snapshot.
corvane_base::Result<SessionFields, StoreError> open_session_fields(
    corvane_sqlite::Database& meta, std::optional<std::filesystem::path> data_dir,
    SessionNeighbours neighbours = {});

// The answer of load_session, after the caller persisted the pending session: the blocker-checked
// authoritative session, its recovery reason, or failed (logged).
corvane_core::ports::SessionLoad answer_load(corvane_sqlite::Database& meta, SessionFields& fields);

// --- On the hub ----------------------------------------------------------------------------------------

// The hub's session state as SessionFields, with the neighbours wired to the deletion journal and the hub's
// file rules. A recovery the hub still shows whose marker row is gone was lifted by a set-aside in this run.
SessionFields fields_of(Hub& hub);
// Hands the fields back after an operation: the registry, recovery mode and the state kept between
// requests.
void store_fields(Hub& hub, SessionFields& fields);

// The loop's writer of the pending session: persist on the hub's fields.
corvane_base::Result<void, StoreError> write_session(Hub& hub,
                                                     const corvane_core::session::SessionState& session);

// The commit of a session that drops `authorized` from the registry, with that profile's deletion journal
// row in the same transaction. The caller checked that the session holds every other registered profile
// and that `authorized` is not journaled yet; opens its own transaction.
corvane_base::Result<void, StoreError> commit_authorized(Hub& hub,
                                                         const corvane_core::session::SessionState& session,
                                                         const corvane_core::ids::ProfileId& authorized);

// Hub::open step 7 (the backup's expiry, logged "session backup expiration deferred" on failure) and step 9
// (the recovery marker reconciled with the stored snapshot, after the registry is loaded).
// True when the marker was deleted: the hub then leaves recovery mode.
void arm_backup_expiry_at_open(Hub& hub);
corvane_base::Result<bool, StoreError> reconcile_recovery_at_open(Hub& hub);

// The loop's expiry pass before each request; a failure is logged "session backup expiration failed".
void expire_backup_before_request(Hub& hub);

}  // namespace corvane_store::hub::session_store
