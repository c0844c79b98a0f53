#include "corvane_store/work_migration_v2.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_base/temp_dir.hpp"
#include "corvane_core/work/ids.hpp"
#include "corvane_core/work/question.hpp"
#include "corvane_store/schema_test_support.hpp"
#include "corvane_store/work_records.hpp"

namespace corvane_store::work_migration_v2 {
namespace {

using corvane_base::TempDir;
using namespace corvane_store::schema_test_support;

constexpr migrations::Migration kStep26{migrate_profile_26, 26};

// A canonical work identifier text for a small number.
std::string ulid(int number) {
  std::string digits = std::to_string(number);
  return std::string(26 - digits.size(), '0') + digits;
}

std::string sql_text(std::string_view text) {
  return "'" + std::string(text) + "'";
}

std::string json_list(const std::vector<std::string>& items) {
  std::string out = "[";
  for (const std::string& item : items) out += (out.size() > 1 ? ",\"" : "\"") + item + "\"";
  return out + "]";
}

const std::string kWork = ulid(100);
const std::string kOtherWork = ulid(200);
const std::string kPlan = ulid(300);
const std::string kNodeA = ulid(401);
const std::string kNodeB = ulid(402);
const std::string kQuestion = ulid(501);
const std::string kOpenQuestion = ulid(502);

std::string insert_v1_work(std::string_view id, int revision, std::string_view status,
                           std::string_view objective, std::string_view current_plan) {
  return "INSERT INTO works VALUES (" + sql_text(id) + ", 1, " + std::to_string(revision) + ", " +
         sql_text(status) + ", " + sql_text(objective) + ", 1000, 2000, " + std::string(current_plan) + ");";
}

std::string insert_events(std::string_view work, const std::vector<std::pair<int, std::string>>& events) {
  std::string sql;
  for (const auto& [revision, kind] : events)
    sql += "INSERT INTO work_events VALUES (" + sql_text(work) + ", " + std::to_string(revision) + ", " +
           std::to_string(100 + revision) + ", " + sql_text(kind) + ");";
  return sql;
}

std::string node_body(
    std::string_view id, const std::vector<std::string>& dependencies,
    std::string_view outputs = R"([{"name":"Route","description":"The way","review":"mechanical"}])") {
  return R"({"id":")" + std::string(id) + R"(","objective":"Find a route","dependencies":)" +
         json_list(dependencies) + R"(,"outputs":)" + std::string(outputs) + "}";
}

// `count` outputs named "o0", "o1" ... with descriptions of `description_bytes` bytes.
std::string outputs_json(int count, std::size_t description_bytes) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    out += std::string(i == 0 ? "" : ",") + R"({"name":"o)" + std::to_string(i) + R"(","description":")" +
           std::string(description_bytes, 'd') + R"(","review":"mechanical"})";
  }
  return out;
}

std::string insert_node(std::string_view work, int plan, std::string_view id, int position,
                        std::string_view body) {
  return "INSERT INTO work_plan_nodes VALUES (" + sql_text(work) + ", " + std::to_string(plan) + ", " +
         sql_text(id) + ", " + std::to_string(position) + ", " + sql_text(body) + ");";
}

std::string question_body(std::string_view id, std::string_view answer_json,
                          const std::vector<std::string>& options = {"Monday", "Tuesday"}) {
  return R"({"id":")" + std::string(id) + R"(","prompt":"Which day?","options":)" + json_list(options) +
         R"(,"answer":)" + std::string(answer_json) + "}";
}

std::string insert_question(std::string_view work, std::string_view id, int position, std::string_view body) {
  return "INSERT INTO work_questions VALUES (" + sql_text(work) + ", " + sql_text(id) + ", " +
         std::to_string(position) + ", " + sql_text(body) + ");";
}

// A work ready with its plan at its latest revision, its one question answered: the first form's most
// complete work.
std::string planned_work_sql() {
  return insert_v1_work(kWork, 4, "plan_ready", "Plan the trip", "NULL") +
         insert_events(
             kWork,
             {{1, "created"}, {2, "objective_edited"}, {3, "question_opened"}, {4, "question_answered"}}) +
         "INSERT INTO work_plans VALUES (" + sql_text(kWork) + ", 4, " + sql_text(kPlan) + ", 3);" +
         insert_node(kWork, 4, kNodeA, 0, node_body(kNodeA, {})) +
         insert_node(kWork, 4, kNodeB, 1, node_body(kNodeB, {kNodeA})) +
         insert_question(kWork, kQuestion, 0, question_body(kQuestion, "\"Tuesday\"")) +
         "UPDATE works SET current_plan = 4 WHERE id = " + sql_text(kWork) + ";";
}

