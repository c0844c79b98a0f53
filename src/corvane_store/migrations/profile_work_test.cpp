#include "corvane_store/migrations/profile_work.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_base/temp_dir.hpp"
#include "corvane_store/schema_test_support.hpp"

namespace corvane_store::migrations {
namespace {

using corvane_base::TempDir;
using namespace corvane_store::schema_test_support;

constexpr std::string_view kInsertWorkSql =
    "INSERT INTO works (id, schema_version, revision, status, objective, created_unix_ms, updated_unix_ms,"
    " current_plan, lifecycle, objective_revision, context_revision, objective_author)";

// A work of the current form: `objective` is the objective text, `lifecycle` 'active' or 'archived'.
std::string insert_work(std::string_view id, std::string_view objective = "Plan the trip",
                        std::string_view lifecycle = "active") {
  return std::string(kInsertWorkSql) + " VALUES ('" + std::string(id) + "', 2, 4, 'draft', '" +
         std::string(objective) + "', 10, 20, NULL, '" + std::string(lifecycle) + "', 1, 1, 'user');";
}

// A profile database at the current version.
corvane_sqlite::Database open_current(const TempDir& dir) {
  corvane_sqlite::Database database = open_profile_file(dir / "profile.sqlite");
  apply_profile_steps(database, 1, kProfileVersion);
  return database;
}

const std::string kWork = test_id('W', 1);
const std::string kOtherWork = test_id('W', 2);
const std::string kEnvironment = test_id('E', 1);
const std::string kSpace = test_id('S', 1);

// One work with a row in every table that hangs from it, an authoring receipt, and an environment with a
// selection, a checkpoint and a receipt. Bodies are sized so that the counter tells the tables apart:
// objective 10, node 100, question 1,000, execution 10,000, work receipt 300 + 32, authoring receipt 200 +
// 32, environment 2,000 + 20,000.
std::string populate_sql() {
  return insert_work(kWork, std::string(10, 'o')) + "INSERT INTO work_plans VALUES ('" + kWork + "', 2, '" +
         test_id('P', 1) +
         "', 'user', 1);"
         "INSERT INTO work_plan_nodes VALUES ('" +
         kWork + "', 2, '" + test_id('N', 1) +
         "', 0, printf('%.*c', 100, 'n'));"
         "INSERT INTO work_questions VALUES ('" +
         kWork + "', '" + test_id('Q', 1) +
         "', 0, printf('%.*c', 1000, 'q'));"
         "INSERT INTO work_events VALUES ('" +
         kWork +
         "', 1, 'user', 5, 'created');"
         "INSERT INTO work_executions (work_id, execution_id, plan_revision, owner_session, approved_unix_ms,"
         " expires_unix_ms, body) VALUES ('" +
         kWork + "', '" + test_id('X', 1) + "', 2, '" + test_id('R', 1) +
         "', 100, 200, printf('%.*c', 10000, 'x'));"
         "INSERT INTO work_commands VALUES ('" +
         kWork + "', '" + test_id('C', 1) +
         "', zeroblob(32), printf('%.*c', 300, 'c'));"
         "INSERT INTO work_authoring_commands VALUES ('" +
         test_id('A', 1) +
         "', zeroblob(32), printf('%.*c', 200, 'a'));"
         "INSERT INTO work_environments VALUES ('" +
         kEnvironment + "', '" + kSpace +
         "', 1, 1,"
         " printf('%.*c', 2000, 'b'), printf('%.*c', 20000, 'v'));"
         "INSERT INTO work_environment_selection VALUES ('" +
         kSpace + "', '" + kEnvironment +
         "');"
         "INSERT INTO work_environment_checkpoints VALUES ('" +
         kEnvironment +
         "', 1, zeroblob(32), 2);"
         "INSERT INTO work_environment_commands VALUES ('" +
         test_id('K', 1) + "', zeroblob(32), '" + kEnvironment + "', 1, 1);";
}

std::int64_t count(corvane_sqlite::Database& database, std::string_view table) {
  return query_int(database, "SELECT count(*) FROM " + std::string(table));
}

TEST(ProfileWorkTables, ActiveWorksAreCappedWithinTheCapOfAllWorks) {
  TempDir dir;
  corvane_sqlite::Database database = open_current(dir);
  const std::string fill_active =
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 256) " +
      std::string(kInsertWorkSql) +
      " SELECT printf('A%025d', i), 2, 1, 'draft', 'objective', 0, 0, NULL, 'active', 1, 1, 'user' FROM n;";
  ASSERT_EQ(failure_of(database, fill_active), "");
  EXPECT_EQ(failure_of(database, insert_work(kOtherWork)), "Active Work capacity exceeded");

