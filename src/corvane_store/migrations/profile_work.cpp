#include "corvane_store/migrations/profile_work.hpp"

#include <string_view>

namespace corvane_store::migrations {

namespace {

// Byte lengths are taken on the text cast to a blob, so they count UTF-8 bytes; `length` of the text itself
// counts characters, which is what the 26-character identifier columns check.

// Every change to a counted column moves the single counter row inside the same statement. A missing row is
// refused rather than quietly left uncounted; a total over the budget fails the counter's named check.
constexpr std::string_view kWorkPayloadTriggersSql = R"sql(
CREATE TRIGGER works_usage_insert AFTER INSERT ON works BEGIN
  SELECT RAISE(ABORT, 'missing Work payload accounting')
    WHERE NOT EXISTS (SELECT 1 FROM work_payload_usage WHERE id = 1);
  UPDATE work_payload_usage SET bytes = bytes + length(CAST(NEW.objective AS BLOB)) WHERE id = 1;
END;
CREATE TRIGGER works_usage_update AFTER UPDATE OF objective ON works BEGIN
  SELECT RAISE(ABORT, 'missing Work payload accounting')
    WHERE NOT EXISTS (SELECT 1 FROM work_payload_usage WHERE id = 1);
  UPDATE work_payload_usage
    SET bytes = bytes - length(CAST(OLD.objective AS BLOB)) + length(CAST(NEW.objective AS BLOB))
    WHERE id = 1;
END;
CREATE TRIGGER works_usage_delete AFTER DELETE ON works BEGIN
  SELECT RAISE(ABORT, 'missing Work payload accounting')
    WHERE NOT EXISTS (SELECT 1 FROM work_payload_usage WHERE id = 1);
  UPDATE work_payload_usage SET bytes = bytes - length(CAST(OLD.objective AS BLOB)) WHERE id = 1;
END;
CREATE TRIGGER work_plan_nodes_usage_insert AFTER INSERT ON work_plan_nodes BEGIN
  SELECT RAISE(ABORT, 'missing Work payload accounting')
    WHERE NOT EXISTS (SELECT 1 FROM work_payload_usage WHERE id = 1);
  UPDATE work_payload_usage SET bytes = bytes + length(CAST(NEW.body AS BLOB)) WHERE id = 1;
END;
CREATE TRIGGER work_plan_nodes_usage_delete AFTER DELETE ON work_plan_nodes BEGIN
  SELECT RAISE(ABORT, 'missing Work payload accounting')
    WHERE NOT EXISTS (SELECT 1 FROM work_payload_usage WHERE id = 1);
  UPDATE work_payload_usage SET bytes = bytes - length(CAST(OLD.body AS BLOB)) WHERE id = 1;
END;
CREATE TRIGGER work_questions_usage_insert AFTER INSERT ON work_questions BEGIN
  SELECT RAISE(ABORT, 'missing Work payload accounting')
    WHERE NOT EXISTS (SELECT 1 FROM work_payload_usage WHERE id = 1);
  UPDATE work_payload_usage SET bytes = bytes + length(CAST(NEW.body AS BLOB)) WHERE id = 1;
END;
CREATE TRIGGER work_questions_usage_update AFTER UPDATE OF body ON work_questions BEGIN
  SELECT RAISE(ABORT, 'missing Work payload accounting')
    WHERE NOT EXISTS (SELECT 1 FROM work_payload_usage WHERE id = 1);
  UPDATE work_payload_usage
    SET bytes = bytes - length(CAST(OLD.body AS BLOB)) + length(CAST(NEW.body AS BLOB))
    WHERE id = 1;
END;
CREATE TRIGGER work_questions_usage_delete AFTER DELETE ON work_questions BEGIN
  SELECT RAISE(ABORT, 'missing Work payload accounting')
    WHERE NOT EXISTS (SELECT 1 FROM work_payload_usage WHERE id = 1);
  UPDATE work_payload_usage SET bytes = bytes - length(CAST(OLD.body AS BLOB)) WHERE id = 1;
END;
)sql";

// A work's plan revisions, nodes and events are its history: they are appended, never rewritten.
constexpr std::string_view kWorkPlanTriggersSql = R"sql(
CREATE TRIGGER work_plans_capacity BEFORE INSERT ON work_plans
  WHEN (SELECT count(*) FROM work_plans WHERE work_id = NEW.work_id) >= 32
BEGIN
  SELECT RAISE(ABORT, 'Work plan capacity exceeded');
END;
CREATE TRIGGER work_plans_immutable BEFORE UPDATE ON work_plans BEGIN
  SELECT RAISE(ABORT, 'Work plan revisions are immutable');
END;
CREATE TRIGGER work_plan_nodes_immutable BEFORE UPDATE ON work_plan_nodes BEGIN
  SELECT RAISE(ABORT, 'Work plan nodes are immutable');
END;
)sql";