corvane_sqlite::Database open_version_25(const TempDir& dir) {
  corvane_sqlite::Database database = open_profile_file(dir / "profile.sqlite");
  apply_profile_steps(database, 1, 25);
  return database;
}

TEST(WorkMigrationV2, AProfileWithoutWorksGetsTheCurrentTablesWithAnEmptyCounter) {
  TempDir dir;
  corvane_sqlite::Database database = open_version_25(dir);
  ASSERT_TRUE(migrations::run_step(database, kStep26));
  EXPECT_EQ(query_int(database, "PRAGMA user_version"), 26);
  EXPECT_EQ(payload_bytes(database), 0);
  EXPECT_EQ(query_int(database, "SELECT count(*) FROM pragma_table_info('works') WHERE name = 'lifecycle'"),
            1);
  EXPECT_EQ(query_int(database, "SELECT count(*) FROM sqlite_temp_schema"), 0);
}

TEST(WorkMigrationV2, WorksComeAcrossWithTheirHistoryAndQuestionsBecomeSuperseded) {
  TempDir dir;
  corvane_sqlite::Database database = open_version_25(dir);
  const std::string other_plan = ulid(301);
  const std::string other_node = ulid(403);
  ASSERT_EQ(failure_of(database, planned_work_sql()), "");
  // A work whose plan stands without questions, and one waiting on an open question.
  ASSERT_EQ(
      failure_of(
          database,
          insert_v1_work(kOtherWork, 3, "plan_ready", "Buy a bike", "NULL") +
              insert_events(kOtherWork, {{1, "created"}, {2, "objective_edited"}, {3, "draft_replaced"}}) +
              "INSERT INTO work_plans VALUES (" + sql_text(kOtherWork) + ", 3, " + sql_text(other_plan) +
              ", 2);" + insert_node(kOtherWork, 3, other_node, 0, node_body(other_node, {})) +
              "UPDATE works SET current_plan = 3 WHERE id = " + sql_text(kOtherWork) + ";" +
              insert_v1_work(ulid(600), 2, "needs_input", "Write to Ana", "NULL") +
              insert_events(ulid(600), {{1, "created"}, {2, "question_opened"}}) +
              insert_question(ulid(600), kOpenQuestion, 0, question_body(kOpenQuestion, "null", {}))),
      "");

  ASSERT_TRUE(migrations::run_step(database, kStep26));
  EXPECT_EQ(query_int(database, "PRAGMA user_version"), 26);

  EXPECT_EQ(
      query_text(
          database,
          "SELECT group_concat(id || ' ' || schema_version || ' ' || revision || ' ' || status || ' ' ||"
          " coalesce(current_plan, '-') || ' ' || objective_revision || ' ' || context_revision || ' ' ||"
          " lifecycle || ' ' || objective_author || ' ' || event_floor || ' ' || created_unix_ms || ' ' ||"
          " updated_unix_ms, ' | ') FROM (SELECT * FROM works ORDER BY id)"),
      kWork + " 2 4 draft - 2 4 active legacy_unknown 1 1000 2000 | " + kOtherWork +
          " 2 3 plan_ready 3 2 2 active legacy_unknown 1 1000 2000 | " + ulid(600) +
          " 2 2 draft - 1 2 active legacy_unknown 1 1000 2000");

  const std::string answered =
      R"({"answer":"Tuesday","answer_author":"legacy_unknown","author":"legacy_unknown","basis_revision":null,)"
      R"("id":")" +
      kQuestion +
      R"(","objective_revision":null,"options":["Monday","Tuesday"],"prompt":"Which day?",)"
      R"("state":"superseded"})";
  const std::string open =
      R"({"answer":null,"answer_author":null,"author":"legacy_unknown","basis_revision":null,"id":")" +
      kOpenQuestion +
      R"(","objective_revision":null,"options":[],"prompt":"Which day?","state":"superseded"})";
  EXPECT_EQ(
      query_text(database, "SELECT body FROM work_questions WHERE question_id = " + sql_text(kQuestion)),
      answered);
  EXPECT_EQ(
      query_text(database, "SELECT body FROM work_questions WHERE question_id = " + sql_text(kOpenQuestion)),
      open);

  EXPECT_EQ(query_text(database,
                       "SELECT group_concat(work_id || ':' || revision || ':' || author || ':' ||"
                       " basis_revision, ' ') FROM (SELECT * FROM work_plans ORDER BY work_id)"),
            kWork + ":4:legacy_unknown:3 " + kOtherWork + ":3:legacy_unknown:2");
  EXPECT_EQ(query_text(database, "SELECT body FROM work_plan_nodes WHERE node_id = " + sql_text(kNodeB)),
            node_body(kNodeB, {kNodeA}));
  EXPECT_EQ(query_text(database,
                       "SELECT group_concat(revision || ':' || author || ':' || recorded_unix_ms || ':' ||"
                       " kind, ' ') FROM (SELECT * FROM work_events WHERE work_id = " +
                           sql_text(kWork) + " ORDER BY revision)"),
            "1:legacy_unknown:101:created 2:legacy_unknown:102:objective_edited "
            "3:legacy_unknown:103:question_opened"
            " 4:legacy_unknown:104:question_answered");
  EXPECT_EQ(query_int(database, "SELECT count(*) FROM work_events"), 9);

  // The counter starts again from what the current tables hold, rewritten questions included.
  EXPECT_EQ(payload_bytes(database),
            query_int(database,
                      "SELECT (SELECT sum(length(CAST(objective AS BLOB))) FROM works)"
                      " + (SELECT sum(length(CAST(body AS BLOB))) FROM work_questions)"
                      " + (SELECT sum(length(CAST(body AS BLOB))) FROM work_plan_nodes)"));
  EXPECT_EQ(query_int(database, "SELECT count(*) FROM sqlite_temp_schema"), 0);
  EXPECT_EQ(query_int(database, "SELECT count(*) FROM pragma_foreign_key_check"), 0);
}

