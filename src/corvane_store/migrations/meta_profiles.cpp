// The meta database's own tables: profiles, settings, the session rows, the profile deletion journal, the
// blocker settings and site lists, focus sessions and avatars.

#include "corvane_store/migrations/meta_steps.hpp"

namespace corvane_store::migrations {

StepResult meta_step_1(corvane_sqlite::Database& database) {
  return run_meta_batch(database, R"sql(
CREATE TABLE profiles (
  id TEXT NOT NULL PRIMARY KEY,
  name TEXT NOT NULL,
  kind TEXT NOT NULL CHECK (kind IN ('default', 'named')),
  position INTEGER NOT NULL
) STRICT;
CREATE TABLE state (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  last_profile TEXT
) STRICT;
)sql");
}

StepResult meta_step_2(corvane_sqlite::Database& database) {
  return run_meta_batch(database, R"sql(
CREATE TABLE settings (
  key TEXT NOT NULL PRIMARY KEY,
  value TEXT NOT NULL
) STRICT;
)sql");
}

StepResult meta_step_3(corvane_sqlite::Database& database) {
  return run_meta_batch(database, R"sql(
CREATE TABLE session_snapshot (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  schema_version INTEGER NOT NULL,
  data TEXT NOT NULL
) STRICT;
)sql");
}

StepResult meta_step_4(corvane_sqlite::Database& database) {
  // Settings written before their limits existed: an empty or overlong key, or an overlong value, could
  // never be written today, so such rows are dropped rather than kept unreadable.
  return run_meta_batch(database, R"sql(
DELETE FROM settings
WHERE length(CAST(key AS BLOB)) = 0
   OR length(CAST(key AS BLOB)) > 256
   OR length(CAST(value AS BLOB)) > 65536;
)sql");
}

StepResult meta_step_5(corvane_sqlite::Database& database) {
  return run_meta_batch(database, R"sql(
CREATE TABLE session_recovery (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  detected_at INTEGER NOT NULL,
  reason TEXT NOT NULL,
  schema_version INTEGER,
  data BLOB
) STRICT;
)sql");
}

StepResult meta_step_6(corvane_sqlite::Database& database) {
  return run_meta_batch(database, R"sql(
CREATE TABLE profile_deletion_journal (
  profile_id TEXT NOT NULL PRIMARY KEY,
  authorized_at INTEGER NOT NULL
) STRICT;
)sql");
}

StepResult meta_step_7(corvane_sqlite::Database& database) {
  return run_meta_batch(database, R"sql(
ALTER TABLE profile_deletion_journal
  ADD COLUMN native_erasure_verified INTEGER NOT NULL DEFAULT 0 CHECK (native_erasure_verified IN (0, 1));
)sql");
}

StepResult meta_step_8(corvane_sqlite::Database& database) {
  return run_meta_batch(database, R"sql(
ALTER TABLE profile_deletion_journal
  ADD COLUMN local_unlink_completed INTEGER NOT NULL DEFAULT 0 CHECK (local_unlink_completed IN (0, 1));
)sql");
}

StepResult meta_step_9(corvane_sqlite::Database& database) {
  // A local unlink may only follow the proof that native data was erased; a journal that says otherwise
  // cannot be given a process owner honestly, so the step refuses it and changes nothing.
  {
    auto statement =
        TRY(database.prepare("SELECT EXISTS (SELECT 1 FROM profile_deletion_journal "
                             "WHERE local_unlink_completed = 1 AND native_erasure_verified IS NOT 1)"));
    if (TRY(statement.step()) && statement.column_int(0) != 0)
      return std::unexpected(
          StoreError::message("profile deletion completed local unlink without native proof"));
  }
  // Rows whose unlink already completed get the all-zero process marker.
  return run_meta_batch(database, R"sql(
ALTER TABLE profile_deletion_journal
  ADD COLUMN local_unlink_process TEXT
  CHECK (local_unlink_process IS NULL OR length(CAST(local_unlink_process AS BLOB)) = 26);
UPDATE profile_deletion_journal
  SET local_unlink_process = '00000000000000000000000000'
  WHERE local_unlink_completed = 1;
)sql");
}

StepResult meta_step_10(corvane_sqlite::Database& database) {
  return run_meta_batch(database, R"sql(
CREATE TABLE profile_blocker_settings (
  profile_id TEXT NOT NULL PRIMARY KEY CHECK (length(CAST(profile_id AS BLOB)) = 26),
  revision INTEGER NOT NULL CHECK (revision BETWEEN 1 AND 9223372036854775807),
  enabled INTEGER NOT NULL CHECK (enabled IN (0, 1))
) STRICT;
INSERT INTO profile_blocker_settings (profile_id, revision, enabled)
  SELECT id, 1, 0 FROM profiles;
)sql");
}

}  // namespace corvane_store::migrations