constexpr std::string_view kWorkEventTriggersSql = R"sql(
CREATE TRIGGER work_events_immutable BEFORE UPDATE ON work_events BEGIN
  SELECT RAISE(ABORT, 'Work events are immutable');
END;
CREATE TRIGGER work_events_capacity BEFORE INSERT ON work_events
  WHEN (SELECT count(*) FROM work_events WHERE work_id = NEW.work_id) >= 2048
BEGIN
  SELECT RAISE(ABORT, 'Work event capacity exceeded');
END;
)sql";

// Nodes and questions keep their shape in both forms of the work tables.
constexpr std::string_view kWorkNodesAndQuestionsSql = R"sql(
CREATE TABLE work_plan_nodes (
  work_id TEXT NOT NULL,
  plan_revision INTEGER NOT NULL,
  node_id TEXT NOT NULL CHECK (length(node_id) = 26),
  position INTEGER NOT NULL CHECK (position BETWEEN 0 AND 63),
  body TEXT NOT NULL CHECK (length(CAST(body AS BLOB)) BETWEEN 1 AND 131072),
  PRIMARY KEY (work_id, plan_revision, node_id),
  UNIQUE (work_id, plan_revision, position),
  FOREIGN KEY (work_id, plan_revision) REFERENCES work_plans (work_id, revision) ON DELETE CASCADE
) STRICT, WITHOUT ROWID;
CREATE TABLE work_questions (
  work_id TEXT NOT NULL REFERENCES works (id) ON DELETE CASCADE,
  question_id TEXT NOT NULL CHECK (length(question_id) = 26),
  position INTEGER NOT NULL CHECK (position BETWEEN 0 AND 31),
  body TEXT NOT NULL CHECK (length(CAST(body AS BLOB)) BETWEEN 1 AND 131072),
  PRIMARY KEY (work_id, question_id),
  UNIQUE (work_id, position)
) STRICT, WITHOUT ROWID;
)sql";

