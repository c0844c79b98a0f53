#include "corvane_store/hub/session_backup.hpp"

#include <cerrno>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "corvane_base/log.hpp"
#include "corvane_base/text.hpp"
#include "corvane_base/unique_fd.hpp"
#include "corvane_json/value.hpp"
#include "corvane_sqlite/transaction.hpp"
#include "corvane_store/hub/clock.hpp"
#include "corvane_store/hub/session.hpp"

namespace corvane_store::hub::session_backup {

namespace {

using corvane_base::Clock;
using corvane_core::ids::ProfileId;
namespace core_session = corvane_core::session;
using corvane_core::ports::SessionLoad;

constexpr std::string_view kBackupLogTarget = "store";
constexpr std::string_view kSetAsidePrefix = "recovered-session-";

StoreError backup_error(std::string_view text) {
  return StoreError::message(std::string(text));
}

std::span<const std::byte> backup_bytes(std::string_view text) {
  return std::as_bytes(std::span<const char>(text.data(), text.size()));
}

std::string backup_text(std::span<const std::byte> blob) {
  return std::string(reinterpret_cast<const char*>(blob.data()), blob.size());
}

StoreError backup_system_error(int error) {
  return backup_error("session set-aside failed: " + std::generic_category().message(error));
}

// Writes all of `bytes` to `fd`, retrying short writes and interruptions.
bool backup_write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

bool backup_name_taken(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 || errno != ENOENT;
}

// The document a set-aside keeps: the copy in the recovery marker, else the stored snapshot up to 64 MiB.
corvane_base::Result<std::optional<std::string>, StoreError> backup_set_aside_document(
    corvane_sqlite::Database& meta) {
  {
    auto marker =
        TRY(meta.cached("SELECT CASE WHEN length(CAST(data AS BLOB)) <= ?1 THEN CAST(data AS BLOB) END "
                        "FROM session_recovery WHERE id = 1 AND data IS NOT NULL"));
    TRY(marker->bind_int(1, kMaxSetAsideBytes));
    if (TRY(marker->step()) && !marker->column_is_null(0)) return backup_text(marker->column_blob(0));
  }
  auto snapshot =
      TRY(meta.cached("SELECT CASE WHEN length(CAST(data AS BLOB)) <= ?1 THEN CAST(data AS BLOB) END "
                      "FROM session_snapshot WHERE id = 1"));
  TRY(snapshot->bind_int(1, kMaxSetAsideBytes));
  if (!TRY(snapshot->step()) || snapshot->column_is_null(0)) return std::nullopt;
  return backup_text(snapshot->column_blob(0));
}

}  // namespace

void note_backup_saved(session_store::SessionFields& fields, std::int64_t saved_at) {
  fields.backup.saved_at = saved_at;
  fields.backup.expires_at = Clock::now() + std::chrono::seconds(kBackupRetentionSeconds);
  fields.backup.retry_at.reset();
}

corvane_base::Result<void, StoreError> arm_backup_expiry(corvane_sqlite::Database& meta,
                                                         session_store::SessionFields& fields) {
  std::optional<std::int64_t> saved_at;
  bool read_failed = false;
  if (auto statement = meta.cached("SELECT CASE WHEN typeof(saved_at) = 'integer' THEN saved_at ELSE 0 END "
                                   "FROM session_snapshot_backup WHERE id = 1");
      statement) {
    auto row = (*statement)->step();
    if (!row) {
      read_failed = true;
    } else if (*row) {
      saved_at = (*statement)->column_int(0);
    }
  } else {
    read_failed = true;
  }
  fields.backup.retry_at.reset();
  if (!saved_at && !read_failed) {
    fields.backup.expires_at.reset();
    return {};
  }
  const std::int64_t saved = saved_at.value_or(0);
  const std::int64_t now = unix_seconds_now();
  std::int64_t remaining = 0;
  if (saved > 0 && now - saved >= 0 && now - saved < kBackupRetentionSeconds) {
    remaining = saved + kBackupRetentionSeconds - now;
  }
  fields.backup.saved_at = saved;
  fields.backup.expires_at = Clock::now() + std::chrono::seconds(remaining);
  return expire_backup(meta, fields);
}

corvane_base::Result<void, StoreError> expire_backup(corvane_sqlite::Database& meta,
                                                     session_store::SessionFields& fields) {
  auto& backup = fields.backup;
  if (!backup.expires_at) return {};
  const auto now = Clock::now();
  if (backup.retry_at && now < *backup.retry_at) return {};
  const std::int64_t unix_now = unix_seconds_now();
  const bool expired = backup.saved_at <= 0 || backup.saved_at > unix_now ||
                       unix_now - backup.saved_at >= kBackupRetentionSeconds || *backup.expires_at <= now;
  if (!expired) return {};
  auto removed = [&]() -> corvane_base::Result<void, StoreError> {
    TRY(meta.exec("DELETE FROM session_snapshot_backup WHERE id = 1"));
    {
      // Reset before the checkpoint: a statement left open holds a read that keeps the log from truncating.
      auto left = TRY(meta.cached("SELECT EXISTS (SELECT 1 FROM session_snapshot_backup WHERE id = 1)"));
      TRY(left->step());
      if (left->column_int(0) != 0)
        return std::unexpected(backup_error("expired session backup was not removed"));
    }
    return checkpoint_log(meta);
  }();
  if (!removed) {
    backup.retry_at = Clock::now() + kExpiryRetry;
    return removed;
  }
  backup.expires_at.reset();
  backup.retry_at.reset();
  return {};
}

corvane_base::Result<void, StoreError> checkpoint_log(corvane_sqlite::Database& meta) {
  std::int64_t previous = 0;
  {
    auto timeout = TRY(meta.prepare("PRAGMA busy_timeout"));
    if (TRY(timeout.step())) previous = timeout.column_int(0);
  }
  TRY(meta.set_busy_timeout(std::chrono::milliseconds(0)));
  std::int64_t busy = 0;
  std::int64_t frames = 0;
  std::int64_t checkpointed = 0;
  auto checkpoint = [&]() -> corvane_base::Result<void, StoreError> {
    auto statement = TRY(meta.prepare("PRAGMA wal_checkpoint(TRUNCATE)"));
    if (TRY(statement.step())) {
      busy = statement.column_int(0);
      frames = statement.column_int(1);
      checkpointed = statement.column_int(2);
    }
    return {};
  }();
  TRY(meta.set_busy_timeout(std::chrono::milliseconds(previous)));
  TRY(std::move(checkpoint));
  const bool truncated = frames == 0 && checkpointed == 0;
  const bool not_logged = frames == -1 && checkpointed == -1;
  if (busy != 0 || !(truncated || not_logged)) {
    return std::unexpected(backup_error("session backup WAL checkpoint is pending"));
  }
  return {};
}

bool session_references(const core_session::SessionState& session, const ProfileId& profile) {
  for (const auto& listed : session.profiles)
    if (listed.id == profile) return true;
  for (const auto& space : session.spaces)
    if (space.profile == profile) return true;
  for (const auto& tab : session.recently_closed)
    if (tab.profile == profile) return true;
  return false;
}

corvane_base::Result<bool, StoreError> dispose_backup_for(corvane_sqlite::Database& meta,
                                                          const ProfileId& profile) {
  bool keep = false;
  {
    auto row = meta.cached(
        "SELECT CASE WHEN typeof(schema_version) = 'integer' THEN schema_version ELSE -1 END, "
        "CASE WHEN length(CAST(data AS BLOB)) <= ?1 THEN CAST(data AS BLOB) END "
        "FROM session_snapshot_backup WHERE id = 1");
    if (row) {
      auto bound = (*row)->bind_int(1, session_store::kMaxSnapshotBytes);
      auto stepped =
          bound
              ? (*row)->step()
              : corvane_base::Result<bool, corvane_sqlite::Error>(std::unexpected(std::move(bound.error())));
      if (stepped && !*stepped) return false;
      if (stepped && (*row)->column_int(0) == session_store::kSessionSnapshotVersion &&
          !(*row)->column_is_null(1)) {
        const std::string data = backup_text((*row)->column_blob(1));
        if (corvane_base::text::is_valid_utf8(data)) {
          auto decoded = session::decode_snapshot(data);
          keep = decoded && !session_references(*decoded, profile);
        }
      }
    }
  }
  if (keep) return false;
  TRY(meta.exec("DELETE FROM session_snapshot_backup WHERE id = 1"));
  if (meta.changes() != 1)
    return std::unexpected(backup_error("session backup disposal did not remove its row"));
  return true;
}

corvane_base::Result<bool, StoreError> discard_session_backup(corvane_sqlite::Database& meta,
                                                              session_store::SessionFields& fields,
                                                              const ProfileId& profile) {
  auto outcome = [&]() -> corvane_base::Result<bool, StoreError> {
    if (!fields.registry.contains(profile) || fields.recovery_reason) {
      return std::unexpected(backup_error("session backup profile is unavailable"));
    }
    bool rewrite = false;
    if (fields.pending_repair) {
      auto repaired = session::decode_snapshot(fields.pending_repair->canonical);
      rewrite = repaired && session_references(*repaired, profile);
    }
    bool removed = false;
    {
      auto transaction = TRY(corvane_sqlite::Transaction::begin(meta));
      removed = TRY(dispose_backup_for(meta, profile));
      if (rewrite) {
        auto update =
            TRY(meta.cached("UPDATE session_snapshot SET schema_version = ?1, data = ?2 "
                            "WHERE id = 1 AND schema_version = ?3 AND CAST(data AS BLOB) = ?4"));
        TRY(update->bind_int(1, session_store::kSessionSnapshotVersion));
        TRY(update->bind_text(2, fields.pending_repair->canonical));
        TRY(update->bind_int(3, fields.pending_repair->stored_version));
        TRY(update->bind_blob(4, backup_bytes(fields.pending_repair->stored)));
        TRY(update->run());
        if (meta.changes() != 1) {
          return std::unexpected(backup_error("session backup source changed during disposal"));
        }
      }
      TRY(transaction.commit());
    }
    if (rewrite) {
      fields.pending_repair.reset();
      fields.last_persisted.reset();
    }
    if (removed || rewrite || fields.backup.checkpoint_pending) {
      fields.backup.checkpoint_pending = true;
      TRY(checkpoint_log(meta));
      fields.backup.checkpoint_pending = false;
    }
    if (removed) fields.backup.expires_at.reset();
    return removed || rewrite;
  }();
  if (!outcome) {
    corvane_base::log::error(kBackupLogTarget, "session backup disposal failed",
                             {{"error", to_string(outcome.error())}});
  }
  return outcome;
}

core_session::SessionState fresh_session_from(std::string_view document, const profiles::Registry& registry) {
  core_session::SessionState fresh;
  profiles::Registry taken;
  bool has_default = false;
  if (auto parsed = corvane_json::parse_value(document);
      parsed && parsed->kind() == corvane_json::Value::Kind::Object) {
    const corvane_json::Value* listed = parsed->find("profiles");
    const corvane_json::Value::Array empty;
    for (const corvane_json::Value& entry : listed ? listed->array() : empty) {
      if (entry.kind() != corvane_json::Value::Kind::Object) continue;
      const auto* id_value = entry.find("id");
      const auto* name_value = entry.find("name");
      const auto* kind_value = entry.find("kind");
      if (!id_value || id_value->kind() != corvane_json::Value::Kind::String) continue;
      if (!name_value || name_value->kind() != corvane_json::Value::Kind::String) continue;
      if (!kind_value || kind_value->kind() != corvane_json::Value::Kind::String) continue;
      auto id = ProfileId::parse_canonical(id_value->string());
      if (!id || !registry.contains(*id) || taken.contains(*id)) continue;
      const std::string_view name = corvane_base::text::trim_white_space(name_value->string());
      if (name.empty() || name.size() > session::kMaxNameBytes) continue;
      const bool is_default = kind_value->string() == "default" || kind_value->string() == "Default";
      const auto kind = is_default && !has_default ? corvane_core::profiles::ProfileKind::Default
                                                   : corvane_core::profiles::ProfileKind::Named;
      has_default = has_default || is_default;
      fresh.profiles.push_back({*id, std::string(name), kind});
      taken.insert(*id);
    }
  }
  for (const ProfileId& profile : registry) {
    if (taken.contains(profile)) continue;
    fresh.profiles.push_back({profile, "Profile", corvane_core::profiles::ProfileKind::Named});
  }
  if (!has_default && !fresh.profiles.empty()) {
    auto& first = fresh.profiles.front();
    first.kind = corvane_core::profiles::ProfileKind::Default;
    if (first.name == "Profile") first.name = "Personal";
  }
  return fresh;
}

corvane_base::Result<std::filesystem::path, StoreError> write_set_aside_file(
    const std::filesystem::path& folder, std::int64_t unix_seconds, std::string_view document) {
  const std::string stem = std::string(kSetAsidePrefix) + std::to_string(unix_seconds);
  std::string name = stem + ".json";
  for (std::int64_t counter = 1; backup_name_taken(folder / name); ++counter) {
    name = stem + "-" + std::to_string(counter) + ".json";
  }
  const std::filesystem::path final_path = folder / name;
  const std::filesystem::path partial = folder / (name + ".partial");
  {
    corvane_base::UniqueFd file(
        ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file) return std::unexpected(backup_system_error(errno));
    if (!backup_write_all(file.get(), document) || ::fsync(file.get()) != 0) {
      const int error = errno;
      ::unlink(partial.c_str());
      return std::unexpected(backup_system_error(error));
    }
    if (::close(file.release()) != 0) {
      const int error = errno;
      ::unlink(partial.c_str());
      return std::unexpected(backup_system_error(error));
    }
  }
  if (::rename(partial.c_str(), final_path.c_str()) != 0) {
    const int error = errno;
    ::unlink(partial.c_str());
    return std::unexpected(backup_system_error(error));
  }
  corvane_base::UniqueFd directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!directory || ::fsync(directory.get()) != 0) return std::unexpected(backup_system_error(errno));
  return final_path;
}

