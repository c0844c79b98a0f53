#include "corvane_store/work_migration_v2.hpp"

#include <cstdint>

#include "corvane_store/migrations/profile_work.hpp"

namespace corvane_store::work_migration_v2 {

namespace {

constexpr std::int64_t kV1PayloadBudget = 33554432;
constexpr std::int64_t kV1WorkCapacity = 256;

// Drops the first form once every work has been proved: the rows it keeps are saved first, every current
// plan is cleared so that the works can go (their cascades take the rest), and the counter goes with them.
constexpr std::string_view kSaveAndDropSql = R"sql(
CREATE TEMP TABLE saved_works AS
  SELECT id, revision, status, objective, created_unix_ms, updated_unix_ms FROM works;
CREATE TEMP TABLE saved_plans AS SELECT work_id, revision, plan_id, basis_revision FROM work_plans;
CREATE TEMP TABLE saved_nodes AS SELECT work_id, plan_revision, node_id, position, body FROM work_plan_nodes;
CREATE TEMP TABLE saved_events AS SELECT work_id, revision, recorded_unix_ms, kind FROM work_events;
UPDATE works SET current_plan = NULL;
DELETE FROM works;
DROP TABLE work_questions;
DROP TABLE work_plan_nodes;
DROP TABLE work_plans;
DROP TABLE work_events;
DROP TABLE works;
DROP TABLE work_payload_usage;
)sql";

// Every work comes back as an active draft with its history attributed to no one known; the conversion then
// sets each work's own status, plan and revisions.
constexpr std::string_view kCopyBackSql = R"sql(
INSERT INTO works (id, schema_version, revision, status, objective, created_unix_ms, updated_unix_ms,
                   current_plan, lifecycle, objective_revision, context_revision, objective_author)
  SELECT id, 2, revision, 'draft', objective, created_unix_ms, updated_unix_ms, NULL, 'active', 1, 1,
         'legacy_unknown'
  FROM saved_works ORDER BY rowid;
INSERT INTO work_plans (work_id, revision, plan_id, author, basis_revision)
  SELECT work_id, revision, plan_id, 'legacy_unknown', basis_revision FROM saved_plans ORDER BY rowid;
INSERT INTO work_plan_nodes (work_id, plan_revision, node_id, position, body)
  SELECT work_id, plan_revision, node_id, position, body FROM saved_nodes ORDER BY rowid;
INSERT INTO work_events (work_id, revision, author, recorded_unix_ms, kind)
  SELECT work_id, revision, 'legacy_unknown', recorded_unix_ms, kind FROM saved_events ORDER BY rowid;
)sql";

constexpr std::string_view kDropSavedSql = R"sql(
DROP TABLE temp.saved_works;
DROP TABLE temp.saved_plans;
DROP TABLE temp.saved_nodes;
DROP TABLE temp.saved_events;
)sql";

// The stored counter must equal the bytes it claims to count, within the first form's budget.
corvane_base::Result<void, StoreError> migration_v2_check_budget(corvane_sqlite::Database& database) {
  auto statement =
      TRY(database.prepare("SELECT (SELECT bytes FROM work_payload_usage WHERE id = 1),"
                           " (SELECT coalesce(sum(length(CAST(objective AS BLOB))), 0) FROM works)"
                           " + (SELECT coalesce(sum(length(CAST(body AS BLOB))), 0) FROM work_questions)"
                           " + (SELECT coalesce(sum(length(CAST(body AS BLOB))), 0) FROM work_plan_nodes)"));
  if (!TRY(statement.step()) || statement.column_is_null(0)) return std::unexpected(invalid_work_record());
  const std::int64_t stored = statement.column_int(0);
  const std::int64_t counted = statement.column_int(1);
  if (stored != counted || stored > kV1PayloadBudget) return std::unexpected(invalid_work_record());
  return {};
}

corvane_base::Result<std::int64_t, StoreError> migration_v2_count_works(corvane_sqlite::Database& database) {
  auto statement = TRY(database.prepare("SELECT count(*) FROM works"));
  TRY(statement.step());
  const std::int64_t count = statement.column_int(0);
  if (count > kV1WorkCapacity) return std::unexpected(invalid_work_record());
  return count;
}

}  // namespace

StoreError invalid_work_record() {
  return StoreError::message(std::string(kInvalidWorkRecord));
}

corvane_base::Result<void, StoreError> migrate_profile_26(corvane_sqlite::Database& database) {
  TRY(migration_v2_check_budget(database));
  const std::int64_t works = TRY(migration_v2_count_works(database));
  // Stored works are converted only once each can be proved; until then they are refused as they stand.
  if (works != 0) return std::unexpected(invalid_work_record());

  TRY(database.exec(kSaveAndDropSql));
  TRY(migrations::create_work_tables_v2(database));
  TRY(database.exec(kCopyBackSql));
  TRY(database.exec(kDropSavedSql));
  return {};
}

}  // namespace corvane_store::work_migration_v2