constexpr std::string_view kWorkTablesV1Sql = R"sql(
CREATE TABLE works (
  id TEXT NOT NULL PRIMARY KEY CHECK (length(id) = 26),
  schema_version INTEGER NOT NULL CHECK (schema_version = 1),
  revision INTEGER NOT NULL CHECK (revision BETWEEN 1 AND 2048),
  status TEXT NOT NULL CHECK (status IN ('draft', 'needs_input', 'plan_ready')),
  objective TEXT NOT NULL CHECK (length(CAST(objective AS BLOB)) BETWEEN 1 AND 8192),
  created_unix_ms INTEGER NOT NULL CHECK (created_unix_ms >= 0),
  updated_unix_ms INTEGER NOT NULL CHECK (updated_unix_ms >= created_unix_ms),
  current_plan INTEGER,
  FOREIGN KEY (id, current_plan) REFERENCES work_plans (work_id, revision)
) STRICT;
CREATE TABLE work_plans (
  work_id TEXT NOT NULL REFERENCES works (id) ON DELETE CASCADE,
  revision INTEGER NOT NULL CHECK (revision BETWEEN 2 AND 2048),
  plan_id TEXT NOT NULL CHECK (length(plan_id) = 26),
  basis_revision INTEGER NOT NULL CHECK (basis_revision = revision - 1),
  PRIMARY KEY (work_id, revision)
) STRICT, WITHOUT ROWID;
CREATE TABLE work_events (
  work_id TEXT NOT NULL REFERENCES works (id) ON DELETE CASCADE,
  revision INTEGER NOT NULL CHECK (revision BETWEEN 1 AND 2048),
  recorded_unix_ms INTEGER NOT NULL CHECK (recorded_unix_ms >= 0),
  kind TEXT NOT NULL CHECK (kind IN ('created', 'objective_edited', 'question_opened', 'question_answered',
                                     'draft_replaced')),
  PRIMARY KEY (work_id, revision)
) STRICT, WITHOUT ROWID;
CREATE TABLE work_payload_usage (
  id INTEGER NOT NULL PRIMARY KEY CHECK (id = 1),
  bytes INTEGER NOT NULL CONSTRAINT work_payload_budget CHECK (bytes BETWEEN 0 AND 33554432)
) STRICT;
INSERT INTO work_payload_usage (id, bytes) VALUES (1, 0);
CREATE TRIGGER works_capacity BEFORE INSERT ON works WHEN (SELECT count(*) FROM works) >= 256 BEGIN
  SELECT RAISE(ABORT, 'Work capacity exceeded');
END;
CREATE TRIGGER work_events_immutable BEFORE UPDATE ON work_events BEGIN
  SELECT RAISE(ABORT, 'Work events are immutable');
END;
)sql";

constexpr std::string_view kWorkTablesV2Sql = R"sql(
CREATE TABLE works (
  id TEXT NOT NULL PRIMARY KEY CHECK (length(id) = 26),
  schema_version INTEGER NOT NULL CHECK (schema_version = 2),
  revision INTEGER NOT NULL CHECK (revision >= 1),
  status TEXT NOT NULL CHECK (status IN ('draft', 'needs_input', 'plan_ready')),
  objective TEXT NOT NULL CHECK (length(CAST(objective AS BLOB)) BETWEEN 1 AND 8192),
  created_unix_ms INTEGER NOT NULL CHECK (created_unix_ms >= 0),
  updated_unix_ms INTEGER NOT NULL CHECK (updated_unix_ms >= created_unix_ms),
  current_plan INTEGER,
  lifecycle TEXT NOT NULL CHECK (lifecycle IN ('active', 'archived')),
  objective_revision INTEGER NOT NULL CHECK (objective_revision BETWEEN 1 AND revision),
  context_revision INTEGER NOT NULL CHECK (context_revision BETWEEN objective_revision AND revision),
  objective_author TEXT NOT NULL
    CHECK (objective_author IN ('user', 'primary_agent', 'other_agent', 'legacy_unknown')),
  event_floor INTEGER NOT NULL DEFAULT 1 CHECK (event_floor BETWEEN 1 AND revision),
  FOREIGN KEY (id, current_plan) REFERENCES work_plans (work_id, revision)
) STRICT;
CREATE TABLE work_plans (
  work_id TEXT NOT NULL REFERENCES works (id) ON DELETE CASCADE,
  revision INTEGER NOT NULL CHECK (revision >= 2),
  plan_id TEXT NOT NULL CHECK (length(plan_id) = 26),
  author TEXT NOT NULL CHECK (author IN ('user', 'primary_agent', 'other_agent', 'legacy_unknown')),
  basis_revision INTEGER NOT NULL CHECK (basis_revision = revision - 1),
  PRIMARY KEY (work_id, revision)
) STRICT, WITHOUT ROWID;
CREATE TABLE work_events (
  work_id TEXT NOT NULL REFERENCES works (id) ON DELETE CASCADE,
  revision INTEGER NOT NULL CHECK (revision >= 1),
  author TEXT NOT NULL CHECK (author IN ('user', 'primary_agent', 'other_agent', 'legacy_unknown')),
  recorded_unix_ms INTEGER NOT NULL CHECK (recorded_unix_ms >= 0),
  kind TEXT NOT NULL CHECK (kind IN ('created', 'objective_edited', 'question_opened', 'question_answered',
                                     'draft_replaced', 'archived', 'restored', 'history_compacted',
                                     'question_dismissed')),
  PRIMARY KEY (work_id, revision)
) STRICT, WITHOUT ROWID;
CREATE TABLE work_payload_usage (
  id INTEGER NOT NULL PRIMARY KEY CHECK (id = 1),
  bytes INTEGER NOT NULL CONSTRAINT work_payload_budget CHECK (bytes BETWEEN 0 AND 41943040)
) STRICT;
INSERT INTO work_payload_usage (id, bytes) VALUES (1, 0);
CREATE TRIGGER works_capacity BEFORE INSERT ON works WHEN (SELECT count(*) FROM works) >= 512 BEGIN
  SELECT RAISE(ABORT, 'Work capacity exceeded');
