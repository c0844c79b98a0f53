// The agent's tables in the meta database: the audit trail (append-only, its two counters kept equal to the
// rows ever inserted) and the work journal (runs that only move forward, their result artifacts and the
// images attached to work records). Every refusal is a trigger's RAISE(ABORT) with a fixed message, which the
// writers map to their own errors.

#include "corvane_store/migrations/meta_steps.hpp"

namespace corvane_store::migrations {

StepResult meta_step_16(corvane_sqlite::Database& database) {
  return run_meta_batch(database, R"sql(
CREATE TABLE agent_audit_state (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  delivery_count INTEGER NOT NULL CHECK (delivery_count BETWEEN 0 AND 262144),
  event_count INTEGER NOT NULL CHECK (event_count BETWEEN 0 AND 262144)
) STRICT;
INSERT INTO agent_audit_state (id, delivery_count, event_count) VALUES (1, 0, 0);
CREATE TABLE agent_audit_deliveries (
  manifest_id BLOB NOT NULL CHECK (length(manifest_id) = 16),
  supervisor_id BLOB NOT NULL CHECK (length(supervisor_id) = 8 AND supervisor_id != zeroblob(8)),
  delivery_id BLOB NOT NULL CHECK (length(delivery_id) = 8 AND delivery_id != zeroblob(8)),
  first_event_id BLOB NOT NULL CHECK (length(first_event_id) = 8 AND first_event_id != zeroblob(8)),
  last_event_id BLOB NOT NULL CHECK (length(last_event_id) = 8 AND last_event_id != zeroblob(8)),
  event_count INTEGER NOT NULL CHECK (event_count BETWEEN 1 AND 16),
  PRIMARY KEY (manifest_id, supervisor_id, delivery_id),
  CHECK (first_event_id <= last_event_id)
) STRICT, WITHOUT ROWID;
CREATE TABLE agent_audit_events (
  manifest_id BLOB NOT NULL CHECK (length(manifest_id) = 16),
  supervisor_id BLOB NOT NULL CHECK (length(supervisor_id) = 8 AND supervisor_id != zeroblob(8)),
  event_id BLOB NOT NULL CHECK (length(event_id) = 8 AND event_id != zeroblob(8)),
  delivery_id BLOB NOT NULL CHECK (length(delivery_id) = 8 AND delivery_id != zeroblob(8)),
  batch_index INTEGER NOT NULL CHECK (batch_index BETWEEN 0 AND 15),
  recorded_at BLOB NOT NULL CHECK (length(recorded_at) = 8),
  record_version INTEGER NOT NULL CHECK (record_version = 1),
  record BLOB NOT NULL CHECK (length(record) = 128 AND substr(record, 1, 1) = x'01'),
  PRIMARY KEY (manifest_id, supervisor_id, event_id),
  UNIQUE (manifest_id, supervisor_id, delivery_id, batch_index),
  FOREIGN KEY (manifest_id, supervisor_id, delivery_id)
    REFERENCES agent_audit_deliveries (manifest_id, supervisor_id, delivery_id)
    ON DELETE RESTRICT ON UPDATE RESTRICT
) STRICT, WITHOUT ROWID;
CREATE TRIGGER agent_audit_delivery_capacity BEFORE INSERT ON agent_audit_deliveries
  WHEN (SELECT delivery_count FROM agent_audit_state WHERE id = 1) >= 262144
BEGIN
  SELECT RAISE(ABORT, 'agent audit delivery capacity exceeded');
END;
CREATE TRIGGER agent_audit_event_capacity BEFORE INSERT ON agent_audit_events
  WHEN (SELECT event_count FROM agent_audit_state WHERE id = 1) >= 262144
BEGIN
  SELECT RAISE(ABORT, 'agent audit event capacity exceeded');
END;
CREATE TRIGGER agent_audit_delivery_count AFTER INSERT ON agent_audit_deliveries
BEGIN
  UPDATE agent_audit_state SET delivery_count = delivery_count + 1 WHERE id = 1;
  SELECT RAISE(ABORT, 'agent audit delivery count is unavailable') WHERE changes() = 0;
END;
CREATE TRIGGER agent_audit_event_count AFTER INSERT ON agent_audit_events
BEGIN
  UPDATE agent_audit_state SET event_count = event_count + 1 WHERE id = 1;
  SELECT RAISE(ABORT, 'agent audit event count is unavailable') WHERE changes() = 0;
END;
CREATE TRIGGER agent_audit_state_update_exact BEFORE UPDATE ON agent_audit_state
  WHEN NOT (NEW.id IS OLD.id AND (
    (NEW.delivery_count IS OLD.delivery_count + 1 AND NEW.event_count IS OLD.event_count) OR
    (NEW.event_count IS OLD.event_count + 1 AND NEW.delivery_count IS OLD.delivery_count)))
BEGIN
  SELECT RAISE(ABORT, 'agent audit count transition is invalid');
END;
CREATE TRIGGER agent_audit_state_immutable BEFORE DELETE ON agent_audit_state
BEGIN
  SELECT RAISE(ABORT, 'agent audit state is immutable');
END;
CREATE TRIGGER agent_audit_delivery_immutable BEFORE UPDATE ON agent_audit_deliveries
BEGIN
  SELECT RAISE(ABORT, 'agent audit delivery is immutable');
END;
CREATE TRIGGER agent_audit_delivery_retained BEFORE DELETE ON agent_audit_deliveries
BEGIN
  SELECT RAISE(ABORT, 'agent audit delivery retention is explicit');
END;
CREATE TRIGGER agent_audit_event_immutable BEFORE UPDATE ON agent_audit_events
BEGIN
  SELECT RAISE(ABORT, 'agent audit event is immutable');
END;
CREATE TRIGGER agent_audit_event_retained BEFORE DELETE ON agent_audit_events
BEGIN
  SELECT RAISE(ABORT, 'agent audit event retention is explicit');
END;
)sql");
}

StepResult meta_step_17(corvane_sqlite::Database& database) {
  return run_meta_batch(database, R"sql(
CREATE TABLE agent_work_owner (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  incarnation BLOB NOT NULL CHECK (length(incarnation) = 16)
) STRICT;
CREATE TABLE agent_work_runs (
  run_key BLOB NOT NULL PRIMARY KEY CHECK (length(run_key) = 32),
  record BLOB NOT NULL CHECK (length(record) = 96 AND substr(record, 1, 1) = x'01' AND substr(record, 33, 32) = run_key),
  terminal INTEGER NOT NULL CHECK (terminal IN (0, 1))
) STRICT, WITHOUT ROWID;
CREATE UNIQUE INDEX agent_work_run_identity ON agent_work_runs (substr(run_key, 17, 16));
CREATE TRIGGER agent_work_capacity BEFORE INSERT ON agent_work_runs
  WHEN (SELECT count(*) FROM agent_work_runs) >= 1024
BEGIN
  SELECT RAISE(ABORT, 'work capacity exceeded');
END;
CREATE TRIGGER agent_work_terminal_immutable BEFORE UPDATE ON agent_work_runs
  WHEN OLD.terminal = 1 OR NEW.run_key IS NOT OLD.run_key
BEGIN
  SELECT RAISE(ABORT, 'work terminal is immutable');
END;
CREATE TRIGGER agent_work_retained BEFORE DELETE ON agent_work_runs
BEGIN
  SELECT RAISE(ABORT, 'work retention is explicit');
END;
)sql");
}

StepResult meta_step_18(corvane_sqlite::Database& database) {
  return run_meta_batch(database, R"sql(
ALTER TABLE agent_work_runs
  ADD COLUMN result_profile TEXT CHECK (result_profile IS NULL OR length(result_profile) = 26);
CREATE TRIGGER agent_work_result_intent_immutable BEFORE UPDATE ON agent_work_runs
  WHEN NEW.result_profile IS NOT OLD.result_profile
BEGIN
  SELECT RAISE(ABORT, 'work result intent is immutable');
END;
CREATE TABLE agent_work_artifacts (
  run_key BLOB NOT NULL PRIMARY KEY REFERENCES agent_work_runs (run_key),
  profile_id TEXT NOT NULL REFERENCES profiles (id) ON DELETE CASCADE,
  artifact_id BLOB NOT NULL UNIQUE CHECK (length(artifact_id) = 16),
  digest BLOB NOT NULL CHECK (length(digest) = 32),
  body BLOB NOT NULL CHECK (length(body) BETWEEN 1 AND 262144)
) STRICT, WITHOUT ROWID;
CREATE TRIGGER agent_work_artifact_capacity BEFORE INSERT ON agent_work_artifacts
  WHEN (SELECT coalesce(sum(length(body)), 0) FROM agent_work_artifacts) + length(NEW.body) > 33554432
BEGIN
  SELECT RAISE(ABORT, 'work result capacity exceeded');
END;
CREATE TRIGGER agent_work_artifact_immutable BEFORE UPDATE ON agent_work_artifacts
BEGIN
  SELECT RAISE(ABORT, 'work result is immutable');
END;
)sql");
}

StepResult meta_step_25(corvane_sqlite::Database& database) {
  // Terminal runs whose recovery history is gone (third record byte zero) no longer count against the open
  // cap and may be deleted; each run that becomes terminal takes the next settlement number.
  return run_meta_batch(database, R"sql(
DROP TRIGGER agent_work_capacity;
DROP TRIGGER agent_work_retained;
ALTER TABLE agent_work_runs
  ADD COLUMN settled INTEGER CHECK (settled IS NULL OR (terminal = 1 AND settled >= 1));
CREATE UNIQUE INDEX agent_work_run_settlement ON agent_work_runs (settled) WHERE settled IS NOT NULL;
CREATE TRIGGER agent_work_capacity BEFORE INSERT ON agent_work_runs
  WHEN (SELECT count(*) FROM agent_work_runs WHERE terminal != 1 OR substr(record, 3, 1) != x'00') >= 1024
    OR (SELECT count(*) FROM agent_work_runs) >= 4096
BEGIN
  SELECT RAISE(ABORT, 'work capacity exceeded');
END;
CREATE TRIGGER agent_work_settlement BEFORE UPDATE ON agent_work_runs
  WHEN OLD.terminal = 0 AND NEW.terminal = 1 AND NEW.settled IS NULL
BEGIN
  SELECT RAISE(ABORT, 'work settlement is ordered');
END;
CREATE TRIGGER agent_work_retained BEFORE DELETE ON agent_work_runs
  WHEN OLD.terminal != 1 OR substr(OLD.record, 3, 1) != x'00'
BEGIN
  SELECT RAISE(ABORT, 'work recovery history is retained');
END;
)sql");
}

StepResult meta_step_26(corvane_sqlite::Database& database) {
  return run_meta_batch(database, R"sql(
CREATE TABLE work_record_media (
  profile_id TEXT NOT NULL CHECK (length(profile_id) = 26),
  work_id TEXT NOT NULL CHECK (length(work_id) = 26),
  execution_id TEXT NOT NULL CHECK (length(execution_id) = 26),
  attempt_id TEXT NOT NULL CHECK (length(attempt_id) = 26),
  step_id TEXT NOT NULL CHECK (length(step_id) = 26),
  record_index INTEGER NOT NULL CHECK (record_index BETWEEN 0 AND 65535),
  extraction_id BLOB NOT NULL REFERENCES agent_work_artifacts (artifact_id) ON DELETE CASCADE,
  metadata BLOB NOT NULL CHECK (length(metadata) BETWEEN 1 AND 2048),
  png BLOB NOT NULL CHECK (length(png) BETWEEN 1 AND 65536),
  PRIMARY KEY (profile_id, attempt_id, step_id, record_index)
) STRICT, WITHOUT ROWID;
CREATE INDEX work_record_media_work ON work_record_media (profile_id, work_id);
CREATE TRIGGER work_record_media_immutable BEFORE UPDATE ON work_record_media
BEGIN
  SELECT RAISE(ABORT, 'record media is immutable');
END;
CREATE TRIGGER work_record_media_capacity BEFORE INSERT ON work_record_media
  WHEN (SELECT count(*) FROM work_record_media
        WHERE profile_id = NEW.profile_id AND attempt_id = NEW.attempt_id AND step_id = NEW.step_id) >= 12
    OR (SELECT count(*) FROM work_record_media WHERE profile_id = NEW.profile_id) >= 256
    OR (SELECT coalesce(sum(length(png)), 0) FROM work_record_media) + length(NEW.png) > 67108864
BEGIN
  SELECT RAISE(ABORT, 'record media capacity exceeded');
END;
)sql");
}

}  // namespace corvane_store::migrations