corvane_base::Result<std::size_t, StoreError> remove_set_aside_files(const std::filesystem::path& folder) {
  std::error_code error;
  std::vector<std::filesystem::path> found;
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (!name.starts_with(kSetAsidePrefix)) continue;
    if (!name.ends_with(".json") && !name.ends_with(".json.partial")) continue;
    found.push_back(entry->path());
  }
  if (error) return std::unexpected(backup_error("session set-aside files not removed: " + error.message()));
  std::size_t removed = 0;
  for (const auto& path : found) {
    if (::unlink(path.c_str()) != 0) {
      if (errno == ENOENT) continue;
      return std::unexpected(
          backup_error("session set-aside files not removed: " + std::generic_category().message(errno)));
    }
    ++removed;
  }
  if (removed > 0) {
    corvane_base::UniqueFd directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory) static_cast<void>(::fsync(directory.get()));
  }
  return removed;
}

SessionLoad set_aside_session(corvane_sqlite::Database& meta, session_store::SessionFields& fields) {
  auto outcome = [&]() -> corvane_base::Result<void, StoreError> {
    if (!fields.recovery_reason) return std::unexpected(backup_error("no session recovery is pending"));
    if (*fields.recovery_reason == session_store::kNewerThanSupported) {
      return std::unexpected(backup_error(session_store::kNewerThanSupported));
    }
    auto document = TRY(backup_set_aside_document(meta));
    if (fields.data_dir && document)
      TRY(write_set_aside_file(*fields.data_dir, unix_seconds_now(), *document));
    const auto fresh = core_session::canonicalize(fresh_session_from(document.value_or(""), fields.registry));
    auto reason = std::exchange(fields.recovery_reason, std::nullopt);
    if (auto persisted = session_store::persist(meta, fields, fresh); !persisted) {
      fields.recovery_reason = std::move(reason);
      return persisted;
    }
    TRY(meta.exec("DELETE FROM session_recovery WHERE id = 1"));
    return {};
  }();
  if (!outcome) {
    corvane_base::log::error(kBackupLogTarget, "setting the unrestorable session aside failed",
                             {{"error", to_string(outcome.error())}});
    return SessionLoad{SessionLoad::Failed{}};
  }
  return session_store::answer_load(meta, fields);
}

}  // namespace corvane_store::hub::session_backup