END;
CREATE TRIGGER works_active_capacity_insert BEFORE INSERT ON works
  WHEN NEW.lifecycle = 'active' AND (SELECT count(*) FROM works WHERE lifecycle = 'active') >= 256
BEGIN
  SELECT RAISE(ABORT, 'Active Work capacity exceeded');
END;
CREATE TRIGGER works_active_capacity_update BEFORE UPDATE OF lifecycle ON works
  WHEN NEW.lifecycle = 'active' AND OLD.lifecycle <> 'active'
    AND (SELECT count(*) FROM works WHERE lifecycle = 'active') >= 256
BEGIN
  SELECT RAISE(ABORT, 'Active Work capacity exceeded');
END;
)sql";

// The events table of step 27: the same columns, with 'runtime_changed' among the kinds.
constexpr std::string_view kProfileStep27Sql = R"sql(
DROP TRIGGER work_events_immutable;
DROP TRIGGER work_events_capacity;
ALTER TABLE work_events RENAME TO work_events_v2;
CREATE TABLE work_events (
  work_id TEXT NOT NULL REFERENCES works (id) ON DELETE CASCADE,
  revision INTEGER NOT NULL CHECK (revision >= 1),
  author TEXT NOT NULL CHECK (author IN ('user', 'primary_agent', 'other_agent', 'legacy_unknown')),
  recorded_unix_ms INTEGER NOT NULL CHECK (recorded_unix_ms >= 0),
  kind TEXT NOT NULL CHECK (kind IN ('created', 'objective_edited', 'question_opened', 'question_answered',
                                     'draft_replaced', 'archived', 'restored', 'history_compacted',
                                     'question_dismissed', 'runtime_changed')),
  PRIMARY KEY (work_id, revision)
) STRICT, WITHOUT ROWID;
INSERT INTO work_events (work_id, revision, author, recorded_unix_ms, kind)
  SELECT work_id, revision, author, recorded_unix_ms, kind FROM work_events_v2;
DROP TABLE work_events_v2;
)sql";

