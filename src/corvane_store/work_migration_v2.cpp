#include "corvane_store/work_migration_v2.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvane_core/work/ids.hpp"
#include "corvane_core/work/text_rules.hpp"
#include "corvane_json/record.hpp"
#include "corvane_json/writer.hpp"
#include "corvane_sqlite/statement.hpp"
#include "corvane_store/bounded_json/check_bounds.hpp"
#include "corvane_store/migrations/profile_work.hpp"
#include "corvane_store/work_records_v1.hpp"

namespace corvane_store::work_migration_v2 {

namespace {

using work_records_v1::NodeV1;
using work_records_v1::QuestionV1;

constexpr std::int64_t kV1PayloadBudget = 33'554'432;
constexpr std::int64_t kV1WorkCapacity = 256;
constexpr std::int64_t kV1MaxRevision = 2'048;
constexpr std::size_t kObjectiveBytes = 8'192;
constexpr std::size_t kStoredBodyBytes = 131'072;
constexpr std::size_t kBodyStringLimit = 16'384;
constexpr std::size_t kMaxQuestions = 32;
constexpr std::size_t kPromptBytes = 8'192;
constexpr std::size_t kMaxOptions = 8;
constexpr std::size_t kOptionBytes = 512;
constexpr std::size_t kAnswerBytes = 8'192;
constexpr std::size_t kMaxPlans = 32;
constexpr std::size_t kMaxNodes = 64;
constexpr std::size_t kMaxDependencies = 16;
constexpr std::size_t kMinOutputs = 1;
constexpr std::size_t kMaxOutputs = 8;
constexpr std::size_t kOutputNameBytes = 128;
constexpr std::size_t kOutputDescriptionBytes = 2'048;
constexpr std::size_t kNodeTextBytes = 16'384;
constexpr std::size_t kPlanTextBytes = 131'072;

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

struct ConvertedQuestion {
  std::string id;
  std::int64_t position = 0;
  std::string body;
};

// What each work becomes, kept until the current tables exist.
struct ConvertedWork {
  std::string id;
  std::string status;
  std::optional<std::int64_t> current_plan;
  std::int64_t objective_revision = 1;
  std::int64_t context_revision = 1;
  std::vector<ConvertedQuestion> questions;
};

struct StoredWork {
  std::string id;
  std::int64_t schema_version = 0;
  std::int64_t revision = 0;
  std::string status;
  std::string objective;
  std::optional<std::int64_t> current_plan;
};

struct StoredPlan {
  std::int64_t revision = 0;
  std::optional<std::string> plan_id;  // none when it is not 26 bytes
  std::int64_t basis_revision = 0;
};

std::unexpected<StoreError> conversion_refused(ConversionFault fault) {
  return std::unexpected(invalid_work_record(fault));
}

// A stored text is acceptable when it is within its bytes, holds more than white space, and has no control
// character but tab and line feed: the rule the current work records hold their texts to.
bool migration_v2_acceptable(std::string_view text, std::size_t max_bytes) {
  return corvane_core::work::validate_text(text, max_bytes).has_value();
}

bool migration_v2_is_work_id(std::string_view text) {
  return corvane_core::work::ids::WorkId::parse(text).has_value();
}

std::optional<std::string> migration_v2_optional_text(corvane_sqlite::Statement& statement, int column) {
  if (statement.column_is_null(column)) return std::nullopt;
  return std::string(statement.column_text(column));
}

// The scan and the strict decoder every stored body of the first form passes through.
template <class Record>
std::optional<Record> migration_v2_decode(std::string_view body) {
  if (body.size() > kStoredBodyBytes) return std::nullopt;
  if (!bounded_json::check_bounds(body, kBodyStringLimit)) return std::nullopt;
  auto record = corvane_json::from_text<Record>(body);
  if (!record) return std::nullopt;
  return std::move(*record);
}

// The question as the current form keeps it: superseded history whose authors are unknown, written with its
// members in ascending order of their names.
std::string migration_v2_question_body(const QuestionV1& question) {
  std::string out;
  corvane_json::Writer writer(out);
  corvane_json::ObjectWriter object(writer);
  object.field("answer", question.answer);
  object.field("answer_author",
               question.answer ? std::optional<std::string>("legacy_unknown") : std::nullopt);
  object.field("author", std::string_view("legacy_unknown"));
  object.field("basis_revision", std::optional<std::string>());
  object.field("id", question.id);
  object.field("objective_revision", std::optional<std::string>());
  object.field("options", question.options);
  object.field("prompt", question.prompt);
  object.field("state", std::string_view("superseded"));
  object.end();
  return out;
}

// The stored counter must equal the bytes it claims to count, within the first form's budget.
corvane_base::Result<void, StoreError> migration_v2_check_budget(corvane_sqlite::Database& database) {
  auto statement =
      TRY(database.prepare("SELECT (SELECT bytes FROM work_payload_usage WHERE id = 1),"
                           " (SELECT coalesce(sum(length(CAST(objective AS BLOB))), 0) FROM works)"
                           " + (SELECT coalesce(sum(length(CAST(body AS BLOB))), 0) FROM work_questions)"
                           " + (SELECT coalesce(sum(length(CAST(body AS BLOB))), 0) FROM work_plan_nodes)"));
  if (!TRY(statement.step()) || statement.column_is_null(0))
    return conversion_refused(ConversionFault::PayloadCounter);
  const std::int64_t stored = statement.column_int(0);
  const std::int64_t counted = statement.column_int(1);
  if (stored != counted || stored > kV1PayloadBudget)
    return conversion_refused(ConversionFault::PayloadCounter);
  return {};
}

// The works within the bounds of their columns, and proof that no other work exists.
corvane_base::Result<std::vector<StoredWork>, StoreError> migration_v2_read_works(
    corvane_sqlite::Database& database) {
  std::vector<StoredWork> works;
  {
    auto statement = TRY(
        database.prepare("SELECT id, schema_version, revision, status, objective, current_plan FROM works"
                         " WHERE length(CAST(id AS BLOB)) = 26 AND length(CAST(objective AS BLOB)) <= 8192"
                         " ORDER BY id LIMIT 257"));
    while (TRY(statement.step())) {
      StoredWork work;
      work.id = std::string(statement.column_text(0));
      work.schema_version = statement.column_int(1);
      work.revision = statement.column_int(2);
      work.status = std::string(statement.column_text(3));
      work.objective = std::string(statement.column_text(4));
      if (!statement.column_is_null(5)) work.current_plan = statement.column_int(5);
      works.push_back(std::move(work));
    }
  }
  auto count = TRY(database.prepare("SELECT count(*) FROM works"));
  TRY(count.step());
  const std::int64_t all = count.column_int(0);
  if (all != static_cast<std::int64_t>(works.size()) || all > kV1WorkCapacity)
    return conversion_refused(ConversionFault::WorkRows);
  return works;
}

// Reads and checks the work's questions; answers them rewritten, and whether one of them is still open.
corvane_base::Result<std::pair<std::vector<ConvertedQuestion>, bool>, StoreError> migration_v2_questions(
    corvane_sqlite::Database& database, const StoredWork& work) {
  auto statement = TRY(database.prepare(
      "SELECT CASE WHEN length(CAST(question_id AS BLOB)) = 26 THEN question_id END, position,"
      " CASE WHEN length(CAST(body AS BLOB)) <= 131072 THEN body END"
      " FROM work_questions WHERE work_id = ?1 ORDER BY position LIMIT 33"));
  TRY(statement.bind_text(1, work.id));
  std::vector<ConvertedQuestion> questions;
  bool open = false;
  while (TRY(statement.step())) {
    const std::optional<std::string> row_id = migration_v2_optional_text(statement, 0);
    const std::int64_t position = statement.column_int(1);
    if (statement.column_is_null(2)) return conversion_refused(ConversionFault::QuestionBody);
    const std::optional<QuestionV1> question = migration_v2_decode<QuestionV1>(statement.column_text(2));
    if (!question) return conversion_refused(ConversionFault::QuestionBody);
    if (!migration_v2_is_work_id(question->id) || question->id != row_id)
      return conversion_refused(ConversionFault::QuestionId);
    if (!migration_v2_acceptable(question->prompt, kPromptBytes))
      return conversion_refused(ConversionFault::QuestionPrompt);
    if (position != static_cast<std::int64_t>(questions.size()))
      return conversion_refused(ConversionFault::QuestionPosition);
    // A question is asked about a draft the work already has, so it cannot stand at the first revision.
    if (work.revision < 2) return conversion_refused(ConversionFault::QuestionBeforePlan);
    if (question->options.size() > kMaxOptions) return conversion_refused(ConversionFault::QuestionOptions);
    std::set<std::string_view> options;
    for (const std::string& option : question->options) {
      if (!migration_v2_acceptable(option, kOptionBytes) || !options.insert(option).second)
        return conversion_refused(ConversionFault::QuestionOptions);
    }
    if (question->answer && !migration_v2_acceptable(*question->answer, kAnswerBytes))
      return conversion_refused(ConversionFault::QuestionAnswer);
    if (!question->answer) open = true;
    std::string body = migration_v2_question_body(*question);
    if (body.size() > kStoredBodyBytes) return conversion_refused(ConversionFault::ConvertedQuestion);
    questions.push_back(ConvertedQuestion{question->id, position, std::move(body)});
  }
  if (questions.size() > kMaxQuestions) return conversion_refused(ConversionFault::QuestionCount);
  return std::pair(std::move(questions), open);
}

// The node check of one plan: each node's body, identity, position and texts, then the plan's shape and its
// dependency graph.
corvane_base::Result<void, StoreError> validate_v1_plan_nodes(corvane_sqlite::Database& database,
                                                              std::string_view work_id,
                                                              std::int64_t revision) {
  auto statement = TRY(database.prepare(
      "SELECT CASE WHEN length(CAST(node_id AS BLOB)) = 26 THEN node_id END, position,"
      " CASE WHEN length(CAST(body AS BLOB)) <= 131072 THEN body END"
      " FROM work_plan_nodes WHERE work_id = ?1 AND plan_revision = ?2 ORDER BY position LIMIT 65"));
  TRY(statement.bind_text(1, work_id));
  TRY(statement.bind_int(2, revision));
  std::vector<NodeV1> nodes;
  std::size_t plan_text = 0;
  while (TRY(statement.step())) {
    const std::optional<std::string> row_id = migration_v2_optional_text(statement, 0);
    const std::int64_t position = statement.column_int(1);
    if (statement.column_is_null(2)) return conversion_refused(ConversionFault::NodeBody);
    std::optional<NodeV1> node = migration_v2_decode<NodeV1>(statement.column_text(2));
    if (!node) return conversion_refused(ConversionFault::NodeBody);
    if (!migration_v2_is_work_id(node->id) || node->id != row_id)
      return conversion_refused(ConversionFault::NodeId);
    if (position != static_cast<std::int64_t>(nodes.size()))
      return conversion_refused(ConversionFault::NodePosition);
    if (node->dependencies.size() > kMaxDependencies)
      return conversion_refused(ConversionFault::NodeDependencyCount);
    if (!migration_v2_acceptable(node->objective, kObjectiveBytes))
      return conversion_refused(ConversionFault::NodeObjective);
    if (node->outputs.size() < kMinOutputs || node->outputs.size() > kMaxOutputs)
      return conversion_refused(ConversionFault::NodeOutputs);
    std::set<std::string_view> names;
    std::size_t node_text = node->objective.size();
    for (const work_records_v1::OutputV1& output : node->outputs) {
      if (!migration_v2_acceptable(output.name, kOutputNameBytes) ||
          !migration_v2_acceptable(output.description, kOutputDescriptionBytes) ||
          !names.insert(output.name).second)
        return conversion_refused(ConversionFault::NodeOutputs);
      node_text += output.name.size() + output.description.size();
    }
    plan_text += node_text;
    if (node_text > kNodeTextBytes || plan_text > kPlanTextBytes)
      return conversion_refused(ConversionFault::NodeTextBudget);
    nodes.push_back(std::move(*node));
  }
  if (nodes.empty() || nodes.size() > kMaxNodes) return conversion_refused(ConversionFault::NodeCount);

  std::set<std::string_view> ids;
  for (const NodeV1& node : nodes) {
    if (!ids.insert(node.id).second) return conversion_refused(ConversionFault::NodeIdRepeated);
  }
  for (const NodeV1& node : nodes) {
    std::set<std::string_view> dependencies;
    for (const std::string& dependency : node.dependencies) {
      if (dependency == node.id || !ids.contains(dependency) || !dependencies.insert(dependency).second)
        return conversion_refused(ConversionFault::NodeDependencies);
    }
  }
  // Passes over the nodes, each resolving the nodes whose dependencies are all resolved, until one resolves
  // nothing new: whatever is left then stands on a cycle.
  std::set<std::string_view> resolved;
  for (bool progress = true; progress && resolved.size() < nodes.size();) {
    progress = false;
    for (const NodeV1& node : nodes) {
      if (resolved.contains(node.id)) continue;
      const bool ready = std::ranges::all_of(
          node.dependencies, [&](const std::string& dependency) { return resolved.contains(dependency); });
      if (ready) {
        resolved.insert(node.id);
        progress = true;
      }
    }
  }
  if (resolved.size() != nodes.size()) return conversion_refused(ConversionFault::NodeCycle);
  return {};
}

corvane_base::Result<void, StoreError> migration_v2_plans(corvane_sqlite::Database& database,
                                                          const StoredWork& work) {
  std::vector<StoredPlan> plans;
  {
    auto statement = TRY(database.prepare(
        "SELECT revision, CASE WHEN length(CAST(plan_id AS BLOB)) = 26 THEN plan_id END, basis_revision"
        " FROM work_plans WHERE work_id = ?1 ORDER BY revision LIMIT 33"));
    TRY(statement.bind_text(1, work.id));
    while (TRY(statement.step())) {
      plans.push_back(StoredPlan{statement.column_int(0), migration_v2_optional_text(statement, 1),
                                 statement.column_int(2)});
    }
  }
  if (plans.size() > kMaxPlans) return conversion_refused(ConversionFault::PlanCount);
  if (work.current_plan) {
    const bool stored = std::ranges::any_of(
        plans, [&](const StoredPlan& plan) { return plan.revision == *work.current_plan; });
    if (*work.current_plan != work.revision || !stored)
      return conversion_refused(ConversionFault::CurrentPlan);
  }
  for (const StoredPlan& plan : plans) {
    if (!plan.plan_id || !migration_v2_is_work_id(*plan.plan_id))
      return conversion_refused(ConversionFault::PlanId);
    if (plan.revision <= 1 || plan.revision > work.revision || plan.revision != plan.basis_revision + 1)
      return conversion_refused(ConversionFault::PlanRevision);
    TRY(validate_v1_plan_nodes(database, work.id, plan.revision));
  }
  return {};
}

// The events must be the work's whole history of the first form: revisions 1 to the work's own, each of a
// kind that form knew. Answers the revision of the last objective edit (1 when there was none).
corvane_base::Result<std::int64_t, StoreError> migration_v2_events(corvane_sqlite::Database& database,
                                                                   const StoredWork& work) {
  auto statement = TRY(database.prepare(
      "SELECT count(*), min(revision), max(revision),"
      " coalesce(sum(kind IN ('created', 'objective_edited', 'question_opened', 'question_answered',"
      " 'draft_replaced')), 0),"
      " coalesce(max(CASE WHEN kind = 'objective_edited' THEN revision END), 1)"
      " FROM work_events WHERE work_id = ?1"));
  TRY(statement.bind_text(1, work.id));
  TRY(statement.step());
  const std::int64_t count = statement.column_int(0);
  const bool in_order = !statement.column_is_null(1) && statement.column_int(1) == 1 &&
                        statement.column_int(2) == work.revision;
  if (count != work.revision || !in_order || statement.column_int(3) != count)
    return conversion_refused(ConversionFault::Events);
  return statement.column_int(4);
}

corvane_base::Result<ConvertedWork, StoreError> migration_v2_check_work(corvane_sqlite::Database& database,
                                                                        const StoredWork& work) {
  if (!migration_v2_is_work_id(work.id)) return conversion_refused(ConversionFault::WorkId);
  if (!migration_v2_acceptable(work.objective, kObjectiveBytes))
    return conversion_refused(ConversionFault::Objective);
  if (work.schema_version != 1 || work.revision < 1 || work.revision > kV1MaxRevision)
    return conversion_refused(ConversionFault::WorkVersion);

  auto [questions, open] = TRY(migration_v2_questions(database, work));
  if (open && work.current_plan) return conversion_refused(ConversionFault::Status);
  const std::string_view expected = open ? "needs_input" : work.current_plan ? "plan_ready" : "draft";
  if (work.status != expected) return conversion_refused(ConversionFault::Status);

  TRY(migration_v2_plans(database, work));
  const std::int64_t objective_revision = TRY(migration_v2_events(database, work));

  ConvertedWork converted;
  converted.id = work.id;
  converted.objective_revision = objective_revision;
  if (questions.empty()) {
    converted.status = work.status;
    converted.current_plan = work.current_plan;
    converted.context_revision = objective_revision;
  } else {
    // Questions of the first form were answered against drafts the current form cannot tell apart, so the
    // work starts again from a draft whose context is everything it has seen.
    converted.status = "draft";
    converted.context_revision = work.revision;
  }
  converted.questions = std::move(questions);
  return converted;
}

corvane_base::Result<void, StoreError> migration_v2_write(corvane_sqlite::Database& database,
                                                          const ConvertedWork& work) {
  {
    auto update = TRY(database.prepare(
        "UPDATE works SET status = ?2, current_plan = ?3, objective_revision = ?4, context_revision = ?5"
        " WHERE id = ?1"));
    TRY(update.bind_text(1, work.id));
    TRY(update.bind_text(2, work.status));
    if (work.current_plan) {
      TRY(update.bind_int(3, *work.current_plan));
    } else {
      TRY(update.bind_null(3));
    }
    TRY(update.bind_int(4, work.objective_revision));
    TRY(update.bind_int(5, work.context_revision));
    TRY(update.run());
  }
  for (const ConvertedQuestion& question : work.questions) {
    auto insert = TRY(database.cached(
        "INSERT INTO work_questions (work_id, question_id, position, body) VALUES (?1, ?2, ?3, ?4)"));
    TRY(insert->bind_text(1, work.id));
    TRY(insert->bind_text(2, question.id));
    TRY(insert->bind_int(3, question.position));
    TRY(insert->bind_text(4, question.body));
    TRY(insert->run());
  }
  return {};
}

}  // namespace

std::string_view to_string(ConversionFault fault) {
  switch (fault) {
    case ConversionFault::PayloadCounter:
      return "the payload counter does not match the stored payload";
    case ConversionFault::WorkRows:
      return "the works exceed their limits";
    case ConversionFault::WorkId:
      return "a work id is invalid";
    case ConversionFault::Objective:
      return "a work objective is invalid";
    case ConversionFault::WorkVersion:
      return "a work schema version or revision is invalid";
    case ConversionFault::QuestionBody:
      return "a question body is invalid";
    case ConversionFault::QuestionId:
      return "a question id does not match its row";
    case ConversionFault::QuestionPrompt:
      return "a question prompt is invalid";
    case ConversionFault::QuestionPosition:
      return "question positions are not contiguous";
    case ConversionFault::QuestionBeforePlan:
      return "a work at its first revision has a question";
    case ConversionFault::QuestionOptions:
      return "question options are invalid";
    case ConversionFault::QuestionAnswer:
      return "a question answer is invalid";
    case ConversionFault::ConvertedQuestion:
      return "a converted question exceeds its limit";
    case ConversionFault::QuestionCount:
      return "a work has too many questions";
    case ConversionFault::Status:
      return "a work status does not match its questions and plan";
    case ConversionFault::PlanCount:
      return "a work has too many plans";
    case ConversionFault::CurrentPlan:
      return "a current plan is invalid";
    case ConversionFault::PlanId:
      return "a plan id is invalid";
    case ConversionFault::PlanRevision:
      return "a plan revision is invalid";
    case ConversionFault::NodeBody:
      return "a plan node body is invalid";
    case ConversionFault::NodeId:
      return "a plan node id does not match its row";
    case ConversionFault::NodePosition:
      return "plan node positions are not contiguous";
    case ConversionFault::NodeDependencyCount:
      return "a plan node has too many dependencies";
    case ConversionFault::NodeObjective:
      return "a plan node objective is invalid";
    case ConversionFault::NodeOutputs:
      return "plan node outputs are invalid";
    case ConversionFault::NodeTextBudget:
      return "plan node texts exceed their budget";
    case ConversionFault::NodeCount:
      return "a plan has no nodes or too many";
    case ConversionFault::NodeIdRepeated:
      return "plan node ids repeat";
    case ConversionFault::NodeDependencies:
      return "plan node dependencies are invalid";
    case ConversionFault::NodeCycle:
      return "plan node dependencies form a cycle";
    case ConversionFault::Events:
      return "work events do not match the work's revision";
  }
  return "invalid";
}

StoreError invalid_work_record(ConversionFault fault) {
  return StoreError::message(std::string(kInvalidWorkRecord) + ": " + std::string(to_string(fault)));
}

bool is_invalid_work_record(const StoreError& error) {
  const std::string* own = error.own_message();
  return own != nullptr && own->starts_with(std::string(kInvalidWorkRecord) + ": ");
}

corvane_base::Result<void, StoreError> migrate_profile_26(corvane_sqlite::Database& database) {
  TRY(migration_v2_check_budget(database));
  const std::vector<StoredWork> works = TRY(migration_v2_read_works(database));
  std::vector<ConvertedWork> converted;
  converted.reserve(works.size());
  for (const StoredWork& work : works) {
    ConvertedWork one = TRY(migration_v2_check_work(database, work));
    converted.push_back(std::move(one));
  }

  TRY(database.exec(kSaveAndDropSql));
  TRY(migrations::create_work_tables_v2(database));
  TRY(database.exec(kCopyBackSql));
  for (const ConvertedWork& work : converted) TRY(migration_v2_write(database, work));
  TRY(database.exec(kDropSavedSql));
  return {};
}

}  // namespace corvane_store::work_migration_v2
