#include "corvane_store/migrations/profile_extensions.hpp"

#include <cstdint>
#include <string_view>

#include "corvane_sqlite/statement.hpp"

namespace corvane_store::migrations {
namespace {

// A blob of n bytes is checked for its storage type as well as its length, so that a nullable column
// (the archive columns, the high-water mark) cannot pass with a value of another type. Byte lengths of
// text are taken of the text cast to a blob.

constexpr std::string_view kExtensionStep9 = R"sql(
CREATE TABLE extension_install_catalog (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  revision INTEGER NOT NULL CHECK (revision BETWEEN 1 AND 9223372036854775807)
) STRICT;
INSERT INTO extension_install_catalog(id, revision) VALUES (1, 1);
CREATE TABLE extension_installs (
  id BLOB PRIMARY KEY NOT NULL CHECK (typeof(id) = 'blob' AND length(id) = 16),
  revision INTEGER NOT NULL CHECK (revision BETWEEN 1 AND 9223372036854775807),
  authority BLOB NOT NULL CHECK (typeof(authority) = 'blob' AND length(authority) = 32),
  package_key BLOB NOT NULL CHECK (typeof(package_key) = 'blob' AND length(package_key) = 32),
  package_revision INTEGER NOT NULL CHECK (package_revision BETWEEN 1 AND 9223372036854775807),
  archive_sha256 BLOB NOT NULL CHECK (typeof(archive_sha256) = 'blob' AND length(archive_sha256) = 32),
  manifest_sha256 BLOB NOT NULL CHECK (typeof(manifest_sha256) = 'blob' AND length(manifest_sha256) = 32),
  tree_sha256 BLOB NOT NULL CHECK (typeof(tree_sha256) = 'blob' AND length(tree_sha256) = 32),
  desired_enabled INTEGER NOT NULL CHECK (desired_enabled IN (0, 1)),
  UNIQUE (authority, package_key)
) STRICT;
)sql";

constexpr std::string_view kExtensionStep10 = R"sql(
CREATE TABLE extension_grants (
  install_id BLOB PRIMARY KEY NOT NULL CHECK (typeof(install_id) = 'blob' AND length(install_id) = 16)
    REFERENCES extension_installs(id) ON DELETE CASCADE,
  revision INTEGER NOT NULL CHECK (revision BETWEEN 1 AND 9223372036854775807),
  authority BLOB NOT NULL CHECK (typeof(authority) = 'blob' AND length(authority) = 32),
  package_key BLOB NOT NULL CHECK (typeof(package_key) = 'blob' AND length(package_key) = 32),
  package_revision INTEGER NOT NULL CHECK (package_revision BETWEEN 1 AND 9223372036854775807),
  archive_sha256 BLOB NOT NULL CHECK (typeof(archive_sha256) = 'blob' AND length(archive_sha256) = 32),
  manifest_sha256 BLOB NOT NULL CHECK (typeof(manifest_sha256) = 'blob' AND length(manifest_sha256) = 32),
  tree_sha256 BLOB NOT NULL CHECK (typeof(tree_sha256) = 'blob' AND length(tree_sha256) = 32),
  grant_sha256 BLOB NOT NULL CHECK (typeof(grant_sha256) = 'blob' AND length(grant_sha256) = 32),
  file_access INTEGER NOT NULL CHECK (file_access IN (0, 1)),
  private_access INTEGER NOT NULL CHECK (private_access IN (0, 1))
) STRICT;
CREATE TABLE extension_grant_api_permissions (
  install_id BLOB NOT NULL CHECK (typeof(install_id) = 'blob' AND length(install_id) = 16)
    REFERENCES extension_grants(install_id) ON DELETE CASCADE,
  name TEXT NOT NULL CHECK (length(CAST(name AS BLOB)) BETWEEN 1 AND 96
                            AND instr(CAST(name AS BLOB), X'00') = 0),
  PRIMARY KEY (install_id, name)
) WITHOUT ROWID, STRICT;
CREATE TABLE extension_grant_host_permissions (
  install_id BLOB NOT NULL CHECK (typeof(install_id) = 'blob' AND length(install_id) = 16)
    REFERENCES extension_grants(install_id) ON DELETE CASCADE,
  pattern TEXT NOT NULL CHECK (length(CAST(pattern AS BLOB)) BETWEEN 1 AND 2048
                               AND instr(CAST(pattern AS BLOB), X'00') = 0),
  PRIMARY KEY (install_id, pattern)
) WITHOUT ROWID, STRICT;
)sql";

// max() over blobs of one length orders them byte by byte.
constexpr std::string_view kExtensionStep11 = R"sql(
ALTER TABLE extension_install_catalog ADD COLUMN install_id_high_water BLOB
  CHECK (install_id_high_water IS NULL
         OR (typeof(install_id_high_water) = 'blob' AND length(install_id_high_water) = 16));
UPDATE extension_install_catalog SET install_id_high_water = (SELECT max(id) FROM extension_installs);
)sql";

