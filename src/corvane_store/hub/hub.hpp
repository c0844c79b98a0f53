#pragma once
// Hub: the store's databases, opened at start-up and then moved onto the store thread, the only thread that
// uses them. It holds the writable connection to "meta.sqlite" and, opened on first use, one connection per
// profile database "profile-<id>.sqlite"; the profile registry; the profiles whose database failed its
// checks (degraded: every request for them is refused until the next start); and the session recovery
// marker (while it is set, no profile database is opened and no setting is written).
//
// How a file is validated and migrated is handed in as a HubSchema, so the hub does not care which steps a
// family has (the tests run it on a small schema of their own).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "corvane_base/deadline.hpp"
#include "corvane_base/error.hpp"
#include "corvane_core/ids.hpp"
#include "corvane_core/work/ids.hpp"
#include "corvane_sqlite/database.hpp"
#include "corvane_store/error.hpp"
#include "corvane_store/hub/files.hpp"

namespace corvane_store::hub {

struct AuthoritativeState;

inline constexpr std::size_t kMaxUnresolvedDeletions = 64;

struct HubSchema {
  DatabaseSchema meta;
  DatabaseSchema profile;
};

// The store's own schema: the migration runner with the meta and profile families.
HubSchema current_schema();

// A writable store connection to an existing or new file (created with bits 0600): the writer settings,
// or the profile settings when `profile`. No migration runs.
corvane_base::Result<corvane_sqlite::Database, StoreError> open_writable(const std::filesystem::path& file,
                                                                         bool profile);
// A reader connection for inspecting an existing file without writing to it.
corvane_base::Result<corvane_sqlite::Database, StoreError> open_read_only(const std::filesystem::path& file);

inline constexpr std::string_view kLegacyImportStateKey = "internal.legacy_import_state";

// A stored snapshot the session load found readable but not in its canonical form: it is rewritten at the
// next session write, and its stored bytes kept as the backup.
struct PendingSessionRepair {
  std::string stored;
  std::int64_t stored_version = 0;
  std::string canonical;
};

// What the session writer and the session backup keep between requests.
struct HubSessionFields {
  // The JSON of the last snapshot this store committed.
  std::optional<std::string> last_persisted;
  std::optional<PendingSessionRepair> pending_repair;
  // The deferred clean-up of the legacy import has succeeded in this run.
  bool legacy_cleanup_done = false;
  // `saved_at` of the backup row (Unix seconds).
  std::int64_t backup_saved_at = 0;
  // When the backup is due for removal; none when no backup is known.
  std::optional<corvane_base::Clock::time_point> backup_expires_at;
  // No removal attempt before then.
  std::optional<corvane_base::Clock::time_point> expiry_retry_at;
  // A disposal removed content whose log checkpoint has not succeeded yet; the next disposal retries it.
  bool checkpoint_pending = false;
};

// The writes callers queued with the store loop. The loop owns them; handlers that must write or drop them
// before they act (deleting a profile, clearing its history) reach them through the hub while the loop runs.
class QueuedWrites {
 public:
  virtual ~QueuedWrites() = default;
  // Writes the pending session now, whatever its retry deadline; true when written or nothing was pending.
  virtual bool persist_pending_session() = 0;
  // Writes the profile's queued visits now; true when none are left.
  virtual bool flush_profile_visits(const corvane_core::ids::ProfileId& profile) = 0;
  // Writes the profile's queued time records now, as a final flush does; true when none are left.
  virtual bool flush_profile_activity(const corvane_core::ids::ProfileId& profile) = 0;
  // The profiles are being deleted: their queued visits and time records go, and so does the pending
  // session when it still names one of them.
  virtual void drop_profile_writes(std::span<const corvane_core::ids::ProfileId> profiles) = 0;
  // A session committed by a handler supersedes the pending one.
  virtual void drop_pending_session() = 0;
};

class Hub {
 public:
  // Brings the data folder into a consistent state: the meta database first, the recovery marker, the
  // registry, the stored session, then the check of every profile database and the legacy import. A meta
  // database that does not validate or migrate fails the open; so does a failing profile database when no
  // authoritative session is stored. With one stored, the profile is marked degraded instead, so one
  // damaged profile does not lock the person out of the others.
  static corvane_base::Result<Hub, StoreError> open(const std::filesystem::path& folder,
                                                    const HubSchema& schema);

  Hub(Hub&&) noexcept = default;
  Hub& operator=(Hub&&) noexcept = default;

  corvane_sqlite::Database& meta() { return meta_; }

  // The profile's connection, opened, configured and migrated on first use and kept. Refused in session
  // recovery mode ("session recovery mode is read-only") and for a degraded profile ("profile ancillary
  // storage is degraded and read-disabled"). A failed first open is not remembered: the next request tries
  // again. Never null on success. It does not look at the registry: see request_connection.
  corvane_base::Result<corvane_sqlite::Database*, StoreError> connection_for(
      const corvane_core::ids::ProfileId& profile);
  // The gate of time and focus writes: "time profile unavailable" for a profile that is not registered or
  // degraded, or in recovery mode; otherwise connection_for.
  corvane_base::Result<corvane_sqlite::Database*, StoreError> time_profile_connection(
      const corvane_core::ids::ProfileId& profile);