namespace corvane_store::migrations {

StepResult meta_step_22(corvane_sqlite::Database& database) {
  // Every profile that exists now starts from the empty site list; later profiles get theirs from the hub.
  return run_meta_batch(database, R"sql(
CREATE TABLE profile_blocker_sites (
  profile_id TEXT NOT NULL PRIMARY KEY CHECK (length(CAST(profile_id AS BLOB)) = 26)
    REFERENCES profiles (id) ON DELETE CASCADE,
  revision INTEGER NOT NULL CHECK (revision BETWEEN 1 AND 9223372036854775807),
  payload TEXT NOT NULL CHECK (length(CAST(payload AS BLOB)) BETWEEN 1 AND 2097152)
) STRICT;
INSERT INTO profile_blocker_sites (profile_id, revision, payload)
  SELECT id, 1, '{"version":1,"revision":1,"next_hide_id":1,"paused":[],"hides":[]}' FROM profiles;
)sql");
}

StepResult meta_step_23(corvane_sqlite::Database& database) {
  // The blocker is on for everyone; the raised revision tells readers the setting changed under them.
  return run_meta_batch(database, R"sql(
UPDATE profile_blocker_settings SET enabled = 1, revision = revision + 1 WHERE enabled = 0;
)sql");
}

StepResult meta_step_24(corvane_sqlite::Database& database) {
  return run_meta_batch(database, R"sql(
CREATE TABLE focus_sessions (
  started_ms INTEGER PRIMARY KEY,
  ended_ms INTEGER NOT NULL,
  day INTEGER NOT NULL,
  focused_ms INTEGER NOT NULL CHECK (focused_ms >= 0),
  rounds INTEGER NOT NULL CHECK (rounds >= 0),
  completed INTEGER NOT NULL CHECK (completed IN (0, 1))
) STRICT;
CREATE INDEX idx_focus_sessions_day ON focus_sessions (day);
)sql");
}

StepResult meta_step_27(corvane_sqlite::Database& database) {
  return run_meta_batch(database, R"sql(
CREATE TABLE profile_avatars (
  profile_id TEXT NOT NULL PRIMARY KEY CHECK (length(CAST(profile_id AS BLOB)) = 26)
    REFERENCES profiles (id) ON DELETE CASCADE,
  style TEXT NOT NULL CHECK (style IN ('initials', 'symbol', 'photo')),
  color INTEGER NOT NULL CHECK (color BETWEEN 0 AND 255),
  symbol INTEGER NOT NULL CHECK (symbol BETWEEN 0 AND 255),
  revision INTEGER NOT NULL CHECK (revision BETWEEN 1 AND 4294967295),
  photo BLOB CHECK (photo IS NULL OR length(photo) BETWEEN 1 AND 65536),
  CHECK ((style = 'photo') = (photo IS NOT NULL))
) STRICT;
)sql");
}

StepResult meta_step_28(corvane_sqlite::Database& database) {
  return run_meta_batch(database, R"sql(
CREATE TABLE session_snapshot_backup (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  saved_at INTEGER NOT NULL,
  schema_version INTEGER NOT NULL,
  data BLOB NOT NULL
) STRICT;
)sql");
}

}  // namespace corvane_store::migrations