// The mark only rises, so an id once handed out is never handed out again after the installs go.
constexpr std::string_view kExtensionStep12 = R"sql(
UPDATE extension_install_catalog
  SET install_id_high_water = (SELECT max(id) FROM extension_installs)
  WHERE EXISTS (SELECT 1 FROM extension_installs)
    AND (install_id_high_water IS NULL
         OR install_id_high_water < (SELECT max(id) FROM extension_installs));
DELETE FROM extension_grant_api_permissions;
DELETE FROM extension_grant_host_permissions;
DELETE FROM extension_grants;
DELETE FROM extension_installs;
DROP TABLE extension_grant_api_permissions;
DROP TABLE extension_grant_host_permissions;
DROP TABLE extension_grants;
DROP TABLE extension_installs;
CREATE TABLE extension_installs (
  id BLOB PRIMARY KEY NOT NULL CHECK (typeof(id) = 'blob' AND length(id) = 16),
  revision INTEGER NOT NULL CHECK (revision BETWEEN 1 AND 9223372036854775807),
  authority BLOB NOT NULL CHECK (typeof(authority) = 'blob' AND length(authority) = 32),
  package_key BLOB NOT NULL CHECK (typeof(package_key) = 'blob' AND length(package_key) = 32),
  package_revision INTEGER NOT NULL CHECK (package_revision BETWEEN 1 AND 9223372036854775807),
  payload_kind INTEGER NOT NULL CHECK (payload_kind IN (1, 2)),
  archive_length INTEGER,
  archive_sha256 BLOB,
  manifest_sha256 BLOB NOT NULL CHECK (typeof(manifest_sha256) = 'blob' AND length(manifest_sha256) = 32),
  tree_sha256 BLOB NOT NULL CHECK (typeof(tree_sha256) = 'blob' AND length(tree_sha256) = 32),
  desired_enabled INTEGER NOT NULL CHECK (desired_enabled IN (0, 1)),
  CHECK ((payload_kind = 1 AND archive_length IS NULL AND archive_sha256 IS NULL)
         OR (payload_kind = 2
             AND typeof(archive_length) = 'integer' AND archive_length BETWEEN 1 AND 67108864
             AND typeof(archive_sha256) = 'blob' AND length(archive_sha256) = 32)),
  UNIQUE (authority, package_key)
) STRICT;
CREATE TABLE extension_grants (
  install_id BLOB PRIMARY KEY NOT NULL CHECK (typeof(install_id) = 'blob' AND length(install_id) = 16)
    REFERENCES extension_installs(id) ON DELETE CASCADE,
  revision INTEGER NOT NULL CHECK (revision BETWEEN 1 AND 9223372036854775807),
  authority BLOB NOT NULL CHECK (typeof(authority) = 'blob' AND length(authority) = 32),
  package_key BLOB NOT NULL CHECK (typeof(package_key) = 'blob' AND length(package_key) = 32),
  package_revision INTEGER NOT NULL CHECK (package_revision BETWEEN 1 AND 9223372036854775807),
  payload_kind INTEGER NOT NULL CHECK (payload_kind IN (1, 2)),
  archive_length INTEGER,
  archive_sha256 BLOB,
  manifest_sha256 BLOB NOT NULL CHECK (typeof(manifest_sha256) = 'blob' AND length(manifest_sha256) = 32),
  tree_sha256 BLOB NOT NULL CHECK (typeof(tree_sha256) = 'blob' AND length(tree_sha256) = 32),
  grant_sha256 BLOB NOT NULL CHECK (typeof(grant_sha256) = 'blob' AND length(grant_sha256) = 32),
  file_access INTEGER NOT NULL CHECK (file_access IN (0, 1)),
  private_access INTEGER NOT NULL CHECK (private_access IN (0, 1)),
  CHECK ((payload_kind = 1 AND archive_length IS NULL AND archive_sha256 IS NULL)
         OR (payload_kind = 2
             AND typeof(archive_length) = 'integer' AND archive_length BETWEEN 1 AND 67108864
             AND typeof(archive_sha256) = 'blob' AND length(archive_sha256) = 32))
) STRICT;
CREATE TABLE extension_grant_api_permissions (
  install_id BLOB NOT NULL CHECK (typeof(install_id) = 'blob' AND length(install_id) = 16)
    REFERENCES extension_grants(install_id) ON DELETE CASCADE,
  name TEXT NOT NULL CHECK (length(CAST(name AS BLOB)) BETWEEN 1 AND 96
                            AND instr(CAST(name AS BLOB), X'00') = 0),
  PRIMARY KEY (install_id, name)
) WITHOUT ROWID, STRICT;
CREATE TABLE extension_grant_host_permissions (
  install_id BLOB NOT NULL CHECK (typeof(install_id) = 'blob' AND length(install_id) = 16)
    REFERENCES extension_grants(install_id) ON DELETE CASCADE,
  pattern TEXT NOT NULL CHECK (length(CAST(pattern AS BLOB)) BETWEEN 1 AND 2048
                               AND instr(CAST(pattern AS BLOB), X'00') = 0),
  PRIMARY KEY (install_id, pattern)
) WITHOUT ROWID, STRICT;
)sql";

