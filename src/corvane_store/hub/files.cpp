#include "corvane_store/hub/files.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "corvane_base/log.hpp"
#include "corvane_base/unique_fd.hpp"
#include "corvane_sqlite/transaction.hpp"

namespace corvane_store::hub {

namespace {

constexpr std::string_view kFilesLogTarget = "store";

// Another process creating "meta.sqlite" at the same moment makes the exclusive creation fail; the open
// then starts over, a few times at most.
constexpr int kFilesMetaOpenAttempts = 4;

constexpr std::string_view kFilesWriterPragmas =
    "PRAGMA journal_mode=WAL;"
    "PRAGMA synchronous=FULL;"
    "PRAGMA secure_delete=ON;"
    "PRAGMA foreign_keys=ON;"
    "PRAGMA trusted_schema=OFF;"
    "PRAGMA cell_size_check=ON;"
    "PRAGMA temp_store=MEMORY;"
    "PRAGMA journal_size_limit=4194304;"
    "PRAGMA wal_autocheckpoint=1000;"
    "PRAGMA busy_timeout=5000;";

constexpr std::string_view kFilesProfilePragmas = "PRAGMA synchronous=NORMAL;";

constexpr std::string_view kFilesReaderPragmas =
    "PRAGMA query_only=ON;"
    "PRAGMA foreign_keys=ON;"
    "PRAGMA trusted_schema=OFF;"
    "PRAGMA cell_size_check=ON;"
    "PRAGMA temp_store=MEMORY;"
    "PRAGMA busy_timeout=5000;";

// The status of the path itself (a final symbolic link is not followed); none when nothing is there.
corvane_base::Result<std::optional<struct stat>, int> files_lstat(const std::filesystem::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) == 0) return status;
  if (errno == ENOENT) return std::optional<struct stat>();
  return std::unexpected(errno);
}

bool files_single_link_regular(const struct stat& status) {
  return S_ISREG(status.st_mode) && status.st_nlink == 1;
}

// The status of a database file that must be a regular file with one link.
corvane_base::Result<struct stat, StoreError> files_database_status(const std::filesystem::path& path) {
  auto status = files_lstat(path);
  if (!status || !*status || !files_single_link_regular(**status)) return std::unexpected(invalid_path(path));
  return **status;
}

// Defensive mode on; untrusted schema; no double-quoted string literals in either kind of statement.
corvane_base::Result<void, StoreError> files_apply_config_flags(corvane_sqlite::Database& database) {
  const std::pair<int, int> flags[] = {
      {SQLITE_DBCONFIG_DEFENSIVE, 1},
      {SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0},
      {SQLITE_DBCONFIG_DQS_DDL, 0},
      {SQLITE_DBCONFIG_DQS_DML, 0},
  };
  for (const auto& [flag, value] : flags) {
    int applied = -1;
    const int code = sqlite3_db_config(database.handle(), flag, value, &applied);
    if (code != SQLITE_OK) {
      return std::unexpected(StoreError(corvane_sqlite::error_from(database.handle(), code)));
    }
  }
  return {};
}

