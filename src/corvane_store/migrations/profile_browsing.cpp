#include "corvane_store/migrations/profile_browsing.hpp"

#include <string_view>

namespace corvane_store::migrations {
namespace {

// Byte lengths are taken of the text cast to a blob: length() of a text counts characters and stops at a
// zero byte, and the limits count UTF-8 bytes.

constexpr std::string_view kBrowsingStep1 = R"sql(
CREATE TABLE spaces (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  position INTEGER NOT NULL
) STRICT;
CREATE TABLE items (
  id TEXT PRIMARY KEY,
  parent_id TEXT REFERENCES items(id) ON DELETE CASCADE,
  space_id TEXT REFERENCES spaces(id) ON DELETE CASCADE,
  section TEXT NOT NULL CHECK (section IN ('favorites', 'pinned', 'today')),
  position INTEGER NOT NULL,
  kind TEXT NOT NULL CHECK (kind IN ('folder', 'tab')),
  name TEXT,
  url TEXT,
  title TEXT,
  CHECK ((space_id IS NULL) = (section = 'favorites'))
) STRICT;
CREATE INDEX idx_items_container ON items(space_id, section, position);
CREATE TABLE focus (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  active_space TEXT,
  active_item TEXT,
  splits TEXT
) STRICT;
CREATE TABLE history (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  url TEXT NOT NULL,
  title TEXT NOT NULL,
  visited_at INTEGER NOT NULL
) STRICT;
CREATE INDEX idx_history_visited_at ON history(visited_at);
CREATE TABLE settings (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
) STRICT;
CREATE VIRTUAL TABLE history_fts USING fts5(url, title, content='history', content_rowid='id');
CREATE TRIGGER history_fts_insert AFTER INSERT ON history BEGIN
  INSERT INTO history_fts(rowid, url, title) VALUES (new.id, new.url, new.title);
END;
CREATE TRIGGER history_fts_delete AFTER DELETE ON history BEGIN
  INSERT INTO history_fts(history_fts, rowid, url, title) VALUES ('delete', old.id, old.url, old.title);
END;
CREATE TRIGGER history_fts_update AFTER UPDATE ON history BEGIN
  INSERT INTO history_fts(history_fts, rowid, url, title) VALUES ('delete', old.id, old.url, old.title);
  INSERT INTO history_fts(rowid, url, title) VALUES (new.id, new.url, new.title);
END;
)sql";

constexpr std::string_view kBrowsingStep2 = R"sql(
CREATE TABLE favicons (
  origin TEXT PRIMARY KEY,
  content_type TEXT,
  icon BLOB NOT NULL,
  fetched_at INTEGER NOT NULL
) STRICT;
)sql";

constexpr std::string_view kBrowsingStep3 = R"sql(
ALTER TABLE items ADD COLUMN zoom REAL NOT NULL DEFAULT 1;
)sql";

constexpr std::string_view kBrowsingStep4 = R"sql(
DELETE FROM history WHERE id NOT IN (
  SELECT id FROM history ORDER BY visited_at DESC, id DESC LIMIT 50000);
DELETE FROM favicons WHERE origin NOT IN (
  SELECT origin FROM favicons ORDER BY fetched_at DESC, origin ASC LIMIT 512);
)sql";

constexpr std::string_view kBrowsingStep5 = R"sql(
DELETE FROM history
  WHERE length(CAST(url AS BLOB)) > 8192 OR length(CAST(title AS BLOB)) > 2048;
DELETE FROM favicons
  WHERE length(CAST(origin AS BLOB)) > 8192
     OR length(CAST(content_type AS BLOB)) > 128
     OR length(icon) = 0
     OR length(icon) > 262144;
DELETE FROM settings
  WHERE length(CAST(key AS BLOB)) = 0
     OR length(CAST(key AS BLOB)) > 256
     OR length(CAST(value AS BLOB)) > 65536;
)sql";

// The counter never goes below 0, so a counter that drifted low (rows written before it existed) cannot
// make a later delete fail.
constexpr std::string_view kBrowsingStep6 = R"sql(
CREATE TABLE history_usage (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  bytes INTEGER NOT NULL CHECK (bytes >= 0)
) STRICT;
INSERT INTO history_usage(id, bytes)
  SELECT 1, coalesce(sum(length(CAST(url AS BLOB)) + length(CAST(title AS BLOB))), 0) FROM history;