// The binding of an execution (its work, plan revision, owner and windows) is fixed once approved; only its
// body, the execution's running record, changes. The plan reference is checked at commit, so a writer may
// insert an execution and its plan in either order within one transaction.
constexpr std::string_view kWorkExecutionsAndCommandsSql = R"sql(
CREATE TABLE work_executions (
  work_id TEXT NOT NULL REFERENCES works (id) ON DELETE CASCADE,
  execution_id TEXT NOT NULL CHECK (length(execution_id) = 26),
  plan_revision INTEGER NOT NULL,
  owner_session TEXT NOT NULL CHECK (length(owner_session) = 26),
  approved_unix_ms INTEGER NOT NULL CHECK (approved_unix_ms >= 0),
  expires_unix_ms INTEGER NOT NULL CHECK (expires_unix_ms > approved_unix_ms),
  approved_tick_ms INTEGER NOT NULL DEFAULT 0 CHECK (approved_tick_ms >= 0),
  expires_tick_ms INTEGER NOT NULL DEFAULT 1 CHECK (expires_tick_ms > approved_tick_ms),
  body TEXT NOT NULL CHECK (length(CAST(body AS BLOB)) BETWEEN 1 AND 524288),
  PRIMARY KEY (work_id, execution_id),
  FOREIGN KEY (work_id, plan_revision) REFERENCES work_plans (work_id, revision)
    DEFERRABLE INITIALLY DEFERRED
) STRICT, WITHOUT ROWID;
CREATE TABLE work_commands (
  work_id TEXT NOT NULL REFERENCES works (id) ON DELETE CASCADE,
  command_id TEXT NOT NULL CHECK (length(command_id) = 26),
  request_digest BLOB NOT NULL CHECK (length(request_digest) = 32),
  body TEXT NOT NULL CHECK (length(CAST(body AS BLOB)) BETWEEN 1 AND 512),
  PRIMARY KEY (work_id, command_id)
) STRICT, WITHOUT ROWID;
CREATE TRIGGER work_executions_binding_immutable BEFORE UPDATE ON work_executions
  WHEN NEW.work_id IS NOT OLD.work_id OR NEW.execution_id IS NOT OLD.execution_id
    OR NEW.plan_revision IS NOT OLD.plan_revision OR NEW.owner_session IS NOT OLD.owner_session
    OR NEW.approved_unix_ms IS NOT OLD.approved_unix_ms OR NEW.expires_unix_ms IS NOT OLD.expires_unix_ms
    OR NEW.approved_tick_ms IS NOT OLD.approved_tick_ms OR NEW.expires_tick_ms IS NOT OLD.expires_tick_ms
BEGIN
  SELECT RAISE(ABORT, 'Work execution binding is immutable');
END;
CREATE TRIGGER work_executions_capacity BEFORE INSERT ON work_executions
  WHEN (SELECT count(*) FROM work_executions WHERE work_id = NEW.work_id) >= 16
BEGIN
  SELECT RAISE(ABORT, 'Work execution capacity exceeded');
END;
CREATE TRIGGER work_commands_capacity BEFORE INSERT ON work_commands
  WHEN (SELECT count(*) FROM work_commands WHERE work_id = NEW.work_id) >= 256
BEGIN
  SELECT RAISE(ABORT, 'Work command capacity exceeded');
END;
CREATE TRIGGER work_commands_immutable BEFORE UPDATE ON work_commands BEGIN
  SELECT RAISE(ABORT, 'Work command receipts are immutable');
END;
CREATE TRIGGER work_executions_usage_insert AFTER INSERT ON work_executions BEGIN
  SELECT RAISE(ABORT, 'missing Work payload accounting')
    WHERE NOT EXISTS (SELECT 1 FROM work_payload_usage WHERE id = 1);
  UPDATE work_payload_usage SET bytes = bytes + length(CAST(NEW.body AS BLOB)) WHERE id = 1;
END;
CREATE TRIGGER work_executions_usage_update AFTER UPDATE OF body ON work_executions BEGIN
  SELECT RAISE(ABORT, 'missing Work payload accounting')
    WHERE NOT EXISTS (SELECT 1 FROM work_payload_usage WHERE id = 1);
  UPDATE work_payload_usage
    SET bytes = bytes - length(CAST(OLD.body AS BLOB)) + length(CAST(NEW.body AS BLOB))
    WHERE id = 1;
END;
CREATE TRIGGER work_executions_usage_delete AFTER DELETE ON work_executions BEGIN
  SELECT RAISE(ABORT, 'missing Work payload accounting')
    WHERE NOT EXISTS (SELECT 1 FROM work_payload_usage WHERE id = 1);
  UPDATE work_payload_usage SET bytes = bytes - length(CAST(OLD.body AS BLOB)) WHERE id = 1;
END;
CREATE TRIGGER work_commands_usage_insert AFTER INSERT ON work_commands BEGIN
  SELECT RAISE(ABORT, 'missing Work payload accounting')
    WHERE NOT EXISTS (SELECT 1 FROM work_payload_usage WHERE id = 1);
  UPDATE work_payload_usage SET bytes = bytes + length(CAST(NEW.body AS BLOB)) + 32 WHERE id = 1;
