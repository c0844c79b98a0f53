#include "corvane_store/migrations/profile_resources.hpp"

#include <string_view>

namespace corvane_store::migrations {
namespace {

// Byte lengths are taken of the text cast to a blob: length() of a text counts characters and stops at a
// zero byte. Identifiers of 26 or 36 characters are checked with length() of the text itself.

// The resource body counter has no clamp at 0: its own check refuses a negative total, so a write that
// would bring it there fails instead of hiding the drift.
#define CORVANE_RESOURCE_USAGE_TRIGGERS                                                             \
  "CREATE TRIGGER user_resource_usage_insert AFTER INSERT ON user_resources BEGIN\n"                \
  "  UPDATE user_resource_usage SET bytes = bytes + length(CAST(new.body AS BLOB)) WHERE id = 1;\n" \
  "END;\n"                                                                                          \
  "CREATE TRIGGER user_resource_usage_update AFTER UPDATE OF body ON user_resources BEGIN\n"        \
  "  UPDATE user_resource_usage\n"                                                                  \
  "    SET bytes = bytes - length(CAST(old.body AS BLOB)) + length(CAST(new.body AS BLOB))\n"       \
  "    WHERE id = 1;\n"                                                                             \
  "END;\n"                                                                                          \
  "CREATE TRIGGER user_resource_usage_delete AFTER DELETE ON user_resources BEGIN\n"                \
  "  UPDATE user_resource_usage SET bytes = bytes - length(CAST(old.body AS BLOB)) WHERE id = 1;\n" \
  "END;\n"

#define CORVANE_RESOURCE_CAPACITY_TRIGGERS                                                   \
  "CREATE TRIGGER user_resources_capacity BEFORE INSERT ON user_resources\n"                 \
  "  WHEN (SELECT count(*) FROM user_resources) >= 10000\n"                                  \
  "BEGIN\n"                                                                                  \
  "  SELECT RAISE(ABORT, 'resource capacity');\n"                                            \
  "END;\n"                                                                                   \
  "CREATE TRIGGER user_resource_receipts_capacity BEFORE INSERT ON user_resource_receipts\n" \
  "  WHEN (SELECT count(*) FROM user_resource_receipts) >= 100000\n"                         \
  "BEGIN\n"                                                                                  \
  "  SELECT RAISE(ABORT, 'resource receipt capacity');\n"                                    \
  "END;\n"

// The title index follows the resources' row ids; a title written again unchanged leaves it alone.
#define CORVANE_RESOURCE_TITLE_TRIGGERS                                                 \
  "CREATE TRIGGER resource_titles_fts_insert AFTER INSERT ON user_resources BEGIN\n"    \
  "  INSERT INTO resource_titles_fts(rowid, title) VALUES (new.rowid, new.title);\n"    \
  "END;\n"                                                                              \
  "CREATE TRIGGER resource_titles_fts_delete AFTER DELETE ON user_resources BEGIN\n"    \
  "  INSERT INTO resource_titles_fts(resource_titles_fts, rowid, title)\n"              \
  "    VALUES ('delete', old.rowid, old.title);\n"                                      \
  "END;\n"                                                                              \
  "CREATE TRIGGER resource_titles_fts_update AFTER UPDATE OF title ON user_resources\n" \
  "  WHEN old.title IS NOT new.title\n"                                                 \
  "BEGIN\n"                                                                             \
  "  INSERT INTO resource_titles_fts(resource_titles_fts, rowid, title)\n"              \
  "    VALUES ('delete', old.rowid, old.title);\n"                                      \
  "  INSERT INTO resource_titles_fts(rowid, title) VALUES (new.rowid, new.title);\n"    \
  "END;\n"

#define CORVANE_RESOURCE_LISTING_INDEX \
  "CREATE INDEX user_resources_listing ON user_resources(kind, trashed, pinned DESC, id DESC);\n"
#define CORVANE_RESOURCE_TASK_INDEXES                                                \
  "CREATE INDEX user_tasks_list ON user_resources(task_list, trashed, completed);\n" \
  "CREATE INDEX user_tasks_date ON user_resources(kind, trashed, completed, due_date);\n"
#define CORVANE_RESOURCE_DEADLINE_INDEX \
  "CREATE INDEX user_tasks_deadline ON user_resources(kind, trashed, completed, task_deadline);\n"

constexpr std::string_view kResourcesStep14 =
    "CREATE TABLE user_resources (\n"
    "  id TEXT PRIMARY KEY NOT NULL CHECK (length(id) = 26),\n"
    "  kind TEXT NOT NULL CHECK (kind IN ('note', 'task')),\n"
    "  revision INTEGER NOT NULL CHECK (revision > 0),\n"
    "  title TEXT NOT NULL,\n"
    "  completed INTEGER CHECK (completed IS NULL OR completed IN (0, 1)),\n"
    "  due_date TEXT,\n"
    "  pinned INTEGER NOT NULL CHECK (pinned IN (0, 1)),\n"
    "  trashed INTEGER NOT NULL CHECK (trashed IN (0, 1)),\n"
    "  created_at INTEGER NOT NULL,\n"
    "  updated_at INTEGER NOT NULL,\n"
    "  body TEXT NOT NULL CHECK (length(CAST(body AS BLOB)) <= 524288),\n"
    "  search_text TEXT NOT NULL\n"
    ") STRICT;\n"
    "CREATE TABLE user_resource_usage (\n"
    "  id INTEGER PRIMARY KEY CHECK (id = 1),\n"
    "  bytes INTEGER NOT NULL CHECK (bytes >= 0)\n"
    ") STRICT;\n"
    "INSERT INTO user_resource_usage(id, bytes) VALUES (1, 0);\n" CORVANE_RESOURCE_USAGE_TRIGGERS
        CORVANE_RESOURCE_LISTING_INDEX
    "CREATE TABLE user_resource_receipts (\n"
    "  request_id TEXT PRIMARY KEY NOT NULL,\n"
    "  digest BLOB NOT NULL CHECK (length(digest) = 32),\n"
    "  retained INTEGER NOT NULL CHECK (retained IN (0, 1)),\n"
    "  resource_id TEXT NOT NULL REFERENCES user_resources(id),\n"
    "  revision INTEGER NOT NULL CHECK (revision > 0)\n"
    ") STRICT;\n" CORVANE_RESOURCE_CAPACITY_TRIGGERS;

constexpr std::string_view kResourcesStep15 =
    "CREATE VIRTUAL TABLE resource_titles_fts USING fts5(\n"
    "  title, content='user_resources', content_rowid='rowid', prefix='2 3');\n"
    "INSERT INTO resource_titles_fts(resource_titles_fts) VALUES ('rebuild');\n"
    "INSERT INTO resource_titles_fts(resource_titles_fts, rank) VALUES ('secure-delete', "
    "1);\n" CORVANE_RESOURCE_TITLE_TRIGGERS
    "CREATE TABLE search_queries (\n"
    "  query_key TEXT PRIMARY KEY NOT NULL,\n"
    "  query TEXT NOT NULL CHECK (length(CAST(query AS BLOB)) <= 512),\n"
    "  url TEXT NOT NULL CHECK (length(CAST(url AS BLOB)) <= 8192),\n"
    "  last_used INTEGER NOT NULL,\n"
    "  use_count INTEGER NOT NULL CHECK (use_count > 0)\n"
    ") STRICT;\n";

// A task body that is not valid JSON keeps its text; the columns still carry the task's state.
constexpr std::string_view kResourcesStep16 = R"sql(
ALTER TABLE user_resources ADD COLUMN status TEXT;
ALTER TABLE user_resources ADD COLUMN assignee TEXT;
ALTER TABLE user_resources ADD COLUMN origin TEXT;
ALTER TABLE user_resources ADD COLUMN context_url TEXT;
ALTER TABLE user_resources ADD COLUMN context_title TEXT;
ALTER TABLE user_resources ADD COLUMN sort_key TEXT;
ALTER TABLE user_resources ADD COLUMN work TEXT;
UPDATE user_resources
  SET status = CASE WHEN completed = 1 THEN 'done' ELSE 'open' END,
      assignee = 'user',
      origin = 'user'
  WHERE kind = 'task';
UPDATE user_resources
  SET body = json_set(body, '$.content.status', status,
                            '$.content.assignee', assignee,
                            '$.content.origin', origin)
  WHERE kind = 'task' AND json_valid(body);
)sql";

constexpr std::string_view kResourcesStep17 = R"sql(
ALTER TABLE user_resources ADD COLUMN due_time TEXT;
)sql";