CREATE TRIGGER history_usage_insert AFTER INSERT ON history BEGIN
  UPDATE history_usage
    SET bytes = bytes + length(CAST(new.url AS BLOB)) + length(CAST(new.title AS BLOB))
    WHERE id = 1;
END;
CREATE TRIGGER history_usage_delete AFTER DELETE ON history BEGIN
  UPDATE history_usage
    SET bytes = max(0, bytes - length(CAST(old.url AS BLOB)) - length(CAST(old.title AS BLOB)))
    WHERE id = 1;
END;
CREATE TRIGGER history_usage_update AFTER UPDATE OF url, title ON history BEGIN
  UPDATE history_usage
    SET bytes = max(0, bytes - length(CAST(old.url AS BLOB)) - length(CAST(old.title AS BLOB)))
              + length(CAST(new.url AS BLOB)) + length(CAST(new.title AS BLOB))
    WHERE id = 1;
END;
)sql";

constexpr std::string_view kBrowsingStep7 = R"sql(
CREATE TABLE userscript_catalog (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  revision INTEGER NOT NULL CHECK (revision BETWEEN 1 AND 9223372036854775807)
) STRICT;
INSERT INTO userscript_catalog(id, revision) VALUES (1, 1);
CREATE TABLE userscripts (
  id TEXT PRIMARY KEY NOT NULL CHECK (length(CAST(id AS BLOB)) = 26),
  revision INTEGER NOT NULL CHECK (revision BETWEEN 1 AND 9223372036854775807),
  enabled INTEGER NOT NULL CHECK (enabled IN (0, 1)),
  metadata_format INTEGER NOT NULL CHECK (metadata_format BETWEEN 1 AND 2147483647),
  source TEXT NOT NULL CHECK (length(CAST(source AS BLOB)) BETWEEN 1 AND 2097152
                              AND instr(CAST(source AS BLOB), X'00') = 0),
  source_sha256_v1 BLOB NOT NULL CHECK (length(source_sha256_v1) = 32)
) STRICT;
)sql";

constexpr std::string_view kBrowsingStep8 = R"sql(
CREATE TABLE page_permission_catalog (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  revision INTEGER NOT NULL CHECK (revision BETWEEN 1 AND 9223372036854775807)
) STRICT;
INSERT INTO page_permission_catalog(id, revision) VALUES (1, 1);
CREATE TABLE page_permission_grants (
  id TEXT PRIMARY KEY NOT NULL CHECK (length(CAST(id AS BLOB)) = 26),
  revision INTEGER NOT NULL CHECK (revision BETWEEN 1 AND 9223372036854775807),
  origin TEXT NOT NULL CHECK (length(CAST(origin AS BLOB)) BETWEEN 1 AND 512
                              AND instr(CAST(origin AS BLOB), X'00') = 0),
  kind TEXT NOT NULL CHECK (kind IN ('geolocation', 'camera', 'microphone', 'notifications',
                                     'clipboard_read')),
  decision TEXT NOT NULL CHECK (decision IN ('allow', 'deny')),
  UNIQUE (origin, kind)
) STRICT;
)sql";

constexpr std::string_view kBrowsingStep24 = R"sql(
CREATE TABLE blocker_statistics (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  payload TEXT NOT NULL CHECK (length(CAST(payload AS BLOB)) BETWEEN 1 AND 512)
) STRICT;
)sql";

constexpr std::string_view kBrowsingStep33 = R"sql(
CREATE TABLE bookmarks (
  id INTEGER PRIMARY KEY,
  parent_id INTEGER REFERENCES bookmarks(id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  title TEXT NOT NULL CHECK (length(CAST(title AS BLOB)) <= 512),
  url TEXT CHECK (url IS NULL OR length(CAST(url AS BLOB)) <= 8192),
  added_at INTEGER NOT NULL
) STRICT;
CREATE INDEX idx_bookmarks_parent ON bookmarks(parent_id, position);
CREATE INDEX idx_bookmarks_url ON bookmarks(url) WHERE url IS NOT NULL;
)sql";