// Creates the file exclusively with bits 0600; false when it appeared meanwhile.
corvane_base::Result<bool, StoreError> files_create_exclusive(const std::filesystem::path& path) {
  corvane_base::UniqueFd fd(::open(path.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (fd) return true;
  if (errno == EEXIST) return false;
  return std::unexpected(io_failure("cannot create " + path.string(), errno));
}

corvane_base::Result<corvane_sqlite::Database, StoreError> files_open_connection(
    const std::filesystem::path& path, OpenMode mode) {
  corvane_sqlite::OpenOptions options;
  options.read_only = mode == OpenMode::ReadOnly;
  options.create = false;
  options.no_mutex = true;
  options.no_follow = true;
  return TRY(corvane_sqlite::Database::open(path, options));
}

// Opens `resolved` (already resolved) checking its identity before and after.
corvane_base::Result<DatabaseFile, StoreError> files_open_resolved(const std::filesystem::path& resolved,
                                                                   OpenMode mode) {
  const struct stat before = TRY(files_database_status(resolved));
  auto connection = TRY(files_open_connection(resolved, mode));
  const struct stat after = TRY(files_database_status(resolved));
  if (before.st_dev != after.st_dev || before.st_ino != after.st_ino) {
    return std::unexpected(invalid_path(resolved));
  }
  return DatabaseFile{std::move(connection), after.st_dev, after.st_ino};
}

}  // namespace

std::string profile_file_name(const corvane_core::ids::ProfileId& profile) {
  return "profile-" + profile.to_string() + ".sqlite";
}

StoreError invalid_path(const std::filesystem::path& path) {
  return StoreError::message("invalid path: " + path.string());
}

StoreError io_failure(std::string_view what, int error_number) {
  return StoreError::message(std::string(what) + ": " + std::strerror(error_number));
}

corvane_base::Result<std::filesystem::path, StoreError> resolve_database_path(
    const std::filesystem::path& path) {
  const auto parent = path.parent_path();
  const auto name = path.filename();
  if (parent.empty() || name.empty() || name == "." || name == "..") {
    return std::unexpected(invalid_path(path));
  }
  std::error_code error;
  auto canonical = std::filesystem::canonical(parent, error);
  if (error) return std::unexpected(invalid_path(parent));
  return canonical / name;
}

corvane_base::Result<bool, StoreError> is_single_link_regular_file(const std::filesystem::path& path) {
  auto status = files_lstat(path);
  if (!status) return std::unexpected(invalid_path(path));
  if (!*status) return false;
  if (!files_single_link_regular(**status)) return std::unexpected(invalid_path(path));
  return true;
}

corvane_base::Result<DatabaseFile, StoreError> open_database_file(const std::filesystem::path& path,
                                                                  OpenMode mode) {
  const auto resolved = TRY(resolve_database_path(path));
  return files_open_resolved(resolved, mode);
}

corvane_base::Result<DatabaseFile, StoreError> open_or_create_database_file(
    const std::filesystem::path& path) {
  const auto resolved = TRY(resolve_database_path(path));
  auto status = files_lstat(resolved);
  if (!status) return std::unexpected(invalid_path(resolved));
  // A file that appears between the look and the exclusive creation is simply used.
  if (!*status) static_cast<void>(TRY(files_create_exclusive(resolved)));
  return files_open_resolved(resolved, OpenMode::ReadWrite);
}

corvane_base::Result<void, StoreError> apply_writer_settings(corvane_sqlite::Database& database) {
  TRY(files_apply_config_flags(database));
  TRY(database.exec(kFilesWriterPragmas));
  return {};
}

corvane_base::Result<void, StoreError> apply_profile_settings(corvane_sqlite::Database& database) {
  TRY(apply_writer_settings(database));
  TRY(database.exec(kFilesProfilePragmas));
  return {};
}

corvane_base::Result<void, StoreError> apply_reader_settings(corvane_sqlite::Database& database) {
  TRY(files_apply_config_flags(database));
  TRY(database.exec(kFilesReaderPragmas));
  return {};
}

corvane_base::Result<corvane_sqlite::Database, StoreError> open_meta_database(
    const std::filesystem::path& folder, const DatabaseSchema& schema) {
  const auto resolved = TRY(resolve_database_path(folder / kMetaFileName));
  std::optional<StoreError> last;
  for (int attempt = 0; attempt < kFilesMetaOpenAttempts; ++attempt) {
    auto status = files_lstat(resolved);
    if (!status) return std::unexpected(invalid_path(resolved));
    if (!*status) {
      if (!TRY(files_create_exclusive(resolved))) {
        last = io_failure("cannot create " + resolved.string(), EEXIST);
        continue;
      }
      auto created = TRY(files_open_resolved(resolved, OpenMode::ReadWrite));
      TRY(apply_writer_settings(created.connection));
      TRY(schema.apply_migrations(created.connection));
      return std::move(created.connection);
    }
    if (!files_single_link_regular(**status)) return std::unexpected(invalid_path(resolved));
    // Nothing is written to a file whose version this release does not know, not even the journal mode.
    auto reader = TRY(files_open_resolved(resolved, OpenMode::ReadOnly));
    TRY(apply_reader_settings(reader.connection));
    static_cast<void>(TRY(schema.validated_version(reader.connection)));
    auto writer = TRY(files_open_resolved(resolved, OpenMode::ReadWrite));
    if (!writer.same_file(reader)) return std::unexpected(invalid_path(resolved));
    { [[maybe_unused]] auto closing = std::move(reader); }
    TRY(apply_writer_settings(writer.connection));
    TRY(schema.apply_migrations(writer.connection));
    return std::move(writer.connection);
  }
  return std::unexpected(std::move(*last));
}

corvane_base::Result<std::set<corvane_core::ids::ProfileId>, StoreError> check_profile_databases(
    const std::filesystem::path& folder, const std::vector<corvane_core::ids::ProfileId>& registry,
    bool authoritative, const DatabaseSchema& schema, const ProfileReconcile& reconcile) {
  std::vector<corvane_core::ids::ProfileId> sorted = registry;
  std::ranges::sort(sorted);
  std::set<corvane_core::ids::ProfileId> degraded;
  for (const auto& profile : sorted) {
    const auto path = folder / profile_file_name(profile);
    if (!TRY(is_single_link_regular_file(path))) continue;
    auto reader = TRY(open_database_file(path, OpenMode::ReadOnly));
    auto validated = [&]() -> corvane_base::Result<void, StoreError> {
      TRY(apply_reader_settings(reader.connection));
      static_cast<void>(TRY(schema.validated_version(reader.connection)));
      return {};
    }();
    if (!validated) {
      if (!authoritative) return std::unexpected(std::move(validated.error()));
      // The file stays exactly as it is: a newer release may still read it.
      corvane_base::log::error(kFilesLogTarget, "preserving degraded ancillary database for profile",
                               {{"profile", profile.to_string()}, {"error", to_string(validated.error())}});
      degraded.insert(profile);
      continue;
    }
    auto writer = TRY(open_database_file(path, OpenMode::ReadWrite));
    if (!writer.same_file(reader)) return std::unexpected(invalid_path(path));
    { [[maybe_unused]] auto closing = std::move(reader); }
    auto migrated = [&]() -> corvane_base::Result<void, StoreError> {
      TRY(apply_profile_settings(writer.connection));
      TRY(schema.apply_migrations(writer.connection));
      if (reconcile) TRY(reconcile(writer.connection));
      if (authoritative) TRY(purge_legacy_session_tables(writer.connection));
      return {};
    }();
    if (!migrated) {
      if (!authoritative) return std::unexpected(std::move(migrated.error()));
      corvane_base::log::error(kFilesLogTarget, "disabling failed ancillary database for profile",
                               {{"profile", profile.to_string()}, {"error", to_string(migrated.error())}});
      degraded.insert(profile);
    }
  }
  return degraded;
}

corvane_base::Result<void, StoreError> purge_legacy_session_tables(corvane_sqlite::Database& profile) {
  {
    auto done = TRY(profile.prepare("SELECT value = 'complete' FROM settings WHERE key = ?1"));
    TRY(done.bind_text(1, kLegacyPurgeKey));
    if (TRY(done.step()) && done.column_int(0) == 1) return {};
  }
  auto transaction =
      TRY(corvane_sqlite::Transaction::begin(profile, corvane_sqlite::TransactionKind::Deferred));
  TRY(profile.exec("DELETE FROM items; DELETE FROM spaces; DELETE FROM focus;"));
  TRY(transaction.commit());
  // The deleted session rows must not linger in the write-ahead log either.
  TRY(profile.exec("PRAGMA wal_checkpoint(TRUNCATE);"));
  auto mark = TRY(profile.prepare(
      "INSERT INTO settings(key, value) VALUES (?1, 'complete') ON CONFLICT(key) DO UPDATE SET value = "
      "'complete'"));
  TRY(mark.bind_text(1, kLegacyPurgeKey));
  TRY(mark.run());
  return {};
}

corvane_base::Result<void, StoreError> retire_legacy_database(const std::filesystem::path& path) {
  if (!TRY(is_single_link_regular_file(path))) return {};
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    return std::unexpected(io_failure("cannot remove " + path.string(), errno));
  }
  return {};
}