constexpr std::string_view kResourcesStep18 =
    "CREATE TABLE task_lists (\n"
    "  id TEXT PRIMARY KEY NOT NULL CHECK (length(id) = 26),\n"
    "  title TEXT NOT NULL,\n"
    "  revision INTEGER NOT NULL CHECK (revision > 0),\n"
    "  deleted INTEGER NOT NULL DEFAULT 0 CHECK (deleted IN (0, 1))\n"
    ") STRICT;\n"
    "CREATE TABLE task_list_receipts (\n"
    "  request_id TEXT PRIMARY KEY NOT NULL,\n"
    "  digest BLOB NOT NULL CHECK (length(digest) = 32),\n"
    "  list_id TEXT NOT NULL REFERENCES task_lists(id),\n"
    "  retained INTEGER NOT NULL CHECK (retained IN (0, 1))\n"
    ") STRICT;\n"
    "ALTER TABLE user_resources ADD COLUMN task_list TEXT;\n"
    "ALTER TABLE user_resources ADD COLUMN task_inbox INTEGER NOT NULL DEFAULT 0\n"
    "  CHECK (task_inbox IN (0, 1));\n"
    "ALTER TABLE user_resources ADD COLUMN task_priority TEXT NOT NULL DEFAULT 'none';\n"
    "ALTER TABLE user_resources ADD COLUMN task_steps INTEGER NOT NULL DEFAULT 0;\n"
    "ALTER TABLE user_resources ADD COLUMN task_steps_done INTEGER NOT NULL DEFAULT 0;\n"
    "ALTER TABLE user_resources ADD COLUMN task_completed_at TEXT;\n" CORVANE_RESOURCE_TASK_INDEXES;

