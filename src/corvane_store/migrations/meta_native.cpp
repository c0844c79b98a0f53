// The extension native-ownership journal, its state row and the native namespace obligations, as versions
// 11 to 15 built them, and step 21 that drops them all. The journal rebuilds of steps 19 and 20 are in
// meta_native_rebuild.cpp.

#include "corvane_store/migrations/meta_native.hpp"

#include <string>
#include <string_view>
#include <utility>

#include "corvane_store/migrations/meta_steps.hpp"

namespace corvane_store::migrations {

namespace {

// The capacity trigger, the same in every version of the journal.
constexpr std::string_view kNativeCapacityTrigger = R"sql(
CREATE TRIGGER extension_native_ownership_journal_capacity BEFORE INSERT ON extension_native_ownership_journal
  WHEN (SELECT count(*) FROM extension_native_ownership_journal) >= 1024
BEGIN
  SELECT RAISE(ABORT, 'native-ownership journal capacity exceeded');
END;
)sql";

// The reachability check of the state row before grant rebinds existed; `divisor` is 6 in version 11 and 7
// from version 12. Tests in order: every row within the new authority, a history that is possible at all,
// not too short, not too long.
std::string native_reachability_trigger(char divisor) {
  std::string sql = R"sql(
CREATE TRIGGER extension_native_ownership_journal_state_reachable
  BEFORE UPDATE OF revision, operation_high_water, native_incarnation_high_water
  ON extension_native_ownership_journal_state
BEGIN
  SELECT CASE
    WHEN (SELECT count(*) FROM extension_native_ownership_journal) > NEW.operation_high_water
      OR EXISTS (SELECT 1 FROM extension_native_ownership_journal
                 WHERE operation > NEW.operation_high_water
                    OR native_incarnation > NEW.native_incarnation_high_water
                    OR operation > NEW.revision - revision)
      THEN RAISE(ABORT, 'native-ownership row exceeds journal authority')
    WHEN NEW.revision - (1 + (SELECT coalesce(sum(revision), 0) FROM extension_native_ownership_journal)) < 0
      THEN RAISE(ABORT, 'native-ownership journal history is impossible')
    WHEN NEW.operation_high_water - (SELECT count(*) FROM extension_native_ownership_journal)
         > (NEW.revision - (1 + (SELECT coalesce(sum(revision), 0) FROM extension_native_ownership_journal))) / 3
      THEN RAISE(ABORT, 'native-ownership journal history is too short')
    WHEN NEW.operation_high_water - (SELECT count(*) FROM extension_native_ownership_journal)
         < (NEW.revision - (1 + (SELECT coalesce(sum(revision), 0) FROM extension_native_ownership_journal))) / {D}
      OR (NEW.operation_high_water - (SELECT count(*) FROM extension_native_ownership_journal)
          = (NEW.revision - (1 + (SELECT coalesce(sum(revision), 0) FROM extension_native_ownership_journal))) / {D}
          AND (NEW.revision - (1 + (SELECT coalesce(sum(revision), 0) FROM extension_native_ownership_journal))) % {D} != 0)
      THEN RAISE(ABORT, 'native-ownership journal history is too long')
  END;
END;
)sql";
  for (std::size_t at = sql.find("{D}"); at != std::string::npos; at = sql.find("{D}", at))
    sql.replace(at, 3, 1, divisor);
  return sql;
}

}  // namespace