  const std::string fill_archived =
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 256) " +
      std::string(kInsertWorkSql) +
      " SELECT printf('B%025d', i), 2, 1, 'draft', 'objective', 0, 0, NULL, 'archived', 1, 1, 'user' FROM n;";
  ASSERT_EQ(failure_of(database, fill_archived), "");
  EXPECT_EQ(count(database, "works"), 512);
  EXPECT_EQ(failure_of(database, insert_work(kOtherWork, "objective", "archived")), "Work capacity exceeded");

  const std::string reactivate = "UPDATE works SET lifecycle = 'active' WHERE id = printf('B%025d', 1);";
  EXPECT_EQ(failure_of(database, reactivate), "Active Work capacity exceeded");
  ASSERT_EQ(failure_of(database, "UPDATE works SET lifecycle = 'archived' WHERE id = printf('A%025d', 1);"),
            "");
  EXPECT_EQ(failure_of(database, reactivate), "");
  EXPECT_EQ(query_int(database, "SELECT count(*) FROM works WHERE lifecycle = 'active'"), 256);
}

TEST(ProfileWorkTables, PlansFollowTheirBasisAndTheCurrentPlanIsTheWorksOwn) {
  TempDir dir;
  corvane_sqlite::Database database = open_current(dir);
  ASSERT_EQ(failure_of(database, insert_work(kWork) + insert_work(kOtherWork)), "");
  ASSERT_EQ(failure_of(database, "INSERT INTO work_plans VALUES ('" + kWork + "', 2, '" + test_id('P', 1) +
                                     "', 'user', 1);"),
            "");

  struct Case {
    std::string sql;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"INSERT INTO work_plans VALUES ('" + kWork + "', 3, '" + test_id('P', 2) + "', 'user', 1);",
       "CHECK constraint failed: basis_revision = revision - 1"},
      {"INSERT INTO work_plans VALUES ('" + kWork + "', 1, '" + test_id('P', 2) + "', 'user', 0);",
       "CHECK constraint failed: revision >= 2"},
      {"UPDATE works SET current_plan = 3 WHERE id = '" + kWork + "';", "FOREIGN KEY constraint failed"},
      {"UPDATE works SET current_plan = 2 WHERE id = '" + kOtherWork + "';", "FOREIGN KEY constraint failed"},
      {"UPDATE works SET current_plan = 2 WHERE id = '" + kWork + "';", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(failure_of(database, c.sql), c.message) << c.sql;
  EXPECT_EQ(query_int(database, "SELECT current_plan FROM works WHERE id = '" + kWork + "'"), 2);
}

TEST(ProfileWorkTables, HistoryAndReceiptsRefuseEveryUpdate) {
  TempDir dir;
  corvane_sqlite::Database database = open_current(dir);
  ASSERT_EQ(failure_of(database, populate_sql()), "");

  struct Case {
    std::string sql;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"UPDATE work_plans SET plan_id = plan_id", "Work plan revisions are immutable"},
      {"UPDATE work_plan_nodes SET body = 'x'", "Work plan nodes are immutable"},
      {"UPDATE work_events SET recorded_unix_ms = 6", "Work events are immutable"},
      {"UPDATE work_commands SET body = 'x'", "Work command receipts are immutable"},
      {"UPDATE work_authoring_commands SET body = 'x'", "Work command receipts are immutable"},
      {"UPDATE work_environment_commands SET revision = 2", "Work environment receipts are immutable"},
      {"UPDATE work_environment_checkpoints SET digest = zeroblob(32)",
       "Work checkpoint receipts are immutable"},
      {"UPDATE work_executions SET expires_unix_ms = 300", "Work execution binding is immutable"},
      {"UPDATE work_executions SET owner_session = '" + test_id('R', 2) + "'",
       "Work execution binding is immutable"},
      {"UPDATE work_executions SET expires_tick_ms = 5", "Work execution binding is immutable"},
  };
  const std::int64_t before = payload_bytes(database);
  for (const Case& c : cases) EXPECT_EQ(failure_of(database, c.sql), c.message) << c.sql;
  EXPECT_EQ(payload_bytes(database), before);

  // An execution's body is its running record: it changes, and the counter follows it.
  ASSERT_EQ(failure_of(database, "UPDATE work_executions SET body = printf('%.*c', 7000, 'y')"), "");
  EXPECT_EQ(payload_bytes(database), before - 3000);
}

