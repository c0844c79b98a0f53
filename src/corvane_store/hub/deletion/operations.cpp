#include "corvane_store/hub/deletion/operations.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <set>
#include <string>

#include "corvane_base/log.hpp"
#include "corvane_sqlite/transaction.hpp"
#include "corvane_store/hub/authoritative.hpp"
#include "corvane_store/hub/session_store.hpp"

namespace corvane_store::hub::deletion {

namespace {

namespace session = corvane_core::session;

constexpr std::string_view kDeletionLogTarget = "store";

StoreError deletion_error(std::string_view text) {
  return StoreError::message(std::string(text));
}

bool deletion_contains(const std::vector<ProfileId>& profiles, const ProfileId& profile) {
  return std::find(profiles.begin(), profiles.end(), profile) != profiles.end();
}

std::set<ProfileId> deletion_session_profiles(const session::SessionState& state) {
  std::set<ProfileId> profiles;
  for (const auto& profile : state.profiles) profiles.insert(profile.id);
  return profiles;
}

// No profile of the session may be one whose deletion is journaled: its data may still be on disk.
corvane_base::Result<void, StoreError> deletion_check_new_profiles(
    const std::vector<DeletionJournalEntry>& journal, const session::SessionState& state) {
  const auto profiles = deletion_session_profiles(state);
  for (const auto& entry : journal) {
    if (profiles.contains(entry.profile)) {
      return std::unexpected(deletion_error("active profile collides with pending deletion authorization"));
    }
  }
  return {};
}

// The session committed as the authoritative snapshot, the registry rows of profiles it no longer holds
// removed, and, with an authorization, the journal row inserted: one transaction, so the profile never
// leaves the registry without its journal row.
corvane_base::Result<void, StoreError> deletion_commit_session(
    Hub& hub, const session::SessionState& state, const std::vector<ProfileId>& registry,
    const std::optional<ProfileId>& authorization) {
  auto& meta = hub.meta();
  auto transaction = TRY(corvane_sqlite::Transaction::begin(meta));
  TRY(session_store::write_session(hub, state));
  if (authorization) TRY(insert_authorization(meta, *authorization, unix_seconds_now()));
  const auto kept = deletion_session_profiles(state);
  for (const auto& profile : registry) {
    if (kept.contains(profile)) continue;
    auto remove = TRY(meta.cached("DELETE FROM profiles WHERE id = ?1"));
    TRY(remove->bind_text(1, profile.to_string()));
    TRY(remove->run());
    if (meta.changes() != 1) {
      return std::unexpected(deletion_error("profile registry changed during authoritative session commit"));
    }
    auto settings = TRY(meta.cached("DELETE FROM profile_blocker_settings WHERE profile_id = ?1"));
    TRY(settings->bind_text(1, profile.to_string()));
    TRY(settings->run());
  }
  TRY(transaction.commit());
  std::vector<ProfileId> committed;
  for (const auto& profile : state.profiles) committed.push_back(profile.id);
  hub.set_registry(std::move(committed));
  return {};
}

corvane_base::Result<ProfileDeletionAuthorization, StoreError> deletion_try_authorize(
    Hub& hub, const ProfileId& profile, const session::SessionState& state) {
  const auto in_session = deletion_session_profiles(state);
  if (in_session.contains(profile)) return ProfileDeletionAuthorization::Refused;
  const auto registry = TRY(read_registry(hub.meta()));
  const auto journal = TRY(load_journal(hub.meta(), registry));
  const bool journaled = std::any_of(journal.begin(), journal.end(), [&](const DeletionJournalEntry& entry) {
    return entry.profile == profile;
  });
  const bool registered = deletion_contains(registry, profile);
  if (!journaled && !registered) return ProfileDeletionAuthorization::UnknownProfile;
  std::set<ProfileId> expected(registry.begin(), registry.end());
  if (!registered) {
    // Authorized before: only the session is committed again.
    if (in_session != expected) return ProfileDeletionAuthorization::RegistryMismatch;
    TRY(deletion_check_new_profiles(journal, state));
    TRY(deletion_commit_session(hub, state, registry, std::nullopt));
    return ProfileDeletionAuthorization::AlreadyAuthorized;
  }
  expected.erase(profile);
  if (in_session != expected) return ProfileDeletionAuthorization::RegistryMismatch;
  if (static_cast<std::int64_t>(journal.size()) >= kMaxJournalRows) {
    return std::unexpected(deletion_error("profile deletion journal exceeds persistence limit"));
  }
  TRY(deletion_check_new_profiles(journal, state));
  TRY(deletion_commit_session(hub, state, registry, profile));
  return ProfileDeletionAuthorization::Authorized;
}

// False when nothing is pending for the profile.
corvane_base::Result<bool, StoreError> deletion_try_finalize(Hub& hub, const ProfileId& profile,
                                                             const DeletionServices& services) {
  auto& meta = hub.meta();
  const auto registry = TRY(read_registry(meta));
  const auto journal = TRY(load_journal(meta, registry));
  const auto entry = std::find_if(journal.begin(), journal.end(),
                                  [&](const DeletionJournalEntry& row) { return row.profile == profile; });
  if (entry == journal.end()) return false;
  if (deletion_contains(registry, profile)) {
    return std::unexpected(deletion_error("active profile cannot complete deletion"));
  }
  // Calling finalize is the caller's statement that the engine erased the profile's website data.
  auto done = [&](std::string_view step) {
    if (services.erasure.after_step) services.erasure.after_step(step);
  };
  if (!entry->native_erasure_verified) TRY(record_native_proof(meta, profile));
  done(kStepNativeProof);
  // No connection of the store may hold the database while it is scrubbed and removed.
  hub.forget_profile(profile);
  TRY(erase_profile_files(hub.folder(), profile, services.erasure));
  {
    auto transaction = TRY(corvane_sqlite::Transaction::begin(meta));
    TRY(services.dispose_backup_for(meta, profile));
    TRY(transaction.commit());
  }
  TRY(services.checkpoint_log(meta));
  done(kStepBackup);
  TRY(complete_entry(meta, profile));
  return true;
}

corvane_base::Result<bool, StoreError> deletion_dispose_any_backup(corvane_sqlite::Database& meta,
                                                                   const ProfileId&) {
  auto remove = TRY(meta.cached("DELETE FROM session_snapshot_backup WHERE id = 1"));
  TRY(remove->run());
  return meta.changes() == 1;
}

corvane_base::Result<void, StoreError> deletion_checkpoint_log(corvane_sqlite::Database& meta) {
  std::int64_t remembered = 0;
  {
    auto timeout = TRY(meta.prepare("PRAGMA busy_timeout"));
    TRY(timeout.step());
    remembered = timeout.column_int(0);
  }
  TRY(meta.set_busy_timeout(std::chrono::milliseconds(0)));
  auto checkpoint = meta.prepare("PRAGMA wal_checkpoint(TRUNCATE)");
  std::optional<std::array<std::int64_t, 3>> row;
  if (checkpoint) {
    auto stepped = checkpoint->step();
    if (stepped && *stepped) {
      row = {checkpoint->column_int(0), checkpoint->column_int(1), checkpoint->column_int(2)};
    } else if (!stepped) {
      TRY(meta.set_busy_timeout(std::chrono::milliseconds(remembered)));
      return std::unexpected(StoreError(stepped.error()));
    }
  }
  TRY(meta.set_busy_timeout(std::chrono::milliseconds(remembered)));
  if (!checkpoint) return std::unexpected(StoreError(checkpoint.error()));
  const bool done =
      row && (*row)[0] == 0 && (((*row)[1] == 0 && (*row)[2] == 0) || ((*row)[1] == -1 && (*row)[2] == -1));
  if (!done) return std::unexpected(deletion_error("session backup WAL checkpoint is pending"));
  return {};
}

}  // namespace

DeletionServices store_services() {
  DeletionServices services;
  services.dispose_backup_for = deletion_dispose_any_backup;
  services.checkpoint_log = deletion_checkpoint_log;
  return services;
}

corvane_base::Result<std::vector<ProfileId>, StoreError> pending_deletions(Hub& hub) {
  // The registry as committed; connections of profiles that left it close.
  hub.set_registry(TRY(read_registry(hub.meta())));
  auto profiles = TRY(journal_profile_ids(hub.meta(), hub.registry()));
  if (!profiles.empty()) {
    // Pending deletions are reported only while the session that excludes them is sound.
    const bool stored = TRY(snapshot_exists(hub.meta()));
    auto loaded = stored ? hub.load_authoritative()
                         : corvane_base::Result<std::optional<AuthoritativeState>, StoreError>(std::nullopt);
    if (!stored || !loaded || !*loaded) {
      return std::unexpected(deletion_error("profile deletion journal has no valid authoritative session"));
    }
  }
  return profiles;
}

ProfileDeletionAuthorization authorize(Hub& hub, const ProfileId& profile,
                                       const session::SessionState& state) {
  auto answer = deletion_try_authorize(hub, profile, state);
  if (answer) return *answer;
  corvane_base::log::error(kDeletionLogTarget, "profile deletion authorization returned an ambiguous error",
                           {{"profile", profile.to_string()}, {"error", to_string(answer.error())}});
  // The commit may have happened before the failure surfaced: the journal tells.
  auto pending = pending_deletions(hub);
  if (!pending) {
    corvane_base::log::error(kDeletionLogTarget, "profile deletion authorization could not be reconciled",
                             {{"profile", profile.to_string()}, {"error", to_string(pending.error())}});
    return ProfileDeletionAuthorization::OutcomeOpen;
  }
  return deletion_contains(*pending, profile) ? ProfileDeletionAuthorization::Authorized
                                              : ProfileDeletionAuthorization::Failed;
}

ProfileDeletionCompletion finalize(Hub& hub, const ProfileId& profile, const DeletionServices& services) {
  auto done = deletion_try_finalize(hub, profile, services);
  if (done) return *done ? ProfileDeletionCompletion::Completed : ProfileDeletionCompletion::NothingPending;
  corvane_base::log::error(kDeletionLogTarget, "cannot finalize profile deletion",
                           {{"profile", profile.to_string()}, {"error", to_string(done.error())}});
  return ProfileDeletionCompletion::Failed;
}

corvane_base::Result<void, StoreError> reconcile_at_open(Hub& hub, const DeletionServices& services) {
  auto& meta = hub.meta();
  const auto journal = TRY(load_journal(meta, hub.registry()));
  if (!journal.empty() && !hub.authoritative_snapshot_at_open()) {
    return std::unexpected(deletion_error("profile deletion journal has no valid authoritative session"));
  }
  const std::string this_run = hub.process_generation().to_string();
  struct Tombstone {
    ProfileId profile;
    std::string generation;
    bool scrubbed = false;
  };
  std::vector<Tombstone> tombstones;
  for (const auto& entry : journal) {
    if (!entry.local_unlink_process) continue;
    std::string generation = entry.local_unlink_process->to_string();
    if (generation == this_run) continue;
    const bool remains = TRY(profile_storage_remains(hub.folder(), entry.profile));
    tombstones.push_back({entry.profile, std::move(generation), !remains});
  }
  if (tombstones.empty()) return {};
  {
    auto transaction = TRY(corvane_sqlite::Transaction::begin(meta));
    for (const auto& tombstone : tombstones) {
      if (tombstone.scrubbed) TRY(services.dispose_backup_for(meta, tombstone.profile));
    }
    TRY(transaction.commit());
  }
  bool checkpointed = true;
  if (auto checkpoint = services.checkpoint_log(meta); !checkpoint) {
    corvane_base::log::warn(kDeletionLogTarget, "session backup checkpoint deferred",
                            {{"error", to_string(checkpoint.error())}});
    checkpointed = false;
  }
  auto transaction = TRY(corvane_sqlite::Transaction::begin(meta));
  for (const auto& tombstone : tombstones) {
    const bool finished = checkpointed && tombstone.scrubbed;
    auto statement = TRY(meta.cached(
        finished ? "DELETE FROM profile_deletion_journal WHERE profile_id = ?1 "
                   "AND native_erasure_verified = 1 AND local_unlink_process = ?2"
                 : "UPDATE profile_deletion_journal SET local_unlink_process = NULL WHERE profile_id = ?1 "
                   "AND native_erasure_verified = 1 AND local_unlink_process = ?2"));
    TRY(statement->bind_text(1, tombstone.profile.to_string()));
    TRY(statement->bind_text(2, tombstone.generation));
    TRY(statement->run());
    if (meta.changes() != 1) {
      return std::unexpected(
          deletion_error("profile deletion tombstone changed during restart reconciliation"));
    }
  }
  TRY(transaction.commit());
  return {};
}

}  // namespace corvane_store::hub::deletion
