#pragma once
// The session backup and the set-aside. When the store rewrites a snapshot it could read but that was not in
// its current form, the replaced bytes stay in `session_snapshot_backup` for 30 days; since the backup, a
// snapshot not yet rewritten and the write-ahead log can all hold a profile's pages, they are disposed of on
// request (history cleared, profile deleted) and the log is truncated so the old content leaves the disk.
// A snapshot that cannot be used at all (recovery mode) can be set aside: the unusable document is written
// to "recovered-session-<unix seconds>.json" beside the databases and the store starts over with a fresh
// session built from the registry. Those files hold whole sessions and are never removed automatically;
// `remove_set_aside_files` removes them when the person clears history or erases a profile.
//
//   TRY(session_backup::expire_backup(meta, fields));                       // before every request
//   bool removed = TRY(session_backup::discard_session_backup(meta, fields, profile));
//   auto answer = session_backup::set_aside_session(meta, fields);          // SessionLoad

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "corvane_base/error.hpp"
#include "corvane_core/ids.hpp"
#include "corvane_core/ports/session_load.hpp"
#include "corvane_core/session.hpp"
#include "corvane_sqlite/database.hpp"
#include "corvane_store/error.hpp"
#include "corvane_store/hub/session_store.hpp"

namespace corvane_store::hub::session_backup {

inline constexpr std::int64_t kBackupRetentionSeconds = 2'592'000;
inline constexpr std::chrono::seconds kExpiryRetry{30};
inline constexpr std::int64_t kMaxSetAsideBytes = 67'108'864;

// After a commit that inserted the backup row: its saved_at, and its expiry 30 days from now.
void note_backup_saved(session_store::SessionFields& fields, std::int64_t saved_at);

// At open: the expiry of a stored backup from its saved_at (a backup saved out of range is due at once), then
// one expiry pass whose failure is returned.
corvane_base::Result<void, StoreError> arm_backup_expiry(corvane_sqlite::Database& meta,
                                                         session_store::SessionFields& fields);

// Removes the backup once it is due and truncates the log; a failure is retried no sooner than 30 s later.
corvane_base::Result<void, StoreError> expire_backup(corvane_sqlite::Database& meta,
                                                     session_store::SessionFields& fields);

// "PRAGMA wal_checkpoint(TRUNCATE)" with a busy timeout of 0 (the previous timeout restored): the log must
// be truncated, or the database not in log mode.
corvane_base::Result<void, StoreError> checkpoint_log(corvane_sqlite::Database& meta);

// Inside the caller's transaction: removes the backup row unless it is a version-2 session provably free of
// `profile`. True when a row was removed.
corvane_base::Result<bool, StoreError> dispose_backup_for(corvane_sqlite::Database& meta,
                                                          const corvane_core::ids::ProfileId& profile);

// Whether the session names the profile: lists it, a space of it, or a recently closed tab of it.
bool session_references(const corvane_core::session::SessionState& session,
                        const corvane_core::ids::ProfileId& profile);

// The store-thread side of discard_session_backup, after the caller persisted the pending session when the
// profile was not registered: disposes of the backup, rewrites a snapshot awaiting repair that names the
// profile (its old bytes never backed up) and truncates the log. True when something was removed or
// rewritten. The failure is logged.
corvane_base::Result<bool, StoreError> discard_session_backup(corvane_sqlite::Database& meta,
                                                              session_store::SessionFields& fields,
                                                              const corvane_core::ids::ProfileId& profile);

// The store-thread side of set_aside_session: keeps the unusable document in a file, commits a fresh session
// of the registry's profiles, leaves recovery mode and answers as load_session does; failed (logged) on any
// failure.
corvane_core::ports::SessionLoad set_aside_session(corvane_sqlite::Database& meta,
                                                   session_store::SessionFields& fields);

// The fresh session a set-aside starts from: the profiles of the document's "profiles" that the registry
// holds (best effort), then the other registered profiles named "Profile"; one default profile.
corvane_core::session::SessionState fresh_session_from(std::string_view document,
                                                       const profiles::Registry& registry);

// Writes `document` as "recovered-session-<unix_seconds>.json" (or "-<n>.json" from 1 while the name is
// taken) through a ".json.partial" file made new with mode 0600, flushed, renamed and the folder flushed.
// The path written, or "session set-aside failed: <system error>".
corvane_base::Result<std::filesystem::path, StoreError> write_set_aside_file(
    const std::filesystem::path& folder, std::int64_t unix_seconds, std::string_view document);

// Removes every set-aside session file (and an interrupted ".partial" one) of the folder: the number removed.
// For clearing history and erasing a profile, since each file may hold any profile's pages.
corvane_base::Result<std::size_t, StoreError> remove_set_aside_files(const std::filesystem::path& folder);

}  // namespace corvane_store::hub::session_backup
