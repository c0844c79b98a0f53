#include "corvane_store/hub/deletion/journal.hpp"

#include <algorithm>
#include <chrono>
#include <string>

#include "corvane_sqlite/transaction.hpp"
#include "corvane_store/hub/clock.hpp"

namespace corvane_store::hub::deletion {

namespace {

StoreError journal_error(std::string_view text) {
  return StoreError::message(std::string(text));
}

corvane_base::Result<std::int64_t, StoreError> journal_count(corvane_sqlite::Database& meta) {
  auto count = TRY(meta.cached("SELECT count(*) FROM profile_deletion_journal"));
  TRY(count->step());
  const std::int64_t rows = count->column_int(0);
  count->reset();
  return rows;
}

}  // namespace

corvane_base::Result<std::vector<DeletionJournalEntry>, StoreError> load_journal(
    corvane_sqlite::Database& meta, const std::vector<ProfileId>& registry) {
  const std::int64_t counted = TRY(journal_count(meta));
  if (counted > kMaxJournalRows) {
    return std::unexpected(journal_error("profile deletion journal exceeds persistence limit"));
  }
  // Every text is bounded in SQL, so an overlong value reaches memory only as NULL; the NULL flag of the
  // generation tells a stored NULL from one that was too long to read.
  auto rows = TRY(
      meta.cached("SELECT CASE WHEN length(CAST(profile_id AS BLOB)) <= ?1 THEN profile_id END, "
                  "native_erasure_verified, local_unlink_process IS NULL, "
                  "CASE WHEN length(CAST(local_unlink_process AS BLOB)) <= ?1 THEN local_unlink_process END "
                  "FROM profile_deletion_journal ORDER BY authorized_at, profile_id"));
  TRY(rows->bind_int(1, kJournalIdBytes));
  std::vector<DeletionJournalEntry> entries;
  while (TRY(rows->step())) {
    if (rows->column_is_null(0)) {
      return std::unexpected(journal_error("profile deletion id exceeds limit"));
    }
    auto profile = ProfileId::parse_canonical(rows->column_text(0));
    if (!profile) return std::unexpected(journal_error("profile deletion journal has invalid id"));
    const std::int64_t native = rows->column_int(1);
    if (rows->column_type(1) != corvane_sqlite::ColumnType::Integer || (native != 0 && native != 1)) {
      return std::unexpected(journal_error("profile deletion journal has invalid native-erasure state"));
    }
    const std::int64_t is_null = rows->column_int(2);
    if ((is_null != 0 && is_null != 1) || (is_null == 0) == rows->column_is_null(3)) {
      return std::unexpected(journal_error("profile deletion journal has invalid local-unlink state"));
    }
    DeletionJournalEntry entry{*profile, native == 1, std::nullopt};
    if (is_null == 0) {
      auto generation = ProcessGeneration::parse_canonical(rows->column_text(3));
      if (!generation) {
        return std::unexpected(journal_error("profile deletion journal has invalid process generation"));
      }
      if (!entry.native_erasure_verified) {
        return std::unexpected(
            journal_error("profile deletion journal completed local unlink without native proof"));
      }
      entry.local_unlink_process = *generation;
    }
    if (std::find(registry.begin(), registry.end(), entry.profile) != registry.end()) {
      return std::unexpected(journal_error("profile deletion journal overlaps active registry"));
    }
    entries.push_back(std::move(entry));
  }
  rows->reset();
  if (static_cast<std::int64_t>(entries.size()) != counted) {
    return std::unexpected(journal_error("profile deletion journal changed while loading"));
  }
  return entries;
}

corvane_base::Result<std::vector<ProfileId>, StoreError> journal_profile_ids(
    corvane_sqlite::Database& meta, const std::vector<ProfileId>& registry) {
  const auto entries = TRY(load_journal(meta, registry));
  std::vector<ProfileId> profiles;
  profiles.reserve(entries.size());
  for (const auto& entry : entries) profiles.push_back(entry.profile);
  return profiles;
}

corvane_base::Result<void, StoreError> insert_authorization(corvane_sqlite::Database& meta,
                                                            const ProfileId& profile,
                                                            std::int64_t authorized_at) {
  auto insert =
      TRY(meta.cached("INSERT INTO profile_deletion_journal(profile_id, authorized_at) VALUES(?1, ?2) "
                      "ON CONFLICT(profile_id) DO NOTHING"));
  TRY(insert->bind_text(1, profile.to_string()));
  TRY(insert->bind_int(2, authorized_at));
  TRY(insert->run());
  if (meta.changes() != 1) {
    return std::unexpected(journal_error("profile deletion authorization was not inserted exactly once"));
  }
  return {};
}

corvane_base::Result<void, StoreError> record_native_proof(corvane_sqlite::Database& meta,
                                                           const ProfileId& profile) {
  auto update =
      TRY(meta.cached("UPDATE profile_deletion_journal SET native_erasure_verified = 1 "
                      "WHERE profile_id = ?1 AND native_erasure_verified = 0"));
  TRY(update->bind_text(1, profile.to_string()));
  TRY(update->run());
  if (meta.changes() != 1) {
    return std::unexpected(
        journal_error("profile deletion native proof changed no exact durable obligation"));
  }
  return {};
}

corvane_base::Result<void, StoreError> complete_entry(corvane_sqlite::Database& meta,
                                                      const ProfileId& profile) {
  auto transaction = TRY(corvane_sqlite::Transaction::begin(meta));
  auto remove = TRY(meta.cached(
      "DELETE FROM profile_deletion_journal WHERE profile_id = ?1 AND native_erasure_verified = 1"));
  TRY(remove->bind_text(1, profile.to_string()));
  TRY(remove->run());
  if (meta.changes() != 1) {
    return std::unexpected(journal_error("profile deletion journal changed during completion"));
  }
  TRY(transaction.commit());
  return {};
}

corvane_base::Result<std::vector<ProfileId>, StoreError> read_registry(corvane_sqlite::Database& meta) {
  auto rows = TRY(meta.cached("SELECT id FROM profiles ORDER BY position, id"));
  std::vector<ProfileId> profiles;
  while (TRY(rows->step())) {
    auto id = ProfileId::parse_canonical(rows->column_text(0));
    if (!id) {
      rows->reset();
      return std::unexpected(journal_error("profile registry holds an invalid profile id"));
    }
    profiles.push_back(*id);
  }
  rows->reset();
  return profiles;
}

corvane_base::Result<bool, StoreError> snapshot_exists(corvane_sqlite::Database& meta) {
  auto exists = TRY(meta.cached("SELECT EXISTS(SELECT 1 FROM session_snapshot WHERE id = 1)"));
  TRY(exists->step());
  const bool found = exists->column_int(0) != 0;
  exists->reset();
  return found;
}

}  // namespace corvane_store::hub::deletion