constexpr std::string_view kExtensionStep13 = R"sql(
CREATE TABLE extension_profile_policy (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  revision INTEGER NOT NULL CHECK (revision BETWEEN 1 AND 9223372036854775807),
  paused INTEGER NOT NULL CHECK (paused IN (0, 1))
) STRICT;
INSERT INTO extension_profile_policy(id, revision, paused) VALUES (1, 1, 0);
CREATE TABLE extension_profile_site_denials (
  policy_id INTEGER NOT NULL CHECK (policy_id = 1)
    REFERENCES extension_profile_policy(id) ON DELETE CASCADE,
  pattern TEXT NOT NULL CHECK (length(CAST(pattern AS BLOB)) BETWEEN 1 AND 2048
                               AND instr(CAST(pattern AS BLOB), X'00') = 0),
  PRIMARY KEY (policy_id, pattern)
) WITHOUT ROWID, STRICT;
CREATE TRIGGER extension_profile_site_denials_capacity BEFORE INSERT ON extension_profile_site_denials
  WHEN (SELECT count(*) FROM extension_profile_site_denials) >= 128
BEGIN
  SELECT RAISE(ABORT, 'extension site-denial capacity exceeded');
END;
)sql";

// A checkpoint for a publisher already known replaces its row and is always accepted; only a new
// publisher meets the limit.
constexpr std::string_view kExtensionStep22 = R"sql(
CREATE TABLE extension_upstream_history (
  publisher BLOB PRIMARY KEY NOT NULL CHECK (typeof(publisher) = 'blob' AND length(publisher) = 32),
  checkpoint BLOB NOT NULL CHECK (typeof(checkpoint) = 'blob' AND length(checkpoint) = 105)
) WITHOUT ROWID, STRICT;
CREATE TRIGGER extension_upstream_history_capacity BEFORE INSERT ON extension_upstream_history
  WHEN NOT EXISTS (SELECT 1 FROM extension_upstream_history WHERE publisher = new.publisher)
   AND (SELECT count(*) FROM extension_upstream_history) >= 128
BEGIN
  SELECT RAISE(ABORT, 'extension upstream history capacity exceeded');
END;
CREATE TABLE extension_install_provenance (
  install_id BLOB PRIMARY KEY NOT NULL CHECK (typeof(install_id) = 'blob' AND length(install_id) = 16)
    REFERENCES extension_installs(id) ON DELETE CASCADE,
  provenance BLOB NOT NULL CHECK (typeof(provenance) = 'blob' AND length(provenance) BETWEEN 1 AND 1024)
) WITHOUT ROWID, STRICT;
)sql";

// Children before parents, so that no drop meets a reference still held.
constexpr std::string_view kExtensionStep23 = R"sql(
DROP TABLE extension_install_provenance;
DROP TABLE extension_upstream_history;
DROP TABLE extension_grant_api_permissions;
DROP TABLE extension_grant_host_permissions;
DROP TABLE extension_grants;
DROP TABLE extension_profile_site_denials;
DROP TABLE extension_profile_policy;
DROP TABLE extension_installs;
DROP TABLE extension_install_catalog;
)sql";

corvane_base::Result<void, StoreError> extension_run(corvane_sqlite::Database& database,
                                                     std::string_view batch) {
  TRY(database.exec(batch));
  return {};
}

}  // namespace

corvane_base::Result<void, StoreError> profile_step_9(corvane_sqlite::Database& database) {
  return extension_run(database, kExtensionStep9);
}
corvane_base::Result<void, StoreError> profile_step_10(corvane_sqlite::Database& database) {
  return extension_run(database, kExtensionStep10);
}
corvane_base::Result<void, StoreError> profile_step_11(corvane_sqlite::Database& database) {
  return extension_run(database, kExtensionStep11);
}
corvane_base::Result<void, StoreError> profile_step_12(corvane_sqlite::Database& database) {
  return extension_run(database, kExtensionStep12);
}
corvane_base::Result<void, StoreError> profile_step_13(corvane_sqlite::Database& database) {
  return extension_run(database, kExtensionStep13);
}

corvane_base::Result<void, StoreError> migrate_profile_22(corvane_sqlite::Database& database) {
  std::int64_t present = 0;
  {
    auto statement =
        TRY(database.prepare("SELECT count(*) FROM sqlite_schema WHERE name='extension_upstream_history'"));
    const bool row = TRY(statement.step());
    if (row) present = statement.column_int(0);
  }
  if (present != 0) return {};
  return create_extension_upstream_history(database);
}

corvane_base::Result<void, StoreError> create_extension_upstream_history(corvane_sqlite::Database& database) {
  return extension_run(database, kExtensionStep22);
}

corvane_base::Result<void, StoreError> profile_step_23(corvane_sqlite::Database& database) {
  return extension_run(database, kExtensionStep23);
}

}  // namespace corvane_store::migrations