END;
CREATE TRIGGER work_commands_usage_delete AFTER DELETE ON work_commands BEGIN
  SELECT RAISE(ABORT, 'missing Work payload accounting')
    WHERE NOT EXISTS (SELECT 1 FROM work_payload_usage WHERE id = 1);
  UPDATE work_payload_usage SET bytes = bytes - length(CAST(OLD.body AS BLOB)) - 32 WHERE id = 1;
END;
)sql";

// Authoring receipts belong to the profile, not to a work: no foreign key, so a work's deletion keeps the
// receipt that answers a replay of the request that deleted it.
constexpr std::string_view kProfileStep28Sql = R"sql(
CREATE TABLE work_authoring_commands (
  command_id TEXT NOT NULL PRIMARY KEY CHECK (length(command_id) = 26),
  request_digest BLOB NOT NULL CHECK (length(request_digest) = 32),
  body TEXT NOT NULL CHECK (length(CAST(body AS BLOB)) BETWEEN 1 AND 512)
) STRICT, WITHOUT ROWID;
CREATE TRIGGER work_authoring_commands_capacity BEFORE INSERT ON work_authoring_commands
  WHEN (SELECT count(*) FROM work_authoring_commands) >= 4096
BEGIN
  SELECT RAISE(ABORT, 'Work authoring command capacity exceeded');
END;
CREATE TRIGGER work_authoring_commands_immutable BEFORE UPDATE ON work_authoring_commands BEGIN
  SELECT RAISE(ABORT, 'Work command receipts are immutable');
END;
CREATE TRIGGER work_authoring_commands_usage_insert AFTER INSERT ON work_authoring_commands BEGIN
  SELECT RAISE(ABORT, 'missing Work payload accounting')
    WHERE NOT EXISTS (SELECT 1 FROM work_payload_usage WHERE id = 1);
  UPDATE work_payload_usage SET bytes = bytes + length(CAST(NEW.body AS BLOB)) + 32 WHERE id = 1;
END;
CREATE TRIGGER work_authoring_commands_usage_delete AFTER DELETE ON work_authoring_commands BEGIN
  SELECT RAISE(ABORT, 'missing Work payload accounting')
    WHERE NOT EXISTS (SELECT 1 FROM work_payload_usage WHERE id = 1);
  UPDATE work_payload_usage SET bytes = bytes - length(CAST(OLD.body AS BLOB)) - 32 WHERE id = 1;
END;
)sql";

// Environment command receipts name their environment without a foreign key: they outlive it, so a replayed
// command is still recognised after the environment is gone.
constexpr std::string_view kProfileStep29Sql = R"sql(
CREATE TABLE work_environments (
  id TEXT NOT NULL PRIMARY KEY CHECK (length(id) = 26),
  space_id TEXT NOT NULL CHECK (length(space_id) = 26),
  revision INTEGER NOT NULL CHECK (revision > 0),
  view_revision INTEGER NOT NULL CHECK (view_revision > 0),
  body TEXT NOT NULL CHECK (length(CAST(body AS BLOB)) BETWEEN 1 AND 262144),
  view TEXT NOT NULL CHECK (length(CAST(view AS BLOB)) BETWEEN 1 AND 65536)
) STRICT;
CREATE INDEX work_environments_space ON work_environments (space_id, id);
CREATE TABLE work_environment_selection (
  space_id TEXT NOT NULL PRIMARY KEY CHECK (length(space_id) = 26),
  environment_id TEXT NOT NULL REFERENCES work_environments (id) ON DELETE CASCADE
) STRICT, WITHOUT ROWID;
CREATE TRIGGER work_environments_capacity BEFORE INSERT ON work_environments
  WHEN (SELECT count(*) FROM work_environments) >= 512
BEGIN
  SELECT RAISE(ABORT, 'Work environment capacity');