  // The shape of every handler that names a profile: a profile not yet registered may be the one the
  // pending session registers, so that session is written first and the registry looked at again. True
  // when the profile is registered then.
  bool registered_for_request(const corvane_core::ids::ProfileId& profile);
  // registered_for_request, then connection_for; "profile is not registered" for a profile that is still
  // unknown. For handlers whose refusal of an unknown profile is no other text.
  corvane_base::Result<corvane_sqlite::Database*, StoreError> request_connection(
      const corvane_core::ids::ProfileId& profile);
  // The profile's connection for a request of a registered profile; null when it is not registered or its
  // connection is refused. Prefer request_connection, which says why.
  corvane_sqlite::Database* profile(const corvane_core::ids::ProfileId& profile);

  // Installed by the store loop while it runs (none outside it: nothing is queued then).
  void set_queued_writes(QueuedWrites* writes) { queued_writes_ = writes; }
  // Writes the pending session now; true when written or nothing was pending.
  bool persist_pending_session() {
    return queued_writes_ == nullptr || queued_writes_->persist_pending_session();
  }
  QueuedWrites* queued_writes() { return queued_writes_; }

  // The canonical data folder.
  const std::filesystem::path& folder() const { return folder_; }
  // Every registered profile, in the registry's order.
  const std::vector<corvane_core::ids::ProfileId>& registry() const { return registry_; }
  bool is_registered(const corvane_core::ids::ProfileId& profile) const;
  // Replaces the registry (after a session write changed it); connections of profiles that left it close.
  void set_registry(std::vector<corvane_core::ids::ProfileId> registry);

  const std::set<corvane_core::ids::ProfileId>& degraded_profiles() const { return degraded_; }
  // Refuses every further request for the profile (closing its connection) until the next start.
  void mark_degraded(const corvane_core::ids::ProfileId& profile);
  // Closes and forgets the profile's connection and its degraded mark: its deletion is finalized.
  void forget_profile(const corvane_core::ids::ProfileId& profile);
  // Whether the profile's connection is open now.
  bool is_open(const corvane_core::ids::ProfileId& profile) const { return profiles_.contains(profile); }

  // The reason of the session-recovery record; set, the store runs in session recovery mode.
  const std::optional<std::string>& recovery_reason() const { return recovery_reason_; }
  bool in_recovery() const { return recovery_reason_.has_value(); }
  // Enters session recovery mode for the life of the hub: open profile connections close.
  void enter_recovery(std::string reason);
  // Leaves it once an unusable session was set aside and a fresh one committed; the deleted marker keeps
  // it left at the next start too.
  void leave_recovery() { recovery_reason_.reset(); }

  // Whether meta.sqlite held an authoritative session snapshot when the hub opened.
  bool authoritative_snapshot_at_open() const { return snapshot_at_open_; }
  // Generated at open: the profile-deletion journal tells this process's unlink attempts by it.
  const corvane_core::work::ids::WorkId& process_generation() const { return process_generation_; }
  corvane_base::Clock::time_point opened_at() const { return opened_at_; }

  // The session writer's and session backup's state between requests.
  HubSessionFields session_fields;
  // Profiles whose deletion authorization ended in an unknown state (at most
  // kMaxUnresolvedDeletions; one more sets the overflow flag instead): their time records, or every
  // profile's while the flag is set, are held back until the pending deletions are resolved.
  std::set<corvane_core::ids::ProfileId> unresolved_deletions;
  bool unresolved_deletions_overflow = false;
  // Whether the profile's time records are held back for an unresolved deletion.
  bool deletion_unresolved(const corvane_core::ids::ProfileId& profile) const {
    return unresolved_deletions_overflow || unresolved_deletions.contains(profile);
  }
  // A deletion authorization whose outcome could not be found out.
  void mark_deletion_unresolved(const corvane_core::ids::ProfileId& profile);
  // Visits written per profile since its history was last trimmed (saturating).
  std::map<corvane_core::ids::ProfileId, std::uint32_t> history_inserts;

  // An application setting with the bounded read of hub::settings::read_app_setting: the value, none when
  // absent, a failure when unreadable.
  corvane_base::Result<std::optional<std::string>, StoreError> read_app_setting(std::string_view key);

  // The stored session and the blocker settings, checked against the registry (authoritative.hpp); none
  // when the folder holds neither a session nor profiles.
  corvane_base::Result<std::optional<AuthoritativeState>, StoreError> load_authoritative();

 private:
  Hub(std::filesystem::path folder, corvane_sqlite::Database meta, DatabaseSchema profile_schema)
      : folder_(std::move(folder)), meta_(std::move(meta)), profile_schema_(std::move(profile_schema)) {}

  corvane_base::Result<void, StoreError> decide_legacy_import();

  std::filesystem::path folder_;
  corvane_sqlite::Database meta_;
  DatabaseSchema profile_schema_;
  std::map<corvane_core::ids::ProfileId, corvane_sqlite::Database> profiles_;
  std::vector<corvane_core::ids::ProfileId> registry_;
  std::set<corvane_core::ids::ProfileId> degraded_;
  std::optional<std::string> recovery_reason_;
  bool snapshot_at_open_ = false;
  corvane_core::work::ids::WorkId process_generation_ = corvane_core::work::ids::WorkId::generate();
  corvane_base::Clock::time_point opened_at_ = corvane_base::Clock::now();
  QueuedWrites* queued_writes_ = nullptr;
};

}  // namespace corvane_store::hub