corvane_base::Result<ExtensionStatePaths, StoreError> extension_state_paths(
    const std::filesystem::path& folder, const corvane_core::ids::ProfileId& profile) {
  std::error_code error;
  const auto root = std::filesystem::canonical(folder, error);
  if (error) return std::unexpected(io_failure("cannot resolve " + folder.string(), error.value()));
  const auto webext = root / "webext";
  const auto profiles = webext / "profiles";
  const auto staging = webext / "staging";
  for (const auto& path : {webext, profiles, staging}) {
    auto status = files_lstat(path);
    if (!status) return std::unexpected(io_failure("cannot read " + path.string(), status.error()));
    if (!*status) continue;
    const auto canonical = std::filesystem::canonical(path, error);
    if (error || !S_ISDIR((*status)->st_mode) || canonical != path) {
      return std::unexpected(invalid_path(path));
    }
  }
  const std::string id = profile.to_string();
  return ExtensionStatePaths{profiles / (id + ".json"), profiles / (id + ".json.tmp"), staging / id};
}

corvane_base::Result<bool, StoreError> profile_storage_remains(const std::filesystem::path& folder,
                                                               const corvane_core::ids::ProfileId& profile) {
  const std::string id = profile.to_string();
  const std::string database = profile_file_name(profile);
  std::vector<std::filesystem::path> paths = {
      folder / database,     folder / (database + "-wal"),          folder / (database + "-shm"),
      folder / "notes" / id, folder / "notes" / (".erasing-" + id),
  };
  const auto extension = TRY(extension_state_paths(folder, profile));
  paths.push_back(extension.state);
  paths.push_back(extension.temporary);
  paths.push_back(extension.staging);
  for (const auto& path : paths) {
    auto status = files_lstat(path);
    if (!status) return std::unexpected(io_failure("cannot read " + path.string(), status.error()));
    if (*status) return true;
  }
  return false;
}

}  // namespace corvane_store::hub