constexpr std::string_view kBrowsingStep34 = R"sql(
CREATE TABLE time_spent (
  hour INTEGER NOT NULL,
  place TEXT NOT NULL CHECK (length(CAST(place AS BLOB)) <= 253),
  spent_ms INTEGER NOT NULL CHECK (spent_ms >= 0),
  opens INTEGER NOT NULL CHECK (opens >= 0),
  PRIMARY KEY (hour, place)
) WITHOUT ROWID, STRICT;
)sql";

constexpr std::string_view kBrowsingStep35 = R"sql(
CREATE TABLE time_batch_receipts (
  sequence INTEGER PRIMARY KEY AUTOINCREMENT,
  batch_id BLOB NOT NULL UNIQUE CHECK (length(batch_id) = 16),
  digest BLOB NOT NULL CHECK (length(digest) = 32)
) STRICT;
CREATE TRIGGER time_batch_receipt_retention AFTER INSERT ON time_batch_receipts BEGIN
  DELETE FROM time_batch_receipts WHERE sequence NOT IN (
    SELECT sequence FROM time_batch_receipts ORDER BY sequence DESC LIMIT 128);
END;
)sql";

constexpr std::string_view kBrowsingStep36 = R"sql(
CREATE TABLE chats (
  id TEXT PRIMARY KEY NOT NULL CHECK (length(CAST(id AS BLOB)) BETWEEN 1 AND 40
                                      AND id NOT GLOB '*[^A-Za-z0-9-]*'),
  space TEXT NOT NULL CHECK (length(CAST(space AS BLOB)) <= 128),
  title TEXT NOT NULL CHECK (length(CAST(title AS BLOB)) <= 200),
  updated_ms INTEGER NOT NULL,
  body TEXT NOT NULL CHECK (length(CAST(body AS BLOB)) <= 524288)
) STRICT;
CREATE INDEX idx_chats_updated ON chats(updated_ms DESC, id DESC);
)sql";

constexpr std::string_view kBrowsingStep37 = R"sql(
CREATE TABLE page_favicons (
  page TEXT PRIMARY KEY NOT NULL CHECK (length(CAST(page AS BLOB)) <= 1024),
  icon BLOB NOT NULL CHECK (length(icon) = 4096),
  fetched_at INTEGER NOT NULL
) STRICT;
)sql";

constexpr std::string_view kBrowsingStep38 = R"sql(
CREATE TABLE site_zoom (
  site TEXT PRIMARY KEY NOT NULL CHECK (length(CAST(site AS BLOB)) BETWEEN 1 AND 253),
  percent INTEGER NOT NULL CHECK (percent BETWEEN 30 AND 300),
  set_at INTEGER NOT NULL
) STRICT;
)sql";

constexpr std::string_view kBrowsingStep39 = R"sql(
CREATE TABLE popup_sites (
  origin TEXT PRIMARY KEY NOT NULL CHECK (length(CAST(origin AS BLOB)) BETWEEN 1 AND 512
                                          AND instr(CAST(origin AS BLOB), X'00') = 0)
) WITHOUT ROWID, STRICT;
)sql";

constexpr std::string_view kBrowsingStep40 = R"sql(
CREATE TABLE download_sites (
  origin TEXT PRIMARY KEY NOT NULL CHECK (length(CAST(origin AS BLOB)) BETWEEN 1 AND 512
                                          AND instr(CAST(origin AS BLOB), X'00') = 0),
  allowed INTEGER NOT NULL CHECK (allowed IN (0, 1))
) WITHOUT ROWID, STRICT;
)sql";

constexpr std::string_view kBrowsingStep41 = R"sql(
CREATE TABLE app_link_sites (
  origin TEXT NOT NULL CHECK (length(CAST(origin AS BLOB)) BETWEEN 1 AND 512
                              AND instr(CAST(origin AS BLOB), X'00') = 0),
  scheme TEXT NOT NULL CHECK (length(CAST(scheme AS BLOB)) BETWEEN 1 AND 64
                              AND instr(CAST(scheme AS BLOB), X'00') = 0),
  PRIMARY KEY (origin, scheme)
) WITHOUT ROWID, STRICT;
)sql";