constexpr std::string_view kResourcesStep19 =
    "ALTER TABLE user_resources ADD COLUMN task_deadline TEXT;\n"
    "ALTER TABLE user_resources ADD COLUMN task_duration INTEGER;\n" CORVANE_RESOURCE_DEADLINE_INDEX;

// Writing a download again under its id (an upsert) is not a new entry, so only a new id meets the limit.
constexpr std::string_view kResourcesStep20 = R"sql(
CREATE TABLE downloads (
  id TEXT PRIMARY KEY NOT NULL CHECK (length(id) = 26),
  session TEXT NOT NULL CHECK (length(session) = 26),
  revision INTEGER NOT NULL CHECK (revision > 0),
  terminal INTEGER NOT NULL CHECK (terminal IN (0, 1)),
  payload TEXT NOT NULL CHECK (length(CAST(payload AS BLOB)) <= 24576 AND json_valid(payload))
) STRICT;
CREATE TABLE download_preferences (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  payload TEXT NOT NULL CHECK (length(CAST(payload AS BLOB)) <= 8192 AND json_valid(payload))
) STRICT;
CREATE TRIGGER downloads_capacity BEFORE INSERT ON downloads
  WHEN NOT EXISTS (SELECT 1 FROM downloads WHERE id = new.id)
   AND (SELECT count(*) FROM downloads) >= 10000
BEGIN
  SELECT RAISE(ABORT, 'download history capacity');
END;
)sql";