END;
CREATE TRIGGER work_environments_usage_insert AFTER INSERT ON work_environments BEGIN
  SELECT RAISE(ABORT, 'missing Work payload accounting')
    WHERE NOT EXISTS (SELECT 1 FROM work_payload_usage WHERE id = 1);
  UPDATE work_payload_usage
    SET bytes = bytes + length(CAST(NEW.body AS BLOB)) + length(CAST(NEW.view AS BLOB))
    WHERE id = 1;
END;
CREATE TRIGGER work_environments_usage_update AFTER UPDATE ON work_environments BEGIN
  SELECT RAISE(ABORT, 'missing Work payload accounting')
    WHERE NOT EXISTS (SELECT 1 FROM work_payload_usage WHERE id = 1);
  UPDATE work_payload_usage
    SET bytes = bytes - length(CAST(OLD.body AS BLOB)) - length(CAST(OLD.view AS BLOB))
              + length(CAST(NEW.body AS BLOB)) + length(CAST(NEW.view AS BLOB))
    WHERE id = 1;
END;
CREATE TRIGGER work_environments_usage_delete AFTER DELETE ON work_environments BEGIN
  SELECT RAISE(ABORT, 'missing Work payload accounting')
    WHERE NOT EXISTS (SELECT 1 FROM work_payload_usage WHERE id = 1);
  UPDATE work_payload_usage
    SET bytes = bytes - length(CAST(OLD.body AS BLOB)) - length(CAST(OLD.view AS BLOB))
    WHERE id = 1;
END;
CREATE TABLE work_environment_commands (
  command_id TEXT NOT NULL PRIMARY KEY CHECK (length(command_id) = 26),
  digest BLOB NOT NULL CHECK (length(digest) = 32),
  environment_id TEXT NOT NULL CHECK (length(environment_id) = 26),
  revision INTEGER NOT NULL CHECK (revision > 0),
  view_revision INTEGER NOT NULL CHECK (view_revision > 0)
) STRICT, WITHOUT ROWID;
CREATE TRIGGER work_environment_commands_capacity BEFORE INSERT ON work_environment_commands
  WHEN (SELECT count(*) FROM work_environment_commands) >= 8192
BEGIN
  SELECT RAISE(ABORT, 'Work environment receipt capacity');
END;
CREATE TRIGGER work_environment_commands_immutable BEFORE UPDATE ON work_environment_commands BEGIN
  SELECT RAISE(ABORT, 'Work environment receipts are immutable');
END;
)sql";

// Each environment keeps only its latest replay window; the writer removes the older checkpoints.
constexpr std::string_view kProfileStep30Sql = R"sql(
CREATE TABLE work_environment_checkpoints (
  environment_id TEXT NOT NULL REFERENCES work_environments (id) ON DELETE CASCADE,
  expected_revision INTEGER NOT NULL CHECK (expected_revision > 0),
  digest BLOB NOT NULL CHECK (length(digest) = 32),
  applied_revision INTEGER NOT NULL CHECK (applied_revision = expected_revision + 1),
  PRIMARY KEY (environment_id, expected_revision)
) STRICT, WITHOUT ROWID;
CREATE TRIGGER work_environment_checkpoints_capacity BEFORE INSERT ON work_environment_checkpoints
  WHEN (SELECT count(*) FROM work_environment_checkpoints WHERE environment_id = NEW.environment_id) >= 64
BEGIN
  SELECT RAISE(ABORT, 'Work checkpoint replay window capacity');
END;
CREATE TRIGGER work_environment_checkpoints_immutable BEFORE UPDATE ON work_environment_checkpoints BEGIN
  SELECT RAISE(ABORT, 'Work checkpoint receipts are immutable');
END;
)sql";