constexpr std::string_view kBrowsingStep45 = R"sql(
CREATE TABLE image_visibility_v1 (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  state TEXT NOT NULL CHECK (length(CAST(state AS BLOB)) <= 65536)
) STRICT;
CREATE TABLE image_visibility_receipts (
  id TEXT PRIMARY KEY NOT NULL CHECK (length(id) = 36),
  digest BLOB NOT NULL CHECK (length(digest) = 32),
  revision INTEGER NOT NULL UNIQUE CHECK (revision > 0)
) STRICT;
CREATE TRIGGER image_visibility_receipt_retention AFTER INSERT ON image_visibility_receipts BEGIN
  DELETE FROM image_visibility_receipts WHERE revision NOT IN (
    SELECT revision FROM image_visibility_receipts ORDER BY revision DESC LIMIT 128);
END;
)sql";

corvane_base::Result<void, StoreError> browsing_run(corvane_sqlite::Database& database,
                                                    std::string_view batch) {
  TRY(database.exec(batch));
  return {};
}

}  // namespace

corvane_base::Result<void, StoreError> profile_step_1(corvane_sqlite::Database& database) {
  return browsing_run(database, kBrowsingStep1);
}
corvane_base::Result<void, StoreError> profile_step_2(corvane_sqlite::Database& database) {
  return browsing_run(database, kBrowsingStep2);
}
corvane_base::Result<void, StoreError> profile_step_3(corvane_sqlite::Database& database) {
  return browsing_run(database, kBrowsingStep3);
}
corvane_base::Result<void, StoreError> profile_step_4(corvane_sqlite::Database& database) {
  return browsing_run(database, kBrowsingStep4);
}
corvane_base::Result<void, StoreError> profile_step_5(corvane_sqlite::Database& database) {
  return browsing_run(database, kBrowsingStep5);
}
corvane_base::Result<void, StoreError> profile_step_6(corvane_sqlite::Database& database) {
  return browsing_run(database, kBrowsingStep6);
}
corvane_base::Result<void, StoreError> profile_step_7(corvane_sqlite::Database& database) {
  return browsing_run(database, kBrowsingStep7);
}
corvane_base::Result<void, StoreError> profile_step_8(corvane_sqlite::Database& database) {
  return browsing_run(database, kBrowsingStep8);
}
corvane_base::Result<void, StoreError> profile_step_24(corvane_sqlite::Database& database) {
  return browsing_run(database, kBrowsingStep24);
}
corvane_base::Result<void, StoreError> profile_step_33(corvane_sqlite::Database& database) {
  return browsing_run(database, kBrowsingStep33);
}
corvane_base::Result<void, StoreError> profile_step_34(corvane_sqlite::Database& database) {
  return browsing_run(database, kBrowsingStep34);
}
corvane_base::Result<void, StoreError> profile_step_35(corvane_sqlite::Database& database) {
  return browsing_run(database, kBrowsingStep35);
}
corvane_base::Result<void, StoreError> profile_step_36(corvane_sqlite::Database& database) {
  return browsing_run(database, kBrowsingStep36);
}
corvane_base::Result<void, StoreError> profile_step_37(corvane_sqlite::Database& database) {
  return browsing_run(database, kBrowsingStep37);
}
corvane_base::Result<void, StoreError> profile_step_38(corvane_sqlite::Database& database) {
  return browsing_run(database, kBrowsingStep38);
}
corvane_base::Result<void, StoreError> profile_step_39(corvane_sqlite::Database& database) {
  return browsing_run(database, kBrowsingStep39);
}
corvane_base::Result<void, StoreError> profile_step_40(corvane_sqlite::Database& database) {
  return browsing_run(database, kBrowsingStep40);
}
corvane_base::Result<void, StoreError> profile_step_41(corvane_sqlite::Database& database) {
  return browsing_run(database, kBrowsingStep41);
}
corvane_base::Result<void, StoreError> profile_step_45(corvane_sqlite::Database& database) {
  return browsing_run(database, kBrowsingStep45);
}

}  // namespace corvane_store::migrations