constexpr std::string_view kResourcesStep21 = R"sql(
CREATE TABLE download_cleanup (
  id TEXT PRIMARY KEY NOT NULL CHECK (length(id) = 26),
  session TEXT NOT NULL CHECK (length(session) = 26),
  terminal INTEGER NOT NULL CHECK (terminal IN (0, 1)),
  payload TEXT NOT NULL CHECK (length(CAST(payload AS BLOB)) <= 24576 AND json_valid(payload))
) STRICT;
INSERT INTO download_cleanup(id, session, terminal, payload)
  SELECT id, session, terminal, payload FROM downloads
  WHERE json_type(payload, '$.staging') = 'text'
    AND json_type(payload, '$.staging_identity') = 'object';
CREATE TRIGGER download_cleanup_capacity BEFORE INSERT ON download_cleanup
  WHEN NOT EXISTS (SELECT 1 FROM download_cleanup WHERE id = new.id)
   AND (SELECT count(*) FROM download_cleanup) >= 10000
BEGIN
  SELECT RAISE(ABORT, 'download cleanup capacity');
END;
)sql";

// A table that others reference cannot be altered in place, so both are built anew under a temporary name
// and renamed; SQLite rewrites the receipts' reference to the final name. The row ids are copied so that
// the external-content title index keeps pointing at the same rows.
constexpr std::string_view kResourcesStep31 =
    "DROP TRIGGER user_resource_usage_insert;\n"
    "DROP TRIGGER user_resource_usage_update;\n"
    "DROP TRIGGER user_resource_usage_delete;\n"
    "DROP TRIGGER user_resources_capacity;\n"
    "DROP TRIGGER user_resource_receipts_capacity;\n"
    "DROP TRIGGER resource_titles_fts_insert;\n"
    "DROP TRIGGER resource_titles_fts_delete;\n"
    "DROP TRIGGER resource_titles_fts_update;\n"
    "DROP INDEX user_resources_listing;\n"
    "DROP INDEX user_tasks_list;\n"
    "DROP INDEX user_tasks_date;\n"
    "DROP INDEX user_tasks_deadline;\n"
    "CREATE TABLE user_resources_v28 (\n"
    "  id TEXT PRIMARY KEY NOT NULL CHECK (length(id) = 26),\n"
    "  kind TEXT NOT NULL CHECK (kind IN ('note', 'task', 'object', 'media')),\n"
    "  revision INTEGER NOT NULL CHECK (revision > 0),\n"
    "  title TEXT NOT NULL,\n"
    "  completed INTEGER CHECK (completed IS NULL OR completed IN (0, 1)),\n"
    "  due_date TEXT,\n"
    "  pinned INTEGER NOT NULL CHECK (pinned IN (0, 1)),\n"
    "  trashed INTEGER NOT NULL CHECK (trashed IN (0, 1)),\n"
    "  created_at INTEGER NOT NULL,\n"
    "  updated_at INTEGER NOT NULL,\n"
    "  body TEXT NOT NULL CHECK (length(CAST(body AS BLOB)) <= 524288),\n"
    "  search_text TEXT NOT NULL,\n"
    "  status TEXT,\n"
    "  assignee TEXT,\n"
    "  origin TEXT,\n"
    "  context_url TEXT,\n"
    "  context_title TEXT,\n"
    "  sort_key TEXT,\n"
    "  work TEXT,\n"
    "  due_time TEXT,\n"
    "  task_list TEXT,\n"
    "  task_inbox INTEGER NOT NULL DEFAULT 0 CHECK (task_inbox IN (0, 1)),\n"
    "  task_priority TEXT NOT NULL DEFAULT 'none',\n"
    "  task_steps INTEGER NOT NULL DEFAULT 0,\n"
    "  task_steps_done INTEGER NOT NULL DEFAULT 0,\n"
    "  task_completed_at TEXT,\n"
    "  task_deadline TEXT,\n"
    "  task_duration INTEGER\n"
    ") STRICT;\n"
    "INSERT INTO user_resources_v28(\n"
    "    rowid, id, kind, revision, title, completed, due_date, pinned, trashed, created_at, updated_at,\n"
    "    body, search_text, status, assignee, origin, context_url, context_title, sort_key, work,\n"
    "    due_time, task_list, task_inbox, task_priority, task_steps, task_steps_done,\n"
    "    task_completed_at, task_deadline, task_duration)\n"
    "  SELECT rowid, id, kind, revision, title, completed, due_date, pinned, trashed, created_at,\n"
    "    updated_at, body, search_text, status, assignee, origin, context_url, context_title, sort_key,\n"
    "    work, due_time, task_list, task_inbox, task_priority, task_steps, task_steps_done,\n"
    "    task_completed_at, task_deadline, task_duration\n"
    "  FROM user_resources;\n"
    "CREATE TABLE user_resource_receipts_v28 (\n"
    "  request_id TEXT PRIMARY KEY NOT NULL,\n"
    "  digest BLOB NOT NULL CHECK (length(digest) = 32),\n"
    "  retained INTEGER NOT NULL CHECK (retained IN (0, 1)),\n"
    "  resource_id TEXT NOT NULL REFERENCES user_resources_v28(id),\n"
    "  revision INTEGER NOT NULL CHECK (revision > 0)\n"
    ") STRICT;\n"
    "INSERT INTO user_resource_receipts_v28(request_id, digest, retained, resource_id, revision)\n"
    "  SELECT request_id, digest, retained, resource_id, revision FROM user_resource_receipts;\n"
    "DROP TABLE user_resource_receipts;\n"
    "DROP TABLE user_resources;\n"
    "ALTER TABLE user_resources_v28 RENAME TO user_resources;\n"
    "ALTER TABLE user_resource_receipts_v28 RENAME TO "
    "user_resource_receipts;\n" CORVANE_RESOURCE_USAGE_TRIGGERS CORVANE_RESOURCE_LISTING_INDEX
        CORVANE_RESOURCE_TASK_INDEXES CORVANE_RESOURCE_DEADLINE_INDEX CORVANE_RESOURCE_CAPACITY_TRIGGERS
            CORVANE_RESOURCE_TITLE_TRIGGERS;