TEST(ProfileWorkTables, EveryStoredPayloadByteIsCountedAndAWorksDeletionTakesItsRows) {
  TempDir dir;
  corvane_sqlite::Database database = open_current(dir);
  EXPECT_EQ(payload_bytes(database), 0);
  ASSERT_EQ(failure_of(database, populate_sql()), "");
  EXPECT_EQ(payload_bytes(database), 10 + 100 + 1000 + 10000 + 332 + 232 + 22000);

  // A receipt of the largest body counts its digest too.
  ASSERT_EQ(failure_of(database, "INSERT INTO work_commands VALUES ('" + kWork + "', '" + test_id('C', 2) +
                                     "', zeroblob(32), printf('%.*c', 512, 'c'));"),
            "");
  EXPECT_EQ(payload_bytes(database), 10 + 100 + 1000 + 10000 + 332 + 232 + 22000 + 544);

  ASSERT_EQ(failure_of(database, "UPDATE works SET objective = 'abc' WHERE id = '" + kWork +
                                     "'; UPDATE work_questions SET body = 'q';"
                                     " UPDATE work_environments SET view = 'v';"),
            "");
  EXPECT_EQ(payload_bytes(database), 3 + 100 + 1 + 10000 + 332 + 232 + 2001 + 544);

  ASSERT_EQ(failure_of(database, "DELETE FROM works WHERE id = '" + kWork + "';"), "");
  for (std::string_view table :
       {"work_plans", "work_plan_nodes", "work_questions", "work_events", "work_executions", "work_commands"})
    EXPECT_EQ(count(database, table), 0) << table;
  EXPECT_EQ(count(database, "work_authoring_commands"), 1);
  EXPECT_EQ(payload_bytes(database), 232 + 2001);

  ASSERT_EQ(failure_of(database, "DELETE FROM work_authoring_commands; DELETE FROM work_environments;"), "");
  EXPECT_EQ(payload_bytes(database), 0);
}

TEST(ProfileWorkTables, TheBudgetAndAMissingCounterRefuseTheWholeWrite) {
  TempDir dir;
  corvane_sqlite::Database database = open_current(dir);
  ASSERT_EQ(failure_of(database, "UPDATE work_payload_usage SET bytes = 41943040 - 10;"), "");
  EXPECT_EQ(failure_of(database, insert_work(kWork, std::string(11, 'o'))),
            "CHECK constraint failed: work_payload_budget");
  EXPECT_EQ(count(database, "works"), 0);
  EXPECT_EQ(payload_bytes(database), 41943030);
  ASSERT_EQ(failure_of(database, insert_work(kWork, std::string(10, 'o'))), "");
  EXPECT_EQ(payload_bytes(database), 41943040);
  EXPECT_EQ(failure_of(database, "INSERT INTO work_environments VALUES ('" + kEnvironment + "', '" + kSpace +
                                     "', 1, 1, 'b', 'v');"),
            "CHECK constraint failed: work_payload_budget");

  ASSERT_EQ(failure_of(database, "DELETE FROM work_payload_usage;"), "");
  for (const std::string& sql :
       {insert_work(kOtherWork), "DELETE FROM works;" + std::string(),
        "INSERT INTO work_authoring_commands VALUES ('" + test_id('A', 1) + "', zeroblob(32), 'a');",
        "INSERT INTO work_environments VALUES ('" + kEnvironment + "', '" + kSpace + "', 1, 1, 'b', 'v');"})
    EXPECT_EQ(failure_of(database, sql), "missing Work payload accounting") << sql;
  EXPECT_EQ(count(database, "works"), 1);
}