TEST(WorkMigrationV2, AnyWorkThatCannotBeProvedStopsTheWholeConversion) {
  struct Case {
    std::string name;
    std::string change;  // applied to a profile holding the planned work
    ConversionFault fault;
  };
  const std::string node_b = "DELETE FROM work_plan_nodes WHERE node_id = " + sql_text(kNodeB) + ";";
  const std::string node_a = "DELETE FROM work_plan_nodes WHERE node_id = " + sql_text(kNodeA) + ";";
  const std::string second_work = insert_v1_work(kOtherWork, 3, "draft", "Buy a bike", "NULL");
  const std::vector<Case> cases = {
      {"counter one byte above the payload", "UPDATE work_payload_usage SET bytes = bytes + 1;",
       ConversionFault::PayloadCounter},
      {"counter one byte below the payload", "UPDATE work_payload_usage SET bytes = bytes - 1;",
       ConversionFault::PayloadCounter},
      {"current plan beside an open question",
       insert_question(kWork, kOpenQuestion, 1, question_body(kOpenQuestion, "null")),
       ConversionFault::Status},
      {"status that does not follow the plan", "UPDATE works SET status = 'draft';", ConversionFault::Status},
      {"events 1, 2 and 4 of a work at revision 3",
       second_work +
           insert_events(kOtherWork, {{1, "created"}, {2, "objective_edited"}, {4, "draft_replaced"}}),
       ConversionFault::Events},
      {"an event of a kind the first form did not know",
       "PRAGMA ignore_check_constraints = ON;" + second_work +
           insert_events(kOtherWork, {{1, "created"}, {2, "archived"}, {3, "draft_replaced"}}) +
           "PRAGMA ignore_check_constraints = OFF;",
       ConversionFault::Events},
      {"two outputs named alike",
       node_b + insert_node(kWork, 4, kNodeB, 1,
                            node_body(kNodeB, {},
                                      R"([{"name":"Route","description":"a","review":"mechanical"},)"
                                      R"({"name":"Route","description":"b","review":"user_acceptance"}])")),
       ConversionFault::NodeOutputs},
      {"a node without outputs", node_b + insert_node(kWork, 4, kNodeB, 1, node_body(kNodeB, {}, "[]")),
       ConversionFault::NodeOutputs},
      {"a node depending on itself", node_b + insert_node(kWork, 4, kNodeB, 1, node_body(kNodeB, {kNodeB})),
       ConversionFault::NodeDependencies},
      {"a dependency outside the plan",
       node_b + insert_node(kWork, 4, kNodeB, 1, node_body(kNodeB, {ulid(499)})),
       ConversionFault::NodeDependencies},
      {"two nodes depending on each other",
       node_a + insert_node(kWork, 4, kNodeA, 0, node_body(kNodeA, {kNodeB})), ConversionFault::NodeCycle},
      {"a gap in node positions", node_b + insert_node(kWork, 4, kNodeB, 2, node_body(kNodeB, {})),
       ConversionFault::NodePosition},
      {"a node whose id is not its row's",
       node_b + insert_node(kWork, 4, kNodeB, 1, node_body(ulid(499), {})), ConversionFault::NodeId},
      {"a plan without nodes",
       "INSERT INTO work_plans VALUES (" + sql_text(kWork) + ", 3, " + sql_text(ulid(301)) + ", 2);",
       ConversionFault::NodeCount},
      {"a current plan below the work's revision",
       "INSERT INTO work_plans VALUES (" + sql_text(kWork) + ", 3, " + sql_text(ulid(301)) + ", 2);" +
           "UPDATE works SET current_plan = 3;",
       ConversionFault::CurrentPlan},
      {"a work at revision 1 with a question",
       insert_v1_work(kOtherWork, 1, "draft", "Buy a bike", "NULL") +
           insert_events(kOtherWork, {{1, "created"}}) +
           insert_question(kOtherWork, ulid(503), 0, question_body(ulid(503), "\"Monday\"")),
       ConversionFault::QuestionBeforePlan},
      {"a question whose id is not its row's",
       "DELETE FROM work_questions;" +
           insert_question(kWork, kQuestion, 0, question_body(ulid(503), "\"Monday\"")),
       ConversionFault::QuestionId},
      {"a question body with an unknown key",
       "DELETE FROM work_questions;" +
           insert_question(kWork, kQuestion, 0,
                           R"({"id":")" + kQuestion + R"(","prompt":"p","options":[],"state":1})"),
       ConversionFault::QuestionBody},
      {"a question string over the scan's limit",
       "DELETE FROM work_questions;" +
           insert_question(kWork, kQuestion, 0,
                           question_body(kQuestion, "\"" + std::string(16385, 'a') + "\"")),
       ConversionFault::QuestionBody},
      {"repeated options",
       "DELETE FROM work_questions;" +
           insert_question(kWork, kQuestion, 0, question_body(kQuestion, "\"Monday\"", {"Monday", "Monday"})),
       ConversionFault::QuestionOptions},
      {"nine options",
       "DELETE FROM work_questions;" +
           insert_question(kWork, kQuestion, 0,
                           question_body(kQuestion, "\"a\"", {"a", "b", "c", "d", "e", "f", "g", "h", "i"})),
       ConversionFault::QuestionOptions},
      {"an answer of white space only",
       "DELETE FROM work_questions;" +
           insert_question(kWork, kQuestion, 0, question_body(kQuestion, "\" \\n \"")),
       ConversionFault::QuestionAnswer},
      {"an objective holding a control character",
       insert_v1_work(kOtherWork, 1, "draft", "Buy\ra bike", "NULL") +
           insert_events(kOtherWork, {{1, "created"}}),
       ConversionFault::Objective},
      {"a plan above the work's revision",
       "INSERT INTO work_plans VALUES (" + sql_text(kWork) + ", 5, " + sql_text(ulid(301)) + ", 4);",
       ConversionFault::PlanRevision},
      {"a plan whose basis is not the revision before",
       "PRAGMA ignore_check_constraints = ON; INSERT INTO work_plans VALUES (" + sql_text(kWork) + ", 3, " +
           sql_text(ulid(301)) + ", 1); PRAGMA ignore_check_constraints = OFF;",
       ConversionFault::PlanRevision},
      {"a plan id in lower case",
       "INSERT INTO work_plans VALUES (" + sql_text(kWork) + ", 3, '01arz3ndektsv4rrffq69g5fav', 2);",
       ConversionFault::PlanId},
      {"a work of another schema version",
       "PRAGMA ignore_check_constraints = ON; UPDATE works SET schema_version = 2;"
       " PRAGMA ignore_check_constraints = OFF;",
       ConversionFault::WorkVersion},
      {"an objective over 8,192 bytes, so the work is not among those read",
       "PRAGMA ignore_check_constraints = ON;" +
           insert_v1_work(kOtherWork, 1, "draft", std::string(8193, 'o'), "NULL") +
           insert_events(kOtherWork, {{1, "created"}}) + "PRAGMA ignore_check_constraints = OFF;",
       ConversionFault::WorkRows},
      {"thirty-three questions",
       "DELETE FROM work_questions; PRAGMA ignore_check_constraints = ON;"
       " WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 32)"
       " INSERT INTO work_questions SELECT " +
           sql_text(kWork) +
           ", printf('%026d', 700 + i), i, printf('{\"id\":\"%026d\",\"prompt\":\"p\",\"options\":[],"
           "\"answer\":\"a\"}', 700 + i) FROM n; PRAGMA ignore_check_constraints = OFF;",
       ConversionFault::QuestionCount},
      {"a gap in question positions",
       "DELETE FROM work_questions;" +
           insert_question(kWork, kQuestion, 1, question_body(kQuestion, "\"Monday\"")),
       ConversionFault::QuestionPosition},
      {"a prompt over 8,192 bytes",
       "DELETE FROM work_questions;" +
           insert_question(kWork, kQuestion, 0,
                           R"({"id":")" + kQuestion + R"(","prompt":")" + std::string(8193, 'p') +
                               R"(","options":[],"answer":"a"})"),
       ConversionFault::QuestionPrompt},
      {"seventeen dependencies",
       node_b + insert_node(kWork, 4, kNodeB, 1, node_body(kNodeB, std::vector<std::string>(17, kNodeA))),
       ConversionFault::NodeDependencyCount},
      {"a node's texts over 16,384 bytes",
       node_b + insert_node(kWork, 4, kNodeB, 1,
                            R"({"id":")" + kNodeB + R"(","objective":")" + std::string(8192, 'o') +
                                R"(","dependencies":[],"outputs":[)" + outputs_json(5, 2000) + "]}"),
       ConversionFault::NodeTextBudget},
      {"a work id in lower case",
       insert_v1_work("01arz3ndektsv4rrffq69g5fav", 1, "draft", "Buy a bike", "NULL") +
           insert_events("01arz3ndektsv4rrffq69g5fav", {{1, "created"}}),
       ConversionFault::WorkId},
  };
  // One profile at version 25 holding the planned work, closed (its log checkpointed) and copied per case.
  TempDir template_dir;
  {
    corvane_sqlite::Database database = open_version_25(template_dir);
    ASSERT_EQ(failure_of(database, planned_work_sql()), "");
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::filesystem::copy_file(template_dir / "profile.sqlite", dir / "profile.sqlite");
    corvane_sqlite::Database database = open_profile_file(dir / "profile.sqlite");
    ASSERT_EQ(failure_of(database, c.change), "");
    const std::string before = query_text(
        database,
        "SELECT group_concat(id || status || coalesce(current_plan, '-'), ',') || (SELECT bytes FROM"
        " work_payload_usage) || (SELECT count(*) FROM work_questions) FROM works");

    auto outcome = migrations::run_step(database, kStep26);
    ASSERT_FALSE(outcome);
    EXPECT_TRUE(is_invalid_work_record(outcome.error()));
    EXPECT_EQ(to_string(outcome.error()),
              std::string(kInvalidWorkRecord) + ": " + std::string(to_string(c.fault)));

    EXPECT_EQ(query_int(database, "PRAGMA user_version"), 25);
    EXPECT_EQ(query_int(database, "SELECT count(*) FROM pragma_table_info('works') WHERE name = 'lifecycle'"),
              0);
    EXPECT_EQ(query_text(database,
                         "SELECT group_concat(id || status || coalesce(current_plan, '-'), ',') ||"
                         " (SELECT bytes FROM work_payload_usage) || (SELECT count(*) FROM work_questions)"
                         " FROM works"),
              before);
    EXPECT_EQ(query_int(database, "SELECT count(*) FROM sqlite_temp_schema"), 0);
  }
}