#undef CORVANE_RESOURCE_USAGE_TRIGGERS
#undef CORVANE_RESOURCE_CAPACITY_TRIGGERS
#undef CORVANE_RESOURCE_TITLE_TRIGGERS
#undef CORVANE_RESOURCE_LISTING_INDEX
#undef CORVANE_RESOURCE_TASK_INDEXES
#undef CORVANE_RESOURCE_DEADLINE_INDEX

constexpr std::string_view kResourcesStep42 = R"sql(
CREATE TABLE tiro_home_v1 (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  state TEXT NOT NULL CHECK (length(CAST(state AS BLOB)) <= 4096)
) STRICT;
CREATE TABLE tiro_home_receipts (
  id TEXT PRIMARY KEY NOT NULL CHECK (length(id) = 36),
  digest BLOB NOT NULL CHECK (length(digest) = 32),
  revision INTEGER NOT NULL UNIQUE CHECK (revision > 0)
) STRICT;
CREATE TRIGGER tiro_home_receipt_retention AFTER INSERT ON tiro_home_receipts BEGIN
  DELETE FROM tiro_home_receipts WHERE revision NOT IN (
    SELECT revision FROM tiro_home_receipts ORDER BY revision DESC LIMIT 128);
END;
)sql";

constexpr std::string_view kResourcesStep43 = R"sql(
CREATE TABLE tiro_library_v1 (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  state TEXT NOT NULL CHECK (length(CAST(state AS BLOB)) <= 65536)
) STRICT;
CREATE TABLE tiro_library_receipts (
  id TEXT PRIMARY KEY NOT NULL CHECK (length(id) = 36),
  digest BLOB NOT NULL CHECK (length(digest) = 32),
  revision INTEGER NOT NULL UNIQUE CHECK (revision > 0)
) STRICT;
CREATE TRIGGER tiro_library_receipt_retention AFTER INSERT ON tiro_library_receipts BEGIN
  DELETE FROM tiro_library_receipts WHERE revision NOT IN (
    SELECT revision FROM tiro_library_receipts ORDER BY revision DESC LIMIT 128);