TEST(ProfileWorkTables, CollectionsStopAtTheirCapacity) {
  struct Case {
    std::string name;
    std::string setup;
    std::int64_t capacity;
    // One row for the number `i` (the counter of a recursive table `n`), and the row past the cap.
    std::string row_select;
    std::string table;
    std::string message;
  };
  const std::string plan =
      "INSERT INTO work_plans VALUES ('" + kWork + "', 2, '" + test_id('P', 1) + "', 'user', 1);";
  const std::string environment =
      "INSERT INTO work_environments VALUES ('" + kEnvironment + "', '" + kSpace + "', 1, 1, 'b', 'v');";
  const std::vector<Case> cases = {
      {"plans", insert_work(kWork), 32,
       "SELECT '" + kWork + "', i + 1, printf('P%025d', i), 'user', i FROM n", "work_plans",
       "Work plan capacity exceeded"},
      {"events", insert_work(kWork), 2048, "SELECT '" + kWork + "', i, 'user', 0, 'created' FROM n",
       "work_events", "Work event capacity exceeded"},
      {"executions", insert_work(kWork) + plan, 16,
       "SELECT '" + kWork + "', printf('X%025d', i), 2, printf('R%025d', i), 0, 1, 0, 1, 'x' FROM n",
       "work_executions", "Work execution capacity exceeded"},
      {"work receipts", insert_work(kWork), 256,
       "SELECT '" + kWork + "', printf('C%025d', i), zeroblob(32), 'c' FROM n", "work_commands",
       "Work command capacity exceeded"},
      {"authoring receipts", "", 4096, "SELECT printf('A%025d', i), zeroblob(32), 'a' FROM n",
       "work_authoring_commands", "Work authoring command capacity exceeded"},
      {"environments", "", 512, "SELECT printf('E%025d', i), '" + kSpace + "', 1, 1, 'b', 'v' FROM n",
       "work_environments", "Work environment capacity"},
      {"environment receipts", "", 8192,
       "SELECT printf('K%025d', i), zeroblob(32), '" + kEnvironment + "', 1, 1 FROM n",
       "work_environment_commands", "Work environment receipt capacity"},
      {"checkpoints", environment, 64, "SELECT '" + kEnvironment + "', i, zeroblob(32), i + 1 FROM n",
       "work_environment_checkpoints", "Work checkpoint replay window capacity"},
      {"memories", "", 500, "SELECT printf('M%025d', i), 'text', 'fact', NULL, NULL, 0, NULL FROM n",
       "work_memories", "work memory capacity"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    corvane_sqlite::Database database = open_current(dir);
    ASSERT_EQ(failure_of(database, c.setup), "");
    const std::string fill = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                             std::to_string(c.capacity) + ") INSERT INTO " + c.table + " " + c.row_select +
                             ";";
    ASSERT_EQ(failure_of(database, "BEGIN;" + fill + "COMMIT;"), "");
    EXPECT_EQ(count(database, c.table), c.capacity);
    const std::string past = "WITH n(i) AS (SELECT " + std::to_string(c.capacity + 1) + ") INSERT INTO " +
                             c.table + " " + c.row_select + ";";
    EXPECT_EQ(failure_of(database, past), c.message);
    EXPECT_EQ(count(database, c.table), c.capacity);
  }
}

TEST(ProfileWorkTables, RowsOutsideTheirLimitsAreRefused) {
  TempDir dir;
  corvane_sqlite::Database database = open_current(dir);
  ASSERT_EQ(failure_of(database, populate_sql()), "");
  struct Case {
    std::string sql;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"INSERT INTO work_environment_checkpoints VALUES ('" + kEnvironment + "', 2, zeroblob(32), 4);",
       "CHECK constraint failed: applied_revision = expected_revision + 1"},
      {"INSERT INTO work_memories VALUES ('" + test_id('M', 1) +
           "', printf('%.*c', 1121, 'm'), 'fact', NULL,"
           " NULL, 0, NULL);",
       "CHECK constraint failed: length(CAST(text AS BLOB)) BETWEEN 1 AND 1120"},
      {"INSERT INTO work_memories VALUES ('" + test_id('M', 1) + "', 'text', 'rumour', NULL, NULL, 0, NULL);",
       "CHECK constraint failed: kind IN ('preference', 'person', 'project', 'fact')"},
      {"INSERT INTO work_commands VALUES ('" + kWork + "', '" + test_id('C', 9) + "', zeroblob(31), 'c');",
       "CHECK constraint failed: length(request_digest) = 32"},
      {"INSERT INTO work_commands VALUES ('" + kWork + "', '" + test_id('C', 9) +
           "', zeroblob(32), printf('%.*c', 513, 'c'));",
       "CHECK constraint failed: length(CAST(body AS BLOB)) BETWEEN 1 AND 512"},
      {"INSERT INTO work_events VALUES ('" + kWork + "', 2, 'someone', 5, 'created');",
       "CHECK constraint failed: author IN ('user', 'primary_agent', 'other_agent', 'legacy_unknown')"},
      {"INSERT INTO work_context_consent VALUES ('" + kWork + "', 'mail', 1);",
       "CHECK constraint failed: source IN ('history', 'notes', 'tabs')"},
      // A checkpoint one past its expected revision, and a memory of exactly 1,120 bytes, are kept.
      {"INSERT INTO work_environment_checkpoints VALUES ('" + kEnvironment + "', 2, zeroblob(32), 3);", ""},
      {"INSERT INTO work_memories VALUES ('" + test_id('M', 1) +
           "', printf('%.*c', 1120, 'm'), 'fact', NULL,"
           " NULL, 0, NULL);",
       ""},
  };
  for (const Case& c : cases) EXPECT_EQ(failure_of(database, c.sql), c.message) << c.sql;
}