// The current readers take what the conversion wrote: the rewritten questions pass the question rules as
// closed history, and the nodes, kept as they were, read as the current plan's nodes.
TEST(WorkMigrationV2, TheCurrentReadersAcceptTheConvertedRows) {
  TempDir dir;
  corvane_sqlite::Database database = open_version_25(dir);
  ASSERT_EQ(failure_of(database, planned_work_sql() +
                                     insert_question(kWork, kOpenQuestion, 1,
                                                     question_body(kOpenQuestion, "null", {"Now"})) +
                                     "UPDATE works SET current_plan = NULL, status = 'needs_input';"),
            "");
  ASSERT_TRUE(migrations::run_step(database, kStep26));

  std::vector<work_records::StoredBody> questions;
  {
    auto statement = database.prepare("SELECT body FROM work_questions ORDER BY position");
    ASSERT_TRUE(statement);
    while (statement->step().value_or(false)) questions.emplace_back(std::string(statement->column_text(0)));
  }
  auto read_questions = work_records::read_work_questions(questions);
  ASSERT_TRUE(read_questions) << to_string(read_questions.error());
  ASSERT_EQ(read_questions->size(), 2u);
  for (const corvane_core::work::WorkQuestion& question : *read_questions) {
    EXPECT_EQ(question.state, corvane_core::work::WorkQuestionState::Superseded);
    EXPECT_EQ(question.author, corvane_core::work::WorkAuthor::LegacyUnknown);
  }
  EXPECT_EQ((*read_questions)[0].answer_author, corvane_core::work::WorkAuthor::LegacyUnknown);
  EXPECT_EQ((*read_questions)[1].answer_author, std::nullopt);

  std::vector<work_records::StoredBody> nodes;
  {
    auto statement = database.prepare("SELECT body FROM work_plan_nodes ORDER BY position");
    ASSERT_TRUE(statement);
    while (statement->step().value_or(false)) nodes.emplace_back(std::string(statement->column_text(0)));
  }
  auto plan = corvane_core::work::ids::WorkPlanId::parse(kPlan);
  ASSERT_TRUE(plan);
  auto read_nodes = work_records::read_plan_nodes(*plan, nodes);
  EXPECT_TRUE(read_nodes) << (read_nodes ? "" : to_string(read_nodes.error()));
}

