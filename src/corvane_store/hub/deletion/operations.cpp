#include "corvane_store/hub/deletion/operations.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <span>
#include <string>

#include "corvane_base/log.hpp"
#include "corvane_sqlite/transaction.hpp"
#include "corvane_store/hub/authoritative.hpp"
#include "corvane_store/hub/files.hpp"
#include "corvane_store/hub/profiles.hpp"
#include "corvane_store/hub/session_backup.hpp"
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

// Whether anything of the profile is left on disk; a footprint that cannot be read counts as left.
bool deletion_storage_remains(Hub& hub, const ProfileId& profile) {
  auto remains = profile_storage_remains(hub.folder(), profile);
  return !remains || *remains;
}

// The session committed by the session writer's one transaction, with the authorization's journal row
// when one is given, after the admission of its profiles against the journal and the files on disk.
corvane_base::Result<void, StoreError> deletion_commit_session(
    Hub& hub, session_store::SessionFields& fields, const session_store::PreparedSession& prepared,
    const std::vector<DeletionJournalEntry>& journal, const std::optional<ProfileId>& authorization) {
  std::vector<ProfileId> pending;
  for (const auto& entry : journal) pending.push_back(entry.profile);
  const profiles::StorageRemains storage_remains = [&hub](const ProfileId& profile) {
    return deletion_storage_remains(hub, profile);
  };
  TRY(profiles::check_new_profiles(prepared.profile_ids, fields.registry, pending, &storage_remains));
  TRY(session_store::commit(hub.meta(), fields, prepared, authorization));
  std::vector<ProfileId> committed;
  for (const auto& profile : prepared.session.profiles) committed.push_back(profile.id);
  hub.set_registry(std::move(committed));
  return {};
}

corvane_base::Result<ProfileDeletionAuthorization, StoreError> deletion_try_authorize(
    Hub& hub, const ProfileId& profile, const session::SessionState& state) {
  auto fields = session_store::fields_of(hub);
  const auto prepared = TRY(session_store::prepare(fields, state));
  if (prepared.profile_ids.contains(profile)) return ProfileDeletionAuthorization::Refused;
  const std::vector<ProfileId> registry(fields.registry.begin(), fields.registry.end());
  const auto journal = TRY(load_journal(hub.meta(), registry));
  const bool journaled = std::any_of(journal.begin(), journal.end(), [&](const DeletionJournalEntry& entry) {
    return entry.profile == profile;
  });
  const bool registered = fields.registry.contains(profile);
  if (!journaled && !registered) return ProfileDeletionAuthorization::UnknownProfile;
  if (!registered) {
    // Authorized before: only the session is committed again.
    if (prepared.profile_ids != fields.registry) return ProfileDeletionAuthorization::RegistryMismatch;
    TRY(deletion_commit_session(hub, fields, prepared, journal, std::nullopt));
    return ProfileDeletionAuthorization::AlreadyAuthorized;
  }
  auto expected = fields.registry;
  expected.erase(profile);
  if (prepared.profile_ids != expected) return ProfileDeletionAuthorization::RegistryMismatch;
  if (static_cast<std::int64_t>(journal.size()) >= kMaxJournalRows) {
    return std::unexpected(deletion_error("profile deletion journal exceeds persistence limit"));
  }
  TRY(deletion_commit_session(hub, fields, prepared, journal, profile));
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
  // A set-aside session file may hold any profile's pages.
  if (TRY(session_backup::remove_set_aside_files(hub.folder())) > 0) TRY(flush_directory(hub.folder()));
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

}  // namespace

DeletionServices store_services() {
  DeletionServices services;
  services.dispose_backup_for = session_backup::dispose_backup_for;
  services.checkpoint_log = session_backup::checkpoint_log;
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

namespace {

// The authorization's answer; an error is looked up in the journal, which tells whether the commit happened.
ProfileDeletionAuthorization deletion_reconciled_authorize(Hub& hub, const ProfileId& profile,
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

}  // namespace

corvane_base::Result<std::vector<ProfileId>, StoreError> report_pending_deletions(Hub& hub) {
  auto profiles = TRY(pending_deletions(hub));
  // The journal is read: every authorization whose outcome was open is settled by it.
  hub.unresolved_deletions.clear();
  hub.unresolved_deletions_overflow = false;
  if (profiles.empty()) {
    if (!hub.persist_pending_session())
      return std::unexpected(deletion_error("pending session could not be written"));
  } else if (auto* queued = hub.queued_writes()) {
    queued->drop_profile_writes(profiles);
  }
  return profiles;
}

ProfileDeletionAuthorization authorize(Hub& hub, const ProfileId& profile,
                                       const session::SessionState& state) {
  auto answer = deletion_reconciled_authorize(hub, profile, state);
  if (answer == ProfileDeletionAuthorization::Authorized ||
      answer == ProfileDeletionAuthorization::AlreadyAuthorized) {
    // The committed session supersedes the pending one; the profile's queued writes have nowhere to go.
    if (auto* queued = hub.queued_writes()) {
      queued->drop_profile_writes(std::span(&profile, 1));
      queued->drop_pending_session();
    }
  } else if (answer == ProfileDeletionAuthorization::OutcomeOpen) {
    hub.mark_deletion_unresolved(profile);
  }
  return answer;
}

ProfileDeletionCompletion finalize(Hub& hub, const ProfileId& profile, const DeletionServices& services) {
  auto done = [&]() -> corvane_base::Result<bool, StoreError> {
    if (!hub.persist_pending_session())
      return std::unexpected(deletion_error("pending session could not be written"));
    return deletion_try_finalize(hub, profile, services);
  }();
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