TEST(ProfileWorkTables, DeletionsTakeWhatBelongsToTheRowAndKeepReceipts) {
  TempDir dir;
  corvane_sqlite::Database database = open_current(dir);
  ASSERT_EQ(failure_of(database, populate_sql()), "");
  ASSERT_EQ(failure_of(database, "INSERT INTO work_memories VALUES ('" + test_id('M', 1) +
                                     "', 'likes trains', 'preference', '" + kWork + "', '" + test_id('X', 1) +
                                     "', 5, NULL);"
                                     "INSERT INTO work_context_consent VALUES ('" +
                                     kWork +
                                     "', 'history', 1);"
                                     "INSERT INTO work_context_consent VALUES ('" +
                                     kWork + "', 'tabs', 0);"),
            "");

  ASSERT_EQ(failure_of(database, "DELETE FROM work_environments;"), "");
  EXPECT_EQ(count(database, "work_environment_selection"), 0);
  EXPECT_EQ(count(database, "work_environment_checkpoints"), 0);
  EXPECT_EQ(count(database, "work_environment_commands"), 1);

  ASSERT_EQ(failure_of(database, "DELETE FROM works;"), "");
  EXPECT_EQ(count(database, "work_context_consent"), 0);
  EXPECT_EQ(query_int(database, "SELECT count(*) FROM work_memories WHERE work IS NULL"), 1);
  EXPECT_EQ(query_text(database, "SELECT execution FROM work_memories"), test_id('X', 1));
}

TEST(ProfileWorkTables, TheMemoryIndexFollowsTheTable) {
  TempDir dir;
  corvane_sqlite::Database database = open_current(dir);
  const std::string matches = "SELECT count(*) FROM work_memories_fts WHERE work_memories_fts MATCH ";
  ASSERT_EQ(failure_of(database, "INSERT INTO work_memories VALUES ('" + test_id('M', 1) +
                                     "', 'prefers window seats', 'preference', NULL, NULL, 0, NULL);"
                                     "INSERT INTO work_memories VALUES ('" +
                                     test_id('M', 2) +
                                     "', 'sister lives in Porto', 'person', NULL, NULL, 0, NULL);"),
            "");
  EXPECT_EQ(query_int(database, matches + "'wi*'"), 1);
  EXPECT_EQ(query_int(database, matches + "'porto'"), 1);

  ASSERT_EQ(failure_of(database, "UPDATE work_memories SET text = 'sister lives in Lisbon' WHERE id = '" +
                                     test_id('M', 2) + "';"),
            "");
  EXPECT_EQ(query_int(database, matches + "'porto'"), 0);
  EXPECT_EQ(query_int(database, matches + "'lisbon'"), 1);

  ASSERT_EQ(failure_of(database, "DELETE FROM work_memories WHERE id = '" + test_id('M', 1) + "';"), "");
  EXPECT_EQ(query_int(database, matches + "'wi*'"), 0);
  EXPECT_EQ(
      failure_of(database, "INSERT INTO work_memories_fts (work_memories_fts) VALUES ('integrity-check');"),
      "");
}

TEST(ProfileWorkTables, TheEventRebuildKeepsEveryRowAndAdmitsRuntimeChanges) {
  TempDir dir;
  corvane_sqlite::Database database = open_profile_file(dir / "profile.sqlite");
  apply_profile_steps(database, 1, 26);
  ASSERT_EQ(failure_of(database, insert_work(kWork) + "INSERT INTO work_events VALUES ('" + kWork +
                                     "', 1, 'user', 5, 'created');"
                                     "INSERT INTO work_events VALUES ('" +
                                     kWork +
                                     "', 2, 'primary_agent', 6,"
                                     " 'question_dismissed');"),
            "");
  const std::string runtime =
      "INSERT INTO work_events VALUES ('" + kWork + "', 3, 'user', 7, 'runtime_changed');";
  EXPECT_NE(failure_of(database, runtime), "");

  apply_profile_steps(database, 27, 27);
  EXPECT_EQ(query_text(database,
                       "SELECT group_concat(revision || ':' || author || ':' || recorded_unix_ms || ':'"
                       " || kind, ' ') FROM (SELECT * FROM work_events ORDER BY revision)"),
            "1:user:5:created 2:primary_agent:6:question_dismissed");
  EXPECT_EQ(failure_of(database, runtime), "");
  EXPECT_EQ(failure_of(database, "UPDATE work_events SET kind = 'created'"), "Work events are immutable");
  EXPECT_EQ(query_int(database, "SELECT count(*) FROM sqlite_schema WHERE name = 'work_events_v2'"), 0);
}

}  // namespace
}  // namespace corvane_store::migrations
