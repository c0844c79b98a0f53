#include "corvane_store/hub/session_store.hpp"

#include <algorithm>
#include <span>
#include <utility>

#include "corvane_base/log.hpp"
#include "corvane_core/blocker/sites/preferences.hpp"
#include "corvane_json/record.hpp"
#include "corvane_sqlite/transaction.hpp"
#include "corvane_store/hub/authoritative.hpp"
#include "corvane_store/hub/clock.hpp"
#include "corvane_store/hub/compatibility.hpp"
#include "corvane_store/hub/deletion/journal.hpp"
#include "corvane_store/hub/files.hpp"
#include "corvane_store/hub/legacy_import.hpp"
#include "corvane_store/hub/session.hpp"
#include "corvane_store/hub/session_backup.hpp"

namespace corvane_store::hub::session_store {

namespace {

using corvane_core::ids::ProfileId;
namespace core_session = corvane_core::session;
using corvane_core::ports::SessionLoad;

constexpr std::string_view kSessionLogTarget = "store";

StoreError session_error(std::string_view text) {
  return StoreError::message(std::string(text));
}

std::span<const std::byte> session_bytes(std::string_view text) {
  return std::as_bytes(std::span<const char>(text.data(), text.size()));
}

std::string session_blob_text(std::span<const std::byte> blob) {
  return std::string(reinterpret_cast<const char*>(blob.data()), blob.size());
}

// Row 1 of `session_snapshot`, its data bounded to 16 MiB.
struct StoredRow {
  std::int64_t version = 0;
  std::int64_t length = 0;
  std::optional<std::string> data;  // none when over the bound
};

corvane_base::Result<std::optional<StoredRow>, StoreError> session_read_row(corvane_sqlite::Database& meta) {
  auto statement =
      TRY(meta.cached("SELECT schema_version, length(CAST(data AS BLOB)), "
                      "CASE WHEN length(CAST(data AS BLOB)) <= ?1 THEN CAST(data AS BLOB) END "
                      "FROM session_snapshot WHERE id = 1"));
  TRY(statement->bind_int(1, kMaxSnapshotBytes));
  if (!TRY(statement->step())) return std::nullopt;
  StoredRow row;
  row.version = statement->column_int(0);
  row.length = statement->column_int(1);
  if (!statement->column_is_null(2)) row.data = session_blob_text(statement->column_blob(2));
  return row;
}

// The stored document decoded for its version (1 or 2) and checked against the registry: at most 64
// profiles, none incognito, none twice, exactly the registry's ids.
std::optional<core_session::SessionState> session_decode_matching(std::string_view data,
                                                                  const profiles::Registry& registry,
                                                                  bool& decoded) {
  decoded = false;
  auto session = session::decode_snapshot(data);
  if (!session) return std::nullopt;
  decoded = true;
  if (session->profiles.size() > session::kMaxProfiles) return std::nullopt;
  profiles::Registry ids;
  for (const auto& profile : session->profiles) {
    if (profile.kind == corvane_core::profiles::ProfileKind::Incognito) return std::nullopt;
    if (!ids.insert(profile.id).second) return std::nullopt;
  }
  if (ids != registry) return std::nullopt;
  return session;
}

// Enters recovery and answers the load's failure; a failure to record the marker is answered instead.
StoreError session_refuse(corvane_sqlite::Database& meta, SessionFields& fields, std::string_view reason,
                          std::optional<std::int64_t> version, std::optional<std::string_view> bytes,
                          std::string_view failure) {
  auto entered = enter_recovery(meta, fields, reason, version, bytes);
  if (!entered) return std::move(entered.error());
  return session_error(failure);
}

// The blocker rows follow the registry inside the commit: settings of removed profiles deleted (their site
// rows go with the profile's row), new profiles given settings (revision 1, on) and the default site
// preferences, and the settings must then match the registry.
corvane_base::Result<void, StoreError> session_follow_blocker_rows(corvane_sqlite::Database& meta,
                                                                   const profiles::Registry& before,
                                                                   const profiles::Registry& after) {
  for (const ProfileId& gone : before) {
    if (after.contains(gone)) continue;
    auto removal = TRY(meta.cached("DELETE FROM profile_blocker_settings WHERE profile_id = ?1"));
    TRY(removal->bind_text(1, gone.to_string()));
    TRY(removal->run());
  }
  const std::string defaults = corvane_json::to_json(corvane_core::blocker::sites::BlockerSitePreferences());
  if (defaults.empty())
    return std::unexpected(session_error("cannot encode default blocker site preferences"));
  for (const ProfileId& profile : after) {
    const std::string id = profile.to_string();
    auto sites = TRY(
        meta.cached("INSERT INTO profile_blocker_sites (profile_id, revision, payload) VALUES (?1, 1, ?2) "
                    "ON CONFLICT (profile_id) DO NOTHING"));
    TRY(sites->bind_text(1, id));
    TRY(sites->bind_text(2, defaults));
    TRY(sites->run());
    auto settings = TRY(
        meta.cached("INSERT INTO profile_blocker_settings (profile_id, revision, enabled) VALUES (?1, 1, 1) "
                    "ON CONFLICT (profile_id) DO NOTHING"));
    TRY(settings->bind_text(1, id));
    TRY(settings->run());
  }
  auto settings = TRY(read_blocker_settings(meta));
  if (!blocker_settings_match(settings, after)) {
    return std::unexpected(
        session_error("profile blocker settings do not exactly match the profile registry"));
  }
  return {};
}

corvane_base::Result<std::vector<ProfileId>, StoreError> session_pending_deletions(
    corvane_sqlite::Database& meta, const SessionFields& fields) {
  if (!fields.neighbours.pending_deletions) return std::vector<ProfileId>{};
  return fields.neighbours.pending_deletions(meta);
}

}  // namespace

corvane_base::Result<PreparedSession, StoreError> prepare(const SessionFields& fields,
                                                          const core_session::SessionState& session) {
  if (fields.recovery_reason) return std::unexpected(session_error(kReadOnly));
  for (const auto& profile : session.profiles) {
    if (profile.kind == corvane_core::profiles::ProfileKind::Incognito) {
      return std::unexpected(session_error("incognito profiles cannot be persisted"));
    }
  }
  if (core_session::canonicalize(session) != session) {
    return std::unexpected(session_error("refusing to persist a noncanonical session"));
  }
  PreparedSession prepared;
  prepared.json = core_session::to_json(session);
  if (prepared.json.size() > static_cast<std::size_t>(kMaxSnapshotBytes)) {
    return std::unexpected(session_error("session snapshot exceeds persistence limit"));
  }
  prepared.session = session;
  for (const auto& profile : session.profiles) prepared.profile_ids.insert(profile.id);
  return prepared;
}

corvane_base::Result<void, StoreError> persist(corvane_sqlite::Database& meta, SessionFields& fields,
                                               const core_session::SessionState& session) {
  auto prepared = TRY(prepare(fields, session));
  for (const ProfileId& registered : fields.registry) {
    if (!prepared.profile_ids.contains(registered)) {
      return std::unexpected(session_error("profile removal requires explicit deletion authorization"));
    }
  }
  if (fields.legacy_cleanup_done && prepared.profile_ids == fields.registry &&
      fields.last_persisted == prepared.json) {
    return {};
  }
  const auto pending = TRY(session_pending_deletions(meta, fields));
  const profiles::StorageRemains* remains =
      fields.data_dir && fields.neighbours.storage_remains ? &fields.neighbours.storage_remains : nullptr;
  TRY(profiles::check_new_profiles(prepared.profile_ids, fields.registry, pending, remains));
  return commit(meta, fields, prepared, std::nullopt);
}

corvane_base::Result<void, StoreError> commit(corvane_sqlite::Database& meta, SessionFields& fields,
                                              const PreparedSession& prepared,
                                              std::optional<ProfileId> authorization) {
  auto transaction = TRY(corvane_sqlite::Transaction::begin(meta));
  {
    auto settings = TRY(read_blocker_settings(meta));
    if (!blocker_settings_match(settings, fields.registry)) {
      return std::unexpected(
          session_error("profile blocker settings do not exactly match the profile registry"));
    }
  }
  const std::int64_t now = unix_seconds_now();
  bool backup_inserted = false;
  if (fields.pending_repair) {
    auto backup = TRY(meta.cached(
        "INSERT INTO session_snapshot_backup (id, saved_at, schema_version, data) VALUES (1, ?1, ?2, ?3) "
        "ON CONFLICT (id) DO NOTHING"));
    TRY(backup->bind_int(1, now));
    TRY(backup->bind_int(2, fields.pending_repair->stored_version));
    TRY(backup->bind_blob(3, session_bytes(fields.pending_repair->stored)));
    TRY(backup->run());
    backup_inserted = meta.changes() == 1;
  }
  if (authorization) TRY(deletion::insert_authorization(meta, *authorization, now));
  TRY(profiles::write_registry(meta, prepared.session, fields.registry));
  TRY(session_follow_blocker_rows(meta, fields.registry, prepared.profile_ids));
  {
    auto snapshot = TRY(meta.cached(
        "INSERT INTO session_snapshot (id, schema_version, data) VALUES (1, ?1, ?2) "
        "ON CONFLICT (id) DO UPDATE SET schema_version = excluded.schema_version, data = excluded.data"));
    TRY(snapshot->bind_int(1, kSessionSnapshotVersion));
    TRY(snapshot->bind_text(2, prepared.json));
    TRY(snapshot->run());
  }
  TRY(transaction.commit());

  fields.pending_repair.reset();
  if (backup_inserted) session_backup::note_backup_saved(fields, now);
  fields.last_persisted = prepared.json;
  fields.registry = prepared.profile_ids;
  fields.registry_order.clear();
  for (const auto& profile : prepared.session.profiles) fields.registry_order.push_back(profile.id);
  if (!fields.legacy_cleanup_done) {
    if (!fields.neighbours.deferred_legacy_cleanup) {
      fields.legacy_cleanup_done = true;
    } else if (auto cleaned = fields.neighbours.deferred_legacy_cleanup(); cleaned) {
      fields.legacy_cleanup_done = true;
    } else {
      corvane_base::log::error(kSessionLogTarget, "deferred legacy profile cleanup failed",
                               {{"error", to_string(cleaned.error())}});
    }
  }
  return {};
}

corvane_base::Result<std::optional<core_session::SessionState>, StoreError> read_authoritative(
    corvane_sqlite::Database& meta, SessionFields& fields) {
  if (fields.recovery_reason)
    return std::unexpected(session_error("authoritative session requires recovery"));
  auto row = TRY(session_read_row(meta));
  if (!row) {
    // Before the first snapshot, the session lives in the earlier layout: it is assembled from the rows and
    // written only by the next save. With no profile there is nothing to assemble.
    return compatibility::assemble_session(meta, fields.registry, fields.neighbours.read_profile_tables);
  }
  if (row->version != 1 && row->version != kSessionSnapshotVersion) {
    const std::string_view reason = row->version >= 3
                                        ? kNewerThanSupported
                                        : std::string_view("unsupported authoritative session schema");
    return std::unexpected(
        session_refuse(meta, fields, reason, row->version,
                       row->data ? std::optional<std::string_view>(*row->data) : std::nullopt,
                       "unsupported session snapshot schema"));
  }
  if (!row->data) {
    return std::unexpected(session_refuse(meta, fields, "authoritative session exceeds persistence limit",
                                          row->version, std::nullopt,
                                          "session snapshot exceeds persistence limit"));
  }
  bool decoded = false;
  auto session = session_decode_matching(*row->data, fields.registry, decoded);
  if (!session) {
    const std::string_view reason = decoded ? "authoritative snapshot does not match profile registry"
                                            : "corrupt authoritative session snapshot";
    return std::unexpected(session_refuse(meta, fields, reason, row->version, *row->data, reason));
  }
  auto canonical = core_session::canonicalize(*session);
  if (row->version != kSessionSnapshotVersion || canonical != *session) {
    fields.pending_repair = PendingRepair{*row->data, row->version, core_session::to_json(canonical)};
  }
  return canonical;
}

corvane_base::Result<void, StoreError> enter_recovery(corvane_sqlite::Database& meta, SessionFields& fields,
                                                      std::string_view reason,
                                                      std::optional<std::int64_t> stored_version,
                                                      std::optional<std::string_view> stored_bytes) {
  {
    auto insert =
        TRY(meta.cached("INSERT INTO session_recovery (id, detected_at, reason, schema_version, data) "
                        "VALUES (1, ?1, ?2, ?3, ?4) ON CONFLICT (id) DO NOTHING"));
    TRY(insert->bind_int(1, unix_seconds_now()));
    TRY(insert->bind_text(2, reason));
    if (stored_version) TRY(insert->bind_int(3, *stored_version));
    if (stored_bytes) TRY(insert->bind_blob(4, session_bytes(*stored_bytes)));
    TRY(insert->run());
  }
  auto stored = read_recovery_marker(meta);
  fields.recovery_reason = stored && *stored ? std::move(**stored) : std::string(reason);
  return {};
}

corvane_base::Result<std::optional<std::string>, StoreError> read_recovery_marker(
    corvane_sqlite::Database& meta) {
  auto statement =
      TRY(meta.cached("SELECT CASE WHEN length(CAST(reason AS BLOB)) <= ?1 THEN reason END FROM "
                      "session_recovery WHERE id = 1"));
  TRY(statement->bind_int(1, kMaxRecoveryReasonBytes));
  if (!TRY(statement->step())) return std::nullopt;
  if (statement->column_is_null(0)) return std::unexpected(session_error("invalid session recovery marker"));
  return std::string(statement->column_text(0));
}

corvane_base::Result<bool, StoreError> clear_recovery_at_open(corvane_sqlite::Database& meta,
                                                              SessionFields& fields) {
  if (fields.recovery_reason != kNewerThanSupported && fields.recovery_reason != kNotCanonicalReason) {
    return false;
  }
  const std::string reason = *fields.recovery_reason;
  std::int64_t version = 0;
  std::string kept;
  {
    auto marker = TRY(
        meta.cached("SELECT schema_version, CASE WHEN length(data) <= ?2 THEN data END FROM session_recovery "
                    "WHERE id = 1 AND reason = ?1"));
    TRY(marker->bind_text(1, reason));
    TRY(marker->bind_int(2, kMaxSnapshotBytes));
    if (!TRY(marker->step())) return false;
    if (marker->column_is_null(0) || marker->column_is_null(1)) return false;
    version = marker->column_int(0);
    kept = session_blob_text(marker->column_blob(1));
  }
  if (version != 1 && version != kSessionSnapshotVersion) return false;
  auto row = TRY(session_read_row(meta));
  if (!row || row->version != version || !row->data || *row->data != kept) return false;
  bool decoded = false;
  if (!session_decode_matching(kept, fields.registry, decoded)) return false;
  auto removal = TRY(meta.cached(
      "DELETE FROM session_recovery WHERE id = 1 AND reason = ?1 AND schema_version = ?2 AND data = ?3 "
      "AND EXISTS (SELECT 1 FROM session_snapshot WHERE id = 1 AND schema_version = ?2 "
      "AND CAST(data AS BLOB) = ?3)"));
  TRY(removal->bind_text(1, reason));
  TRY(removal->bind_int(2, version));
  TRY(removal->bind_blob(3, session_bytes(kept)));
  TRY(removal->run());
  if (meta.changes() != 1) return false;
  fields.recovery_reason.reset();
  return true;
}

corvane_base::Result<SessionFields, StoreError> open_session_fields(
    corvane_sqlite::Database& meta, std::optional<std::filesystem::path> data_dir,
    SessionNeighbours neighbours) {
  SessionFields fields;
  fields.data_dir = std::move(data_dir);
  fields.neighbours = std::move(neighbours);
  fields.recovery_reason = TRY(read_recovery_marker(meta));
  if (auto armed = session_backup::arm_backup_expiry(meta, fields); !armed) {
    corvane_base::log::warn(kSessionLogTarget, "session backup expiration deferred",
                            {{"error", to_string(armed.error())}});
  }
  fields.registry = TRY(profiles::load_registry(meta));
  TRY(clear_recovery_at_open(meta, fields));
  return fields;
}

SessionLoad answer_load(corvane_sqlite::Database& meta, SessionFields& fields) {
  auto loaded = load_authoritative(meta, fields);
  if (!loaded) {
    if (fields.recovery_reason) return SessionLoad{SessionLoad::Recovery{*fields.recovery_reason}};
    corvane_base::log::error(kSessionLogTarget, "session load failed",
                             {{"error", to_string(loaded.error())}});
    return SessionLoad{SessionLoad::Failed{}};
  }
  if (!*loaded) return SessionLoad{SessionLoad::Absent{}};
  if (fields.degraded_profiles.empty())
    return SessionLoad{SessionLoad::Restored{std::move((*loaded)->session)}};
  return SessionLoad{SessionLoad::RestoredWithDegraded{
      std::move((*loaded)->session),
      std::vector<ProfileId>(fields.degraded_profiles.begin(), fields.degraded_profiles.end())}};
}

SessionFields fields_of(Hub& hub) {
  SessionFields fields;
  fields.registry_order = hub.registry();
  fields.registry = profiles::Registry(hub.registry().begin(), hub.registry().end());
  // The rows are the registry's durable form and cost one small read: a hub whose copy went stale (rows
  // written beside it) still admits and removes profiles by what is stored.
  if (auto stored = profiles::load_registry(hub.meta()); stored) fields.registry = std::move(*stored);
  fields.recovery_reason = hub.recovery_reason();
  if (fields.recovery_reason) {
    // The marker row is the durable truth: a set-aside deletes it while the hub still shows the reason.
    if (auto marker = read_recovery_marker(hub.meta()); marker && !*marker) fields.recovery_reason.reset();
  }
  const HubSessionFields& kept = hub.session_fields;
  if (kept.pending_repair) {
    fields.pending_repair = PendingRepair{kept.pending_repair->stored, kept.pending_repair->stored_version,
                                          kept.pending_repair->canonical};
  }
  fields.last_persisted = kept.last_persisted;
  fields.legacy_cleanup_done = kept.legacy_cleanup_done;
  // Once a session is committed, the earlier per-profile session tables are emptied, once per run.
  fields.neighbours.deferred_legacy_cleanup = [&hub] { return legacy_import::deferred_legacy_cleanup(hub); };
  fields.neighbours.read_profile_tables = [&hub](const ProfileId& profile,
                                                 core_session::SessionState& session, bool read_focus,
                                                 std::size_t spaces, std::size_t items) {
    return compatibility::read_profile_tables(hub, profile, session, read_focus, spaces, items);
  };
  fields.degraded_profiles = hub.degraded_profiles();
  fields.backup.saved_at = kept.backup_saved_at;
  fields.backup.expires_at = kept.backup_expires_at;
  fields.backup.retry_at = kept.expiry_retry_at;
  fields.backup.checkpoint_pending = kept.checkpoint_pending;
  fields.data_dir = hub.folder();
  fields.neighbours.pending_deletions = [](corvane_sqlite::Database& meta) {
    return deletion::journal_profile_ids(meta,
                                         deletion::read_registry(meta).value_or(std::vector<ProfileId>{}));
  };
  fields.neighbours.storage_remains = [folder = hub.folder()](const ProfileId& profile) {
    return profile_storage_remains(folder, profile);
  };
  return fields;
}

void store_fields(Hub& hub, SessionFields& fields) {
  if (profiles::Registry(hub.registry().begin(), hub.registry().end()) != fields.registry) {
    std::vector<ProfileId> order;
    for (const ProfileId& profile : fields.registry_order)
      if (fields.registry.contains(profile)) order.push_back(profile);
    for (const ProfileId& profile : fields.registry)
      if (std::ranges::find(order, profile) == order.end()) order.push_back(profile);
    hub.set_registry(std::move(order));
  }
  if (fields.recovery_reason && !hub.in_recovery()) hub.enter_recovery(*fields.recovery_reason);
  HubSessionFields& kept = hub.session_fields;
  kept.pending_repair.reset();
  if (fields.pending_repair) {
    kept.pending_repair =
        PendingSessionRepair{fields.pending_repair->stored, fields.pending_repair->stored_version,
                             fields.pending_repair->canonical};
  }
  kept.last_persisted = fields.last_persisted;
  kept.legacy_cleanup_done = fields.legacy_cleanup_done;
  kept.backup_saved_at = fields.backup.saved_at;
  kept.backup_expires_at = fields.backup.expires_at;
  kept.expiry_retry_at = fields.backup.retry_at;
  kept.checkpoint_pending = fields.backup.checkpoint_pending;
}

corvane_base::Result<void, StoreError> write_session(Hub& hub, const core_session::SessionState& session) {
  auto fields = fields_of(hub);
  auto written = persist(hub.meta(), fields, session);
  store_fields(hub, fields);
  return written;
}

corvane_base::Result<void, StoreError> commit_authorized(Hub& hub, const core_session::SessionState& session,
                                                         const ProfileId& authorized) {
  auto fields = fields_of(hub);
  auto committed = [&]() -> corvane_base::Result<void, StoreError> {
    auto prepared = TRY(prepare(fields, session));
    for (const ProfileId& registered : fields.registry) {
      if (registered != authorized && !prepared.profile_ids.contains(registered)) {
        return std::unexpected(session_error("profile removal requires explicit deletion authorization"));
      }
    }
    const auto pending = TRY(session_pending_deletions(hub.meta(), fields));
    const profiles::StorageRemains* remains = &fields.neighbours.storage_remains;
    TRY(profiles::check_new_profiles(prepared.profile_ids, fields.registry, pending, remains));
    return commit(hub.meta(), fields, prepared, authorized);
  }();
  store_fields(hub, fields);
  return committed;
}

void arm_backup_expiry_at_open(Hub& hub) {
  auto fields = fields_of(hub);
  if (auto armed = session_backup::arm_backup_expiry(hub.meta(), fields); !armed) {
    corvane_base::log::warn(kSessionLogTarget, "session backup expiration deferred",
                            {{"error", to_string(armed.error())}});
  }
  store_fields(hub, fields);
}

corvane_base::Result<bool, StoreError> reconcile_recovery_at_open(Hub& hub) {
  auto fields = fields_of(hub);
  const bool cleared = TRY(clear_recovery_at_open(hub.meta(), fields));
  store_fields(hub, fields);
  return cleared;
}

void expire_backup_before_request(Hub& hub) {
  if (!hub.session_fields.backup_expires_at) return;
  auto fields = fields_of(hub);
  if (auto expired = session_backup::expire_backup(hub.meta(), fields); !expired) {
    corvane_base::log::error(kSessionLogTarget, "session backup expiration failed",
                             {{"error", to_string(expired.error())}});
  }
  store_fields(hub, fields);
}

}  // namespace corvane_store::hub::session_store
