#pragma once
// The store's database files and how they are opened. The store never follows a symbolic link into or out
// of its data folder, never writes to a file with a second hard link, and never lets SQLite create a file:
// a missing database is created first, exclusively and with permission bits 0600, then opened like any
// other. Every open checks the file's device and inode before and after SQLite opened it, so a file swapped
// in between is refused.
//
// Three connection roles: the writer (the meta database), the profile (a profile database: the writer's
// settings with normal synchronisation) and the reader (a read-only connection that only inspects a file
// before anything is written to it, so a file of a newer release is never converted).
//
// Also here: the check of every registered profile's database when the hub opens (a failing one becomes
// degraded when the folder holds an authoritative session), the one-time purge of the old per-profile
// session tables, the retirement of the old single database, and the paths that make up a profile's
// footprint on disk.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include "corvane_base/error.hpp"
#include "corvane_core/ids.hpp"
#include "corvane_sqlite/database.hpp"
#include "corvane_store/error.hpp"

namespace corvane_store::hub {

// How one kind of database file reaches its current schema.
struct DatabaseSchema {
  // The stored version, checked against the schema it claims; run on a read-only connection.
  std::function<corvane_base::Result<std::int64_t, StoreError>(corvane_sqlite::Database&)> validated_version;
  // Applies every pending step; run on a writable connection.
  std::function<corvane_base::Result<void, StoreError>(corvane_sqlite::Database&)> apply_migrations;
};

inline constexpr std::string_view kMetaFileName = "meta.sqlite";

// "profile-<id>.sqlite".
std::string profile_file_name(const corvane_core::ids::ProfileId& profile);

inline constexpr std::string_view kLegacyDatabaseName = "default.sqlite";
inline constexpr std::string_view kLegacyBackupName = "default.sqlite.bak";
inline constexpr std::string_view kLegacyPurgeKey = "internal.legacy_session_purge_v1";

// The failure for a path the store will not use (a symbolic link, a folder, a file with several links, a
// path that cannot be resolved): "invalid path: <path>".
StoreError invalid_path(const std::filesystem::path& path);
// A failure of the file system: "<what>: <the system's text>".
StoreError io_failure(std::string_view what, int error_number);

// The canonical form of the path's parent folder joined with its file name.
corvane_base::Result<std::filesystem::path, StoreError> resolve_database_path(
    const std::filesystem::path& path);

// Without following a final symbolic link: false when nothing is there, true for a regular file with
// exactly one link, the invalid-path failure for anything else.
corvane_base::Result<bool, StoreError> is_single_link_regular_file(const std::filesystem::path& path);

enum class OpenMode { ReadWrite, ReadOnly };

// An open connection with the identity of the file it was opened on.
struct DatabaseFile {
  corvane_sqlite::Database connection;
  dev_t device = 0;
  ino_t inode = 0;

  bool same_file(const DatabaseFile& other) const { return device == other.device && inode == other.inode; }
};

// Opens an existing regular single-link file without following links and without SQLite's mutex.
corvane_base::Result<DatabaseFile, StoreError> open_database_file(const std::filesystem::path& path,
                                                                  OpenMode mode);
// As open_database_file read-write, creating a missing file exclusively with bits 0600 first.
corvane_base::Result<DatabaseFile, StoreError> open_or_create_database_file(
    const std::filesystem::path& path);

// The connection settings of the three roles; each returns SQLite's failure.
corvane_base::Result<void, StoreError> apply_writer_settings(corvane_sqlite::Database& database);
corvane_base::Result<void, StoreError> apply_profile_settings(corvane_sqlite::Database& database);
corvane_base::Result<void, StoreError> apply_reader_settings(corvane_sqlite::Database& database);

// Opens or creates "meta.sqlite" in the (canonical) data folder: an existing file is first validated on a
// reader connection; the writable connection has the writer settings and the current version. Retries the
// exclusive creation a few times when another process creates the file at the same moment.
corvane_base::Result<corvane_sqlite::Database, StoreError> open_meta_database(
    const std::filesystem::path& folder, const DatabaseSchema& schema);

// What the profile check runs on a profile database after its migrations (the history byte accounting).
using ProfileReconcile = std::function<corvane_base::Result<void, StoreError>(corvane_sqlite::Database&)>;

// Checks the database of every registered profile, in ascending id order: a missing file passes (it is
// created on first use); a file that does not validate or migrate is logged and reported degraded when
// `authoritative` (the folder holds an authoritative session), and fails the check otherwise. With
// `authoritative` the legacy session purge runs on every database. The files are closed again.
corvane_base::Result<std::set<corvane_core::ids::ProfileId>, StoreError> check_profile_databases(
    const std::filesystem::path& folder, const std::vector<corvane_core::ids::ProfileId>& registry,
    bool authoritative, const DatabaseSchema& schema, const ProfileReconcile& reconcile = {});

// Empties the old per-profile session tables (spaces, items, focus) once, then marks the database.
corvane_base::Result<void, StoreError> purge_legacy_session_tables(corvane_sqlite::Database& profile);

// Deletes the legacy database at `path` when it is a regular single-link file; a missing one is no error.
corvane_base::Result<void, StoreError> retire_legacy_database(const std::filesystem::path& path);

struct ExtensionStatePaths {
  std::filesystem::path state;      // webext/profiles/<id>.json
  std::filesystem::path temporary;  // webext/profiles/<id>.json.tmp
  std::filesystem::path staging;    // webext/staging/<id>
};

// The profile's web-extension paths; the invalid-path failure when a folder on the way is a link.
corvane_base::Result<ExtensionStatePaths, StoreError> extension_state_paths(
    const std::filesystem::path& folder, const corvane_core::ids::ProfileId& profile);

// Whether anything of the profile is left on disk: its database and side files, its notes folder (or the
// notes folder being erased), its extension state.
corvane_base::Result<bool, StoreError> profile_storage_remains(const std::filesystem::path& folder,
                                                               const corvane_core::ids::ProfileId& profile);

}  // namespace corvane_store::hub