StepResult meta_step_11(corvane_sqlite::Database& database) {
  TRY(run_meta_batch(database, R"sql(
CREATE TABLE extension_native_ownership_journal_state (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  revision INTEGER NOT NULL CHECK (revision BETWEEN 1 AND 9223372036854775807),
  operation_high_water INTEGER NOT NULL CHECK (operation_high_water BETWEEN 0 AND 9223372036854775807),
  native_incarnation_high_water INTEGER NOT NULL
    CHECK (native_incarnation_high_water BETWEEN 0 AND 9223372036854775807),
  CHECK ((revision = 1 AND operation_high_water = 0 AND native_incarnation_high_water = 0)
      OR (revision > 1 AND operation_high_water = native_incarnation_high_water
          AND operation_high_water BETWEEN 1 AND revision - 1))
) STRICT;
INSERT INTO extension_native_ownership_journal_state
  (id, revision, operation_high_water, native_incarnation_high_water) VALUES (1, 1, 0, 0);
CREATE TABLE extension_native_ownership_journal (
  profile_id TEXT NOT NULL
    CHECK (length(CAST(profile_id AS BLOB)) = 26 AND instr(CAST(profile_id AS BLOB), x'00') = 0),
  install_id BLOB NOT NULL CHECK (length(install_id) = 16),
  browsing_context TEXT NOT NULL CHECK (browsing_context IN ('regular', 'private')),
  operation INTEGER NOT NULL UNIQUE CHECK (operation BETWEEN 1 AND 9223372036854775807),
  revision INTEGER NOT NULL CHECK (revision BETWEEN 1 AND 9223372036854775807),
  authority BLOB NOT NULL CHECK (length(authority) = 32),
  package_key BLOB NOT NULL CHECK (length(package_key) = 32),
  package_revision INTEGER NOT NULL CHECK (package_revision BETWEEN 1 AND 9223372036854775807),
  payload_kind INTEGER NOT NULL CHECK (payload_kind IN (1, 2)),
  archive_length INTEGER,
  archive_sha256 BLOB,
  manifest_sha256 BLOB NOT NULL CHECK (length(manifest_sha256) = 32),
  tree_sha256 BLOB NOT NULL CHECK (length(tree_sha256) = 32),
  catalog_set_sha256 BLOB NOT NULL CHECK (length(catalog_set_sha256) = 32),
  catalog_role TEXT NOT NULL CHECK (catalog_role IN ('active', 'rollback')),
  store_catalog_revision INTEGER NOT NULL CHECK (store_catalog_revision BETWEEN 1 AND 9223372036854775807),
  store_install_revision INTEGER NOT NULL CHECK (store_install_revision BETWEEN 1 AND 9223372036854775807),
  store_grant_revision INTEGER NOT NULL CHECK (store_grant_revision BETWEEN 1 AND 9223372036854775807),
  grant_sha256 BLOB NOT NULL CHECK (length(grant_sha256) = 32),
  runtime_backend TEXT NOT NULL
    CHECK (runtime_backend IN ('macos_native', 'macos_compatibility', 'linux_compatibility', 'windows_native')),
  native_incarnation INTEGER NOT NULL UNIQUE CHECK (native_incarnation BETWEEN 1 AND 9223372036854775807),
  intent TEXT NOT NULL CHECK (intent IN ('acquire', 'release')),
  phase TEXT NOT NULL
    CHECK (phase IN ('native_absent_preparing', 'native_may_own', 'native_owned', 'native_absent_release_pending')),
  PRIMARY KEY (profile_id, install_id, browsing_context),
  CHECK ((payload_kind = 1 AND archive_length IS NULL AND archive_sha256 IS NULL)
      OR (payload_kind = 2 AND archive_length IS NOT NULL AND archive_length BETWEEN 1 AND 67108864
          AND archive_sha256 IS NOT NULL AND length(archive_sha256) = 32)),
  CHECK (operation = native_incarnation),
  CHECK ((intent = 'acquire' AND phase = 'native_absent_preparing' AND revision = 1)
      OR (intent = 'acquire' AND phase = 'native_may_own' AND revision = 2)
      OR (intent = 'acquire' AND phase = 'native_owned' AND revision = 3)
      OR (intent = 'release' AND phase = 'native_may_own' AND revision IN (3, 4))
      OR (intent = 'release' AND phase = 'native_absent_release_pending' AND revision BETWEEN 2 AND 5))
) STRICT, WITHOUT ROWID;
)sql"));
  TRY(run_meta_batch(database, kNativeCapacityTrigger));
  return run_meta_batch(database, native_reachability_trigger('6'));
}

StepResult meta_step_12(corvane_sqlite::Database& database) {
  TRY(run_meta_batch(database, R"sql(
DROP TRIGGER extension_native_ownership_journal_capacity;
DROP TRIGGER extension_native_ownership_journal_state_reachable;
ALTER TABLE extension_native_ownership_journal RENAME TO extension_native_ownership_journal_v11;
CREATE TABLE extension_native_ownership_journal (
  profile_id TEXT NOT NULL
    CHECK (length(CAST(profile_id AS BLOB)) = 26 AND instr(CAST(profile_id AS BLOB), x'00') = 0),
  install_id BLOB NOT NULL CHECK (length(install_id) = 16),
  browsing_context TEXT NOT NULL CHECK (browsing_context IN ('regular', 'private')),
  operation INTEGER NOT NULL UNIQUE CHECK (operation BETWEEN 1 AND 9223372036854775807),
  revision INTEGER NOT NULL CHECK (revision BETWEEN 1 AND 9223372036854775807),
  authority BLOB NOT NULL CHECK (length(authority) = 32),
  package_key BLOB NOT NULL CHECK (length(package_key) = 32),
  package_revision INTEGER NOT NULL CHECK (package_revision BETWEEN 1 AND 9223372036854775807),
  payload_kind INTEGER NOT NULL CHECK (payload_kind IN (1, 2)),
  archive_length INTEGER,
  archive_sha256 BLOB,
  manifest_sha256 BLOB NOT NULL CHECK (length(manifest_sha256) = 32),
  tree_sha256 BLOB NOT NULL CHECK (length(tree_sha256) = 32),
  catalog_set_sha256 BLOB NOT NULL CHECK (length(catalog_set_sha256) = 32),
  catalog_role TEXT NOT NULL CHECK (catalog_role IN ('active', 'rollback')),
  store_catalog_revision INTEGER NOT NULL CHECK (store_catalog_revision BETWEEN 1 AND 9223372036854775807),
  store_install_revision INTEGER NOT NULL CHECK (store_install_revision BETWEEN 1 AND 9223372036854775807),
  store_grant_revision INTEGER NOT NULL CHECK (store_grant_revision BETWEEN 1 AND 9223372036854775807),
  grant_sha256 BLOB NOT NULL CHECK (length(grant_sha256) = 32),
  runtime_backend TEXT NOT NULL
    CHECK (runtime_backend IN ('macos_native', 'macos_compatibility', 'linux_compatibility', 'windows_native')),
  native_identity_kind INTEGER,
  native_identity BLOB,
  native_incarnation INTEGER NOT NULL UNIQUE CHECK (native_incarnation BETWEEN 1 AND 9223372036854775807),
  intent TEXT NOT NULL CHECK (intent IN ('acquire', 'release')),
  phase TEXT NOT NULL
    CHECK (phase IN ('native_absent_preparing', 'native_may_own', 'native_owned', 'native_absent_release_pending')),
  PRIMARY KEY (profile_id, install_id, browsing_context),
  CHECK ((payload_kind = 1 AND archive_length IS NULL AND archive_sha256 IS NULL)
      OR (payload_kind = 2 AND archive_length IS NOT NULL AND archive_length BETWEEN 1 AND 67108864
          AND archive_sha256 IS NOT NULL AND length(archive_sha256) = 32)),
  CHECK (operation = native_incarnation),
  CHECK ((native_identity_kind IS NULL) = (native_identity IS NULL)),
  CHECK (native_identity IS NULL
      OR (((native_identity_kind = 1 AND runtime_backend = 'macos_native')
           OR (native_identity_kind = 2 AND runtime_backend = 'windows_native'))
          AND length(native_identity) = 32 AND length(CAST(native_identity AS TEXT)) = 32
          AND CAST(native_identity AS TEXT) NOT GLOB '*[^a-p]*')),
  CHECK ((intent = 'acquire' AND phase = 'native_absent_preparing' AND revision = 1 AND native_identity IS NULL)
      OR (intent = 'acquire' AND phase = 'native_may_own'
          AND ((revision = 2 AND native_identity IS NULL) OR (revision = 3 AND native_identity IS NOT NULL)))
      OR (intent = 'acquire' AND phase = 'native_owned'
          AND ((runtime_backend IN ('macos_native', 'windows_native') AND revision IN (3, 4)
                AND native_identity IS NOT NULL)
            OR (runtime_backend IN ('macos_compatibility', 'linux_compatibility') AND revision = 3
                AND native_identity IS NULL)))
      OR (intent = 'release' AND phase = 'native_may_own'
          AND (revision IN (3, 4) OR (revision = 5 AND native_identity IS NOT NULL)))
      OR (intent = 'release' AND phase = 'native_absent_release_pending'
          AND ((revision IN (2, 3) AND native_identity IS NULL) OR revision IN (4, 5)
            OR (revision = 6 AND native_identity IS NOT NULL))))
) STRICT, WITHOUT ROWID;
INSERT INTO extension_native_ownership_journal (
  profile_id, install_id, browsing_context, operation, revision, authority, package_key, package_revision,
  payload_kind, archive_length, archive_sha256, manifest_sha256, tree_sha256, catalog_set_sha256, catalog_role,
  store_catalog_revision, store_install_revision, store_grant_revision, grant_sha256, runtime_backend,
  native_incarnation, intent, phase)
SELECT
  profile_id, install_id, browsing_context, operation, revision, authority, package_key, package_revision,
  payload_kind, archive_length, archive_sha256, manifest_sha256, tree_sha256, catalog_set_sha256, catalog_role,
  store_catalog_revision, store_install_revision, store_grant_revision, grant_sha256, runtime_backend,
  native_incarnation, intent, phase
FROM extension_native_ownership_journal_v11;
DROP TABLE extension_native_ownership_journal_v11;
)sql"));
  TRY(run_meta_batch(database, kNativeCapacityTrigger));
  return run_meta_batch(database, native_reachability_trigger('7'));
}

StepResult meta_step_13(corvane_sqlite::Database& database) {
  // An expected identity is the one a native owner must turn out to have: when a row is owned, the two agree.
  return run_meta_batch(database, R"sql(
ALTER TABLE extension_native_ownership_journal ADD COLUMN expected_native_identity_kind INTEGER;
ALTER TABLE extension_native_ownership_journal ADD COLUMN expected_native_identity BLOB
  CHECK ((expected_native_identity_kind IS NULL AND expected_native_identity IS NULL)
      OR (expected_native_identity_kind IS NOT NULL AND expected_native_identity IS NOT NULL
          AND ((expected_native_identity_kind = 1 AND runtime_backend = 'macos_native')
               OR (expected_native_identity_kind = 2 AND runtime_backend = 'windows_native'))
          AND length(expected_native_identity) = 32 AND length(CAST(expected_native_identity AS TEXT)) = 32
          AND CAST(expected_native_identity AS TEXT) NOT GLOB '*[^a-p]*'))
  CHECK (phase != 'native_absent_preparing' OR expected_native_identity IS NULL)
  CHECK (expected_native_identity IS NULL OR intent != 'acquire' OR phase != 'native_owned'
      OR (native_identity_kind IS expected_native_identity_kind AND native_identity IS expected_native_identity));
)sql");
}

StepResult meta_step_14(corvane_sqlite::Database& database) {
  // A live macOS claim ties a native namespace to its profile; each profile with one gets an obligation that
  // only the proof of its deletion can discharge. The claims are checked first so that every obligation the
  // step inserts has a valid, anchored profile.
  static constexpr std::string_view kClaim =
      "runtime_backend = 'macos_native' AND browsing_context = 'regular' AND "
      "(phase IN ('native_may_own', 'native_owned') OR (phase = 'native_absent_release_pending' AND revision "
      "> 2))";
  const std::string claim(kClaim);
  const std::pair<std::string, std::string_view> checks[] = {
      {"SELECT count(*) > 1024 FROM (SELECT 1 FROM extension_native_ownership_journal LIMIT 1025)",
       "native-ownership journal exceeds migration capacity"},
      {"SELECT EXISTS (SELECT 1 FROM extension_native_ownership_journal WHERE " + claim +
           " AND (typeof(profile_id) != 'text' OR length(CAST(profile_id AS BLOB)) != 26"
           " OR instr(CAST(profile_id AS BLOB), x'00') != 0 OR substr(profile_id, 1, 1) NOT BETWEEN '0' AND "
           "'7'"
           " OR profile_id GLOB '*[^0123456789ABCDEFGHJKMNPQRSTVWXYZ]*'))",
       "macOS native namespace migration has an invalid profile identity"},
      {"SELECT count(DISTINCT profile_id) > 128 FROM extension_native_ownership_journal WHERE " + claim,
       "macOS native namespace migration exceeds obligation capacity"},
      {"SELECT EXISTS (SELECT 1 FROM extension_native_ownership_journal AS j WHERE " + claim +
           " AND NOT EXISTS (SELECT 1 FROM profiles WHERE id = j.profile_id)"
           " AND NOT EXISTS (SELECT 1 FROM profile_deletion_journal WHERE profile_id = j.profile_id))",
       "macOS native namespace migration has no profile or deletion anchor"},
      {"SELECT EXISTS (SELECT 1 FROM extension_native_ownership_journal AS j WHERE " + claim +
           " AND EXISTS (SELECT 1 FROM profile_deletion_journal"
           " WHERE profile_id = j.profile_id AND native_erasure_verified = 1))",
       "macOS native namespace migration contradicts native-erasure proof"},
  };
  for (const auto& [query, message] : checks) {
    auto statement = TRY(database.prepare(query));
    if (TRY(statement.step()) && statement.column_int(0) != 0)
      return std::unexpected(StoreError::message(std::string(message)));
  }

  TRY(run_meta_batch(database, R"sql(
CREATE TABLE extension_native_namespace_obligations (
  profile_id TEXT NOT NULL
    CHECK (length(CAST(profile_id AS BLOB)) = 26 AND instr(CAST(profile_id AS BLOB), x'00') = 0
           AND substr(profile_id, 1, 1) BETWEEN '0' AND '7'
           AND profile_id NOT GLOB '*[^0123456789ABCDEFGHJKMNPQRSTVWXYZ]*'),
  namespace_version INTEGER NOT NULL CHECK (namespace_version = 1),
  PRIMARY KEY (profile_id, namespace_version)
) STRICT, WITHOUT ROWID;
CREATE TRIGGER extension_native_namespace_obligation_capacity BEFORE INSERT ON extension_native_namespace_obligations
  WHEN (SELECT count(*) FROM extension_native_namespace_obligations) >= 128
BEGIN
  SELECT RAISE(ABORT, 'native extension namespace obligation capacity exceeded');
END;
CREATE TRIGGER extension_native_namespace_obligation_insert_anchor
  BEFORE INSERT ON extension_native_namespace_obligations
  WHEN NOT EXISTS (SELECT 1 FROM profiles WHERE id = NEW.profile_id)
   AND NOT EXISTS (SELECT 1 FROM profile_deletion_journal WHERE profile_id = NEW.profile_id)
BEGIN
  SELECT RAISE(ABORT, 'native extension namespace obligation has no durable anchor');
END;
CREATE TRIGGER extension_native_namespace_obligation_immutable
  BEFORE UPDATE ON extension_native_namespace_obligations
BEGIN
  SELECT RAISE(ABORT, 'native extension namespace obligation identity is immutable');
END;
CREATE TRIGGER extension_native_namespace_profile_anchor_delete BEFORE DELETE ON profiles
  WHEN EXISTS (SELECT 1 FROM extension_native_namespace_obligations WHERE profile_id = OLD.id)
   AND NOT EXISTS (SELECT 1 FROM profile_deletion_journal WHERE profile_id = OLD.id)
BEGIN
  SELECT RAISE(ABORT, 'native extension namespace obligation requires deletion journal');
END;
CREATE TRIGGER extension_native_namespace_profile_anchor_update BEFORE UPDATE OF id ON profiles
  WHEN NEW.id IS NOT OLD.id
   AND EXISTS (SELECT 1 FROM extension_native_namespace_obligations WHERE profile_id = OLD.id)
BEGIN
  SELECT RAISE(ABORT, 'native extension namespace obligation blocks profile identity change');
END;
CREATE TRIGGER extension_native_namespace_deletion_anchor_delete BEFORE DELETE ON profile_deletion_journal
  WHEN EXISTS (SELECT 1 FROM extension_native_namespace_obligations WHERE profile_id = OLD.profile_id)
BEGIN
  SELECT RAISE(ABORT, 'native extension namespace obligation blocks deletion completion');
END;
CREATE TRIGGER extension_native_namespace_deletion_anchor_update
  BEFORE UPDATE OF profile_id ON profile_deletion_journal
  WHEN NEW.profile_id IS NOT OLD.profile_id
   AND EXISTS (SELECT 1 FROM extension_native_namespace_obligations WHERE profile_id = OLD.profile_id)
BEGIN
  SELECT RAISE(ABORT, 'native extension namespace obligation blocks deletion identity change');
END;
CREATE TRIGGER extension_native_namespace_proof_requires_absence
  BEFORE UPDATE OF native_erasure_verified ON profile_deletion_journal
  WHEN NEW.native_erasure_verified = 1
   AND EXISTS (SELECT 1 FROM extension_native_namespace_obligations WHERE profile_id = NEW.profile_id)
BEGIN
  SELECT RAISE(ABORT, 'native extension namespace obligation lacks erasure settlement');
END;
CREATE TRIGGER extension_native_namespace_delete_requires_pending_proof
  BEFORE DELETE ON extension_native_namespace_obligations
  WHEN NOT EXISTS (SELECT 1 FROM profile_deletion_journal
                   WHERE profile_id = OLD.profile_id AND native_erasure_verified = 0)
BEGIN
  SELECT RAISE(ABORT, 'native extension namespace erasure has no pending deletion proof');
END;
CREATE TRIGGER extension_native_namespace_delete_records_proof
  AFTER DELETE ON extension_native_namespace_obligations
BEGIN
  UPDATE profile_deletion_journal SET native_erasure_verified = 1
    WHERE profile_id = OLD.profile_id AND native_erasure_verified = 0;
  SELECT RAISE(ABORT, 'native extension namespace proof was not recorded exactly once') WHERE changes() != 1;
END;
)sql"));
  return run_meta_batch(database,
                        "INSERT INTO extension_native_namespace_obligations (profile_id, namespace_version) "
                        "SELECT DISTINCT profile_id, 1 FROM extension_native_ownership_journal WHERE " +
                            claim + ";");
}

StepResult meta_step_15(corvane_sqlite::Database& database) {
  // A grant rebind raises the revision without a journal row; the reachability check discounts them.
  return run_meta_batch(database, R"sql(
ALTER TABLE extension_native_ownership_journal_state
  ADD COLUMN grant_rebind_count INTEGER NOT NULL DEFAULT 0
  CHECK (grant_rebind_count BETWEEN 0 AND 9223372036854775807);
DROP TRIGGER extension_native_ownership_journal_state_reachable;
CREATE TRIGGER extension_native_ownership_journal_state_reachable
  BEFORE UPDATE OF revision, operation_high_water, native_incarnation_high_water, grant_rebind_count
  ON extension_native_ownership_journal_state
BEGIN
  SELECT CASE
    WHEN NEW.grant_rebind_count > NEW.revision - 1
      THEN RAISE(ABORT, 'native-ownership grant rebind history is impossible')
    WHEN (SELECT count(*) FROM extension_native_ownership_journal) > NEW.operation_high_water
      OR EXISTS (SELECT 1 FROM extension_native_ownership_journal
                 WHERE operation > NEW.operation_high_water
                    OR native_incarnation > NEW.native_incarnation_high_water
                    OR operation > NEW.revision - NEW.grant_rebind_count - revision)
      THEN RAISE(ABORT, 'native-ownership row exceeds journal authority')
    WHEN NEW.revision - NEW.grant_rebind_count
         - (1 + (SELECT coalesce(sum(revision), 0) FROM extension_native_ownership_journal)) < 0
      THEN RAISE(ABORT, 'native-ownership journal history is impossible')
    WHEN NEW.operation_high_water - (SELECT count(*) FROM extension_native_ownership_journal)
         > (NEW.revision - NEW.grant_rebind_count
            - (1 + (SELECT coalesce(sum(revision), 0) FROM extension_native_ownership_journal))) / 3
      THEN RAISE(ABORT, 'native-ownership journal history is too short')
    WHEN NEW.operation_high_water - (SELECT count(*) FROM extension_native_ownership_journal)
         < (NEW.revision - NEW.grant_rebind_count
            - (1 + (SELECT coalesce(sum(revision), 0) FROM extension_native_ownership_journal))) / 7
      OR (NEW.operation_high_water - (SELECT count(*) FROM extension_native_ownership_journal)
          = (NEW.revision - NEW.grant_rebind_count
             - (1 + (SELECT coalesce(sum(revision), 0) FROM extension_native_ownership_journal))) / 7
          AND (NEW.revision - NEW.grant_rebind_count
               - (1 + (SELECT coalesce(sum(revision), 0) FROM extension_native_ownership_journal))) % 7 != 0)
      THEN RAISE(ABORT, 'native-ownership journal history is too long')
  END;
END;
)sql");
}

StepResult meta_step_21(corvane_sqlite::Database& database) {
  // The journal is retired. The obligation triggers on tables that stay must go first; the rest go with
  // their tables.
  return run_meta_batch(database, R"sql(
DROP TRIGGER extension_native_namespace_profile_anchor_delete;
DROP TRIGGER extension_native_namespace_profile_anchor_update;
DROP TRIGGER extension_native_namespace_deletion_anchor_delete;
DROP TRIGGER extension_native_namespace_deletion_anchor_update;
DROP TRIGGER extension_native_namespace_proof_requires_absence;
DROP TABLE extension_native_namespace_obligations;
DROP TABLE extension_native_ownership_journal;
DROP TABLE extension_native_ownership_journal_state;
)sql");
}

}  // namespace corvane_store::migrations