// Memories keep a row id: their full-text index takes its content from the table by that id. A memory
// outlives the work it came from (its `work` becomes null); consent is the work's and goes with it.
constexpr std::string_view kProfileStep32Sql = R"sql(
CREATE TABLE work_memories (
  id TEXT NOT NULL PRIMARY KEY CHECK (length(id) = 26),
  text TEXT NOT NULL CHECK (length(CAST(text AS BLOB)) BETWEEN 1 AND 1120),
  kind TEXT NOT NULL CHECK (kind IN ('preference', 'person', 'project', 'fact')),
  work TEXT REFERENCES works (id) ON DELETE SET NULL,
  execution TEXT CHECK (execution IS NULL OR length(execution) = 26),
  created_ms INTEGER NOT NULL CHECK (created_ms >= 0),
  used_ms INTEGER CHECK (used_ms IS NULL OR used_ms >= 0)
) STRICT;
CREATE INDEX work_memories_work ON work_memories (work, created_ms);
CREATE TRIGGER work_memories_capacity BEFORE INSERT ON work_memories
  WHEN (SELECT count(*) FROM work_memories) >= 500
BEGIN
  SELECT RAISE(ABORT, 'work memory capacity');
END;
CREATE VIRTUAL TABLE work_memories_fts USING fts5 (
  text, content = 'work_memories', content_rowid = 'rowid', prefix = '2 3'
);
CREATE TRIGGER work_memories_fts_insert AFTER INSERT ON work_memories BEGIN
  INSERT INTO work_memories_fts (rowid, text) VALUES (NEW.rowid, NEW.text);
END;
CREATE TRIGGER work_memories_fts_delete AFTER DELETE ON work_memories BEGIN
  INSERT INTO work_memories_fts (work_memories_fts, rowid, text) VALUES ('delete', OLD.rowid, OLD.text);
END;
CREATE TRIGGER work_memories_fts_update AFTER UPDATE OF text ON work_memories BEGIN
  INSERT INTO work_memories_fts (work_memories_fts, rowid, text) VALUES ('delete', OLD.rowid, OLD.text);
  INSERT INTO work_memories_fts (rowid, text) VALUES (NEW.rowid, NEW.text);
END;
CREATE TABLE work_context_consent (
  work TEXT NOT NULL REFERENCES works (id) ON DELETE CASCADE,
  source TEXT NOT NULL CHECK (source IN ('history', 'notes', 'tabs')),
  allowed INTEGER NOT NULL CHECK (allowed IN (0, 1)),
  PRIMARY KEY (work, source)
) STRICT, WITHOUT ROWID;
)sql";

corvane_base::Result<void, StoreError> profile_work_exec_all(
    corvane_sqlite::Database& database, std::initializer_list<std::string_view> batches) {
  for (std::string_view batch : batches) TRY(database.exec(batch));
  return {};
}

}  // namespace

corvane_base::Result<void, StoreError> profile_step_25(corvane_sqlite::Database& database) {
  return profile_work_exec_all(
      database, {kWorkTablesV1Sql, kWorkNodesAndQuestionsSql, kWorkPlanTriggersSql, kWorkPayloadTriggersSql});
}

corvane_base::Result<void, StoreError> create_work_tables_v2(corvane_sqlite::Database& database) {
  return profile_work_exec_all(database, {kWorkTablesV2Sql, kWorkNodesAndQuestionsSql, kWorkPlanTriggersSql,
                                          kWorkEventTriggersSql, kWorkPayloadTriggersSql});
}

corvane_base::Result<void, StoreError> profile_step_27(corvane_sqlite::Database& database) {
  return profile_work_exec_all(database,
                               {kProfileStep27Sql, kWorkEventTriggersSql, kWorkExecutionsAndCommandsSql});
}

corvane_base::Result<void, StoreError> profile_step_28(corvane_sqlite::Database& database) {
  return profile_work_exec_all(database, {kProfileStep28Sql});
}

corvane_base::Result<void, StoreError> profile_step_29(corvane_sqlite::Database& database) {
  return profile_work_exec_all(database, {kProfileStep29Sql});
}

corvane_base::Result<void, StoreError> profile_step_30(corvane_sqlite::Database& database) {
  return profile_work_exec_all(database, {kProfileStep30Sql});
}

corvane_base::Result<void, StoreError> profile_step_32(corvane_sqlite::Database& database) {
  return profile_work_exec_all(database, {kProfileStep32Sql});
}

}  // namespace corvane_store::migrations