// The runner checks the schema after every step against the one a fresh database reaches, so a converted
// profile must end exactly where a new one does; a refused one keeps its version, and the next attempt
// fails the same way.
TEST(WorkMigrationV2, TheRunnerCarriesConvertedWorksToTheCurrentVersionAndKeepsRefusedOnesAt25) {
  TempDir dir;
  corvane_sqlite::Database converted = open_version_25(dir);
  ASSERT_EQ(failure_of(converted, planned_work_sql()), "");
  ASSERT_TRUE(migrations::apply_migrations(converted, migrations::profile_family()));
  EXPECT_EQ(query_int(converted, "PRAGMA user_version"), migrations::kProfileVersion);
  EXPECT_EQ(
      query_text(converted, "SELECT status || coalesce(current_plan, '-') || context_revision FROM works"),
      "draft-4");

  TempDir other;
  corvane_sqlite::Database refused = open_profile_file(other / "profile.sqlite");
  apply_profile_steps(refused, 1, 25);
  ASSERT_EQ(failure_of(refused, planned_work_sql() + "UPDATE work_payload_usage SET bytes = bytes + 1;"), "");
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto outcome = migrations::apply_migrations(refused, migrations::profile_family());
    ASSERT_FALSE(outcome);
    EXPECT_EQ(to_string(outcome.error()), to_string(invalid_work_record(ConversionFault::PayloadCounter)));
    EXPECT_EQ(query_int(refused, "PRAGMA user_version"), 25);
  }
}

TEST(WorkMigrationV2, SqliteFailuresPassThroughAsTheyAre) {
  TempDir dir;
  corvane_sqlite::Database database = open_version_25(dir);
  ASSERT_EQ(failure_of(database, "DROP TABLE work_questions;"), "");
  auto outcome = migrations::run_step(database, kStep26);
  ASSERT_FALSE(outcome);
  EXPECT_FALSE(is_invalid_work_record(outcome.error()));
  EXPECT_EQ(outcome.error().own_message(), nullptr);
  EXPECT_EQ(to_string(outcome.error()), "SQL logic error: no such table: work_questions");
  EXPECT_EQ(query_int(database, "PRAGMA user_version"), 25);
}

}  // namespace
}  // namespace corvane_store::work_migration_v2