END;
)sql";

// A state at another version, or one that is not JSON, is left as it is: the reader can still recover it,
// which a replacement by defaults would prevent.
constexpr std::string_view kResourcesStep44 = R"sql(
UPDATE tiro_home_v1
  SET state = json_set(state,
                       '$.version', 2,
                       '$.auto_location', json('false'),
                       '$.located_at', NULL,
                       '$.reminders', json_object('prayer', json('false'),
                                                  'reading_minute', NULL,
                                                  'sound', json('false')))
  WHERE json_valid(state)
    AND json_type(state, '$.version') = 'integer'
    AND json_extract(state, '$.version') = 1;
)sql";

constexpr std::string_view kResourcesStep46 = R"sql(
UPDATE tiro_home_v1
  SET state = json_set(state, '$.version', 3, '$.reminders.name_minute', NULL)
  WHERE json_valid(state)
    AND json_type(state, '$.version') = 'integer'
    AND json_extract(state, '$.version') = 2;
UPDATE tiro_library_v1
  SET state = json_set(state,
                       '$.version', 2,
                       '$.learning_points', json('false'),
                       '$.earned', state -> '$.completed',
                       '$.practice_day', '',
                       '$.prayers', json('[]'))
  WHERE json_valid(state)
    AND json_type(state, '$.version') = 'integer'
    AND json_extract(state, '$.version') = 1;
)sql";

corvane_base::Result<void, StoreError> resources_run(corvane_sqlite::Database& database,
                                                     std::string_view batch) {
  TRY(database.exec(batch));
  return {};
}

}  // namespace

corvane_base::Result<void, StoreError> profile_step_14(corvane_sqlite::Database& database) {
  return resources_run(database, kResourcesStep14);
}
corvane_base::Result<void, StoreError> profile_step_15(corvane_sqlite::Database& database) {
  return resources_run(database, kResourcesStep15);
}
corvane_base::Result<void, StoreError> profile_step_16(corvane_sqlite::Database& database) {
  return resources_run(database, kResourcesStep16);
}
corvane_base::Result<void, StoreError> profile_step_17(corvane_sqlite::Database& database) {
  return resources_run(database, kResourcesStep17);
}
corvane_base::Result<void, StoreError> profile_step_18(corvane_sqlite::Database& database) {
  return resources_run(database, kResourcesStep18);
}
corvane_base::Result<void, StoreError> profile_step_19(corvane_sqlite::Database& database) {
  return resources_run(database, kResourcesStep19);
}
corvane_base::Result<void, StoreError> profile_step_20(corvane_sqlite::Database& database) {
  return resources_run(database, kResourcesStep20);
}
corvane_base::Result<void, StoreError> profile_step_21(corvane_sqlite::Database& database) {
  return resources_run(database, kResourcesStep21);
}
corvane_base::Result<void, StoreError> profile_step_31(corvane_sqlite::Database& database) {
  return resources_run(database, kResourcesStep31);
}
corvane_base::Result<void, StoreError> profile_step_42(corvane_sqlite::Database& database) {
  return resources_run(database, kResourcesStep42);
}
corvane_base::Result<void, StoreError> profile_step_43(corvane_sqlite::Database& database) {
  return resources_run(database, kResourcesStep43);
}
corvane_base::Result<void, StoreError> profile_step_44(corvane_sqlite::Database& database) {
  return resources_run(database, kResourcesStep44);
}
corvane_base::Result<void, StoreError> profile_step_46(corvane_sqlite::Database& database) {
  return resources_run(database, kResourcesStep46);
}

}  // namespace corvane_store::migrations
