#include "corvane_store/work_records.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_base/temp_dir.hpp"
#include "corvane_sqlite/database.hpp"
#include "corvane_sqlite/statement.hpp"

namespace corvane_store::work_records {
namespace {

namespace core = corvane_core::work;
namespace env = corvane_core::work::environment;

constexpr std::string_view kIdA = "01ARZ3NDEKTSV4RRFFQ69G5FAV";
constexpr std::string_view kIdB = "01BX5ZZKBKACTAV9WEVGEMMVRZ";
constexpr std::string_view kIdC = "7ZZZZZZZZZZZZZZZZZZZZZZZZZ";

// Replaces every "A", "B" and "C" standing alone in quotes by the matching identifier, so that the cases
// below stay readable.
std::string with_ids(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '"' && i + 2 < text.size() && text[i + 2] == '"' &&
        (text[i + 1] == 'A' || text[i + 1] == 'B' || text[i + 1] == 'C')) {
      out += '"';
      out += text[i + 1] == 'A' ? kIdA : text[i + 1] == 'B' ? kIdB : kIdC;
      out += '"';
      i += 2;
      continue;
    }
    out += text[i];
  }
  return out;
}

// The decoder's answer reduced to its message: "" for a record read.
template <class T>
std::string message_of(const Decoded<T>& decoded) {
  return decoded ? std::string() : decoded.error().message();
}

struct Case {
  std::string_view label;
  std::function<std::string(std::string_view)> decode;
  std::string_view text;
  std::string expected;  // "" when the text reads
};

const auto kNode = [](std::string_view text) { return message_of(decode_plan_node(text)); };
const auto kOutput = [](std::string_view text) { return message_of(decode_expected_output(text)); };
const auto kQuestion = [](std::string_view text) { return message_of(decode_question(text)); };
const auto kDecision = [](std::string_view text) { return message_of(decode_decision(text)); };
const auto kRelation = [](std::string_view text) { return message_of(decode_relation(text)); };

constexpr std::string_view kOutputJson = R"({"name":"n","description":"d","review":"mechanical"})";

TEST(StoredWorkRecords, EveryFormAndRefusal) {
  const std::vector<Case> cases = {
      // Plan nodes and their outputs.
      {"node object", kNode,
       R"({"id":"A","objective":"o","dependencies":["B"],"outputs":[{"name":"n","description":"d","review":"mechanical"}]})",
       ""},
      {"node keys in any order", kNode, R"({"outputs":[],"dependencies":[],"objective":"o","id":"A"})", ""},
      {"node array", kNode, R"(["A","o",[],[]])", ""},
      {"node array with outputs as arrays", kNode, R"(["A","o",["B"],[["n","d","user_acceptance"]]])", ""},
      {"node array too short", kNode, R"(["A","o"])",
       "invalid length 2, expected struct WorkPlanNode with 4 elements"},
      {"node array too long", kNode, R"(["A","o",[],[],1])", "trailing characters"},
      {"node duplicate key", kNode, R"({"id":"A","id":"A","objective":"o","dependencies":[],"outputs":[]})",
       "duplicate field `id`"},
      {"node unknown key", kNode, R"({"id":"A","objective":"o","dependencies":[],"outputs":[],"note":1})",
       "unknown field `note`, expected one of `id`, `objective`, `dependencies`, `outputs`"},
      {"node missing outputs", kNode, R"({"id":"A","objective":"o","dependencies":[]})",
       "missing field `outputs`"},
      {"node missing keys reported in key order", kNode, R"({"outputs":[],"dependencies":[]})",
       "missing field `id`"},
      {"node id lower case", kNode, R"({"id":"01arz3ndektsv4rrffq69g5fav"})", "invalid WorkPlanNodeId"},
      {"node id of 25 characters", kNode, R"({"id":"01ARZ3NDEKTSV4RRFFQ69G5FA"})", "invalid WorkPlanNodeId"},
      {"node id of 27 characters", kNode, R"({"id":"01ARZ3NDEKTSV4RRFFQ69G5FAVV"})",
       "invalid WorkPlanNodeId"},
      {"node id above the 128-bit range", kNode, R"({"id":"8ZZZZZZZZZZZZZZZZZZZZZZZZZ"})",
       "invalid WorkPlanNodeId"},
      {"dependency fault before a missing key", kNode, R"({"dependencies":["A","x"]})",
       "invalid WorkPlanNodeId"},
      {"output fault before a missing key", kNode, R"({"outputs":[{"name":"n"}]})",
       "missing field `description`"},
      {"node as a string", kNode, R"("A")",
       "invalid type: string \"" + std::string(kIdA) + "\", expected struct WorkPlanNode"},
      {"node objective as a number", kNode, R"({"objective":5})",
       "invalid type: integer `5`, expected a string"},
      {"node dependencies as an object", kNode, R"({"dependencies":{}})",
       "invalid type: map, expected a sequence"},
      {"node trailing text", kNode, R"(["A","o",[],[]] x)", "trailing characters"},
      {"node trailing whitespace", kNode, "[\"A\",\"o\",[],[]] \n\t", ""},
      {"output object", kOutput, kOutputJson, ""},
      {"output review as a one-key object", kOutput,
       R"({"name":"n","description":"d","review":{"source_mapped_needs_review":null}})", ""},
      {"output unknown review", kOutput, R"({"name":"n","description":"d","review":"auto"})",
       "unknown variant `auto`, expected one of `mechanical`, `source_mapped_needs_review`, "
       "`user_acceptance`"},
      {"output review in another case", kOutput, R"({"name":"n","description":"d","review":"Mechanical"})",
       "unknown variant `Mechanical`, expected one of `mechanical`, `source_mapped_needs_review`, "
       "`user_acceptance`"},
      {"output array too short", kOutput, R"(["n","d"])",
       "invalid length 2, expected struct WorkExpectedOutput with 3 elements"},
      {"output unknown key", kOutput, R"({"name":"n","kind":1})",
       "unknown field `kind`, expected one of `name`, `description`, `review`"},
      {"output as null", kOutput, "null", "invalid type: null, expected struct WorkExpectedOutput"},

      // Questions.
      {"question object", kQuestion,
       R"({"basis_revision":"7","objective_revision":"3","state":"answered","author":"primary_agent",
           "answer_author":"user","id":"A","prompt":"p","options":["x","y"],"answer":"x"})",
       ""},
      {"question without its optional keys", kQuestion,
       R"({"state":"active","author":"user","id":"A","prompt":"p","options":[]})", ""},
      {"question without options", kQuestion, R"({"state":"active","author":"user","id":"A","prompt":"p"})",
       "missing field `options`"},
      {"question array", kQuestion, R"([null,null,"dismissed","legacy_unknown",null,"A","p",[],null])", ""},
      {"question array without the optional tail", kQuestion,
       R"([null,null,"dismissed","legacy_unknown",null,"A","p",[]])",
       "invalid length 8, expected struct WorkQuestion with 9 elements"},
      {"question state as a one-key object", kQuestion,
       R"({"state":{"superseded":null},"author":{"other_agent":null},"id":"A","prompt":"p","options":[]})",
       ""},
      {"question unknown state", kQuestion, R"({"state":"open"})",
       "unknown variant `open`, expected one of `active`, `answered`, `superseded`, `dismissed`"},
      {"question unknown author", kQuestion, R"({"author":"bot"})",
       "unknown variant `bot`, expected one of `user`, `primary_agent`, `other_agent`, `legacy_unknown`"},
      {"question id lower case", kQuestion, R"({"id":"01arz3ndektsv4rrffq69g5fav"})",
       "invalid WorkQuestionId"},
      {"question unknown key", kQuestion, R"({"note":1})",
       "unknown field `note`, expected one of `basis_revision`, `objective_revision`, `state`, `author`, "
       "`answer_author`, `id`, `prompt`, `options`, `answer`"},
      {"question duplicate key", kQuestion, R"({"answer":null,"answer":null})", "duplicate field `answer`"},
      {"question as a boolean", kQuestion, "true",
       "invalid type: boolean `true`, expected struct WorkQuestion"},
      {"revision at 2^64 - 1", kQuestion,
       R"({"basis_revision":"18446744073709551615","state":"active","author":"user","id":"A","prompt":"p","options":[]})",
       ""},
      {"revision of zero", kQuestion, R"({"basis_revision":"0"})", "invalid Work revision"},
      {"revision with a leading zero", kQuestion, R"({"basis_revision":"01"})", "invalid Work revision"},
      {"revision with a plus sign", kQuestion, R"({"objective_revision":"+5"})", "invalid Work revision"},
      {"revision empty", kQuestion, R"({"objective_revision":""})", "invalid Work revision"},
      {"revision with a blank", kQuestion, R"({"objective_revision":" 5"})", "invalid Work revision"},
      {"revision past 64 bits", kQuestion, R"({"basis_revision":"18446744073709551616"})",
       "invalid Work revision"},
      {"revision as a number", kQuestion, R"({"basis_revision":5})", "invalid Work revision"},
      {"revision as an object", kQuestion, R"({"basis_revision":{"5":null}})", "invalid Work revision"},

      // Decisions.
      {"decision object", kDecision, R"({"choice":"this one","element":"A"})", ""},
      {"decision array", kDecision, R"(["A","this one"])", ""},
      {"decision with a note", kDecision, R"({"element":"A","choice":"c","note":"n"})",
       "unknown field `note`, expected `element` or `choice`"},
      {"decision array too short", kDecision, R"(["A"])",
       "invalid length 1, expected struct WorkDecision with 2 elements"},
      {"decision missing choice", kDecision, R"({"element":"A"})", "missing field `choice`"},
      {"decision element invalid", kDecision, R"({"element":"A1"})", "invalid WorkElementId"},

      // Relations and their origins.
      {"relation by the person", kRelation,
       R"({"id":"A","from":"B","to":"C","kind":"supports","origin":{"kind":"user"}})", ""},
      {"relation by the agent", kRelation,
       R"({"id":"A","from":"B","to":"C","kind":"depends_on","origin":{"kind":"agent","execution":"A"}})", ""},
      {"origin tag after its keys", kRelation,
       R"({"id":"A","from":"B","to":"C","kind":"uses","origin":{"execution":"A","kind":"agent"}})", ""},
      {"user origin with other keys", kRelation,
       R"({"id":"A","from":"B","to":"C","kind":"uses","origin":{"kind":"user","execution":"A","x":[1]}})",
       ""},
      {"relation array", kRelation, R"(["A","B","C",{"same_as":null},{"kind":"user"}])", ""},
      {"relation array too short", kRelation, R"(["A","B","C","uses"])",
       "invalid length 4, expected struct WorkRelation with 5 elements"},
      {"agent origin without execution", kRelation, R"({"origin":{"kind":"agent"}})",
       "missing field `execution`"},
      {"agent origin with another key", kRelation, R"({"origin":{"kind":"agent","execution":"A","x":1}})",
       "unknown field `x`, expected `execution`"},
      {"agent origin with execution twice", kRelation,
       R"({"origin":{"kind":"agent","execution":"A","execution":"A"}})", "duplicate field `execution`"},
      {"origin without a tag", kRelation, R"({"origin":{"execution":"A"}})", "missing field `kind`"},
      {"origin with another tag", kRelation, R"({"origin":{"kind":"robot"}})",
       "unknown variant `robot`, expected `user` or `agent`"},
      {"origin execution invalid", kRelation, R"({"origin":{"kind":"agent","execution":"x"}})",
       "invalid WorkExecutionId"},
      {"relation kind unknown", kRelation, R"({"kind":"related"})",
       "unknown variant `related`, expected one of `supports`, `uses`, `depends_on`, `same_as`, "
       "`contradicts`"},
      {"relation id invalid", kRelation, R"({"id":"x"})", "invalid WorkRelationId"},
      {"relation end invalid", kRelation, R"({"id":"A","to":"x"})", "invalid WorkElementId"},
      {"relation missing origin", kRelation, R"({"id":"A","from":"B","to":"C","kind":"uses"})",
       "missing field `origin`"},
      {"relation unknown key", kRelation, R"({"label":"x"})",
       "unknown field `label`, expected one of `id`, `from`, `to`, `kind`, `origin`"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.decode(with_ids(c.text)), c.expected) << c.label;
  }
}

TEST(StoredWorkRecords, ReadValuesOfEveryForm) {
  const auto node =
      decode_plan_node(with_ids(R"(["A","plan it",["B","C"],[["n","d",{"user_acceptance":null}]]])"));
  ASSERT_TRUE(node) << node.error().display();
  EXPECT_EQ(node->id.to_string(), kIdA);
  EXPECT_EQ(node->objective, "plan it");
  ASSERT_EQ(node->dependencies.size(), 2U);
  EXPECT_EQ(node->dependencies[1].to_string(), kIdC);
  ASSERT_EQ(node->outputs.size(), 1U);
  EXPECT_EQ(node->outputs[0], (core::WorkExpectedOutput{"n", "d", core::WorkOutputReview::UserAcceptance}));

  // Absent and null optional keys read alike: as none.
  const auto absent =
      decode_question(with_ids(R"({"state":"active","author":"user","id":"A","prompt":"p","options":[]})"));
  const auto nulls = decode_question(with_ids(
      R"({"basis_revision":null,"objective_revision":null,"state":"active","author":"user","answer_author":null,
          "id":"A","prompt":"p","options":[],"answer":null})"));
  ASSERT_TRUE(absent) << absent.error().display();
  ASSERT_TRUE(nulls) << nulls.error().display();
  EXPECT_EQ(*absent, *nulls);
  EXPECT_FALSE(absent->basis_revision || absent->objective_revision || absent->answer_author ||
               absent->answer);

  const auto answered = decode_question(with_ids(
      R"({"basis_revision":"18446744073709551615","objective_revision":"12","state":"answered","author":"other_agent",
          "answer_author":"user","id":"B","prompt":"Which?","options":["a","b"],"answer":"b"})"));
  ASSERT_TRUE(answered) << answered.error().display();
  EXPECT_EQ(answered->basis_revision, core::WorkRevision(18'446'744'073'709'551'615ULL));
  EXPECT_EQ(answered->objective_revision, core::WorkRevision(12));
  EXPECT_EQ(answered->state, core::WorkQuestionState::Answered);
  EXPECT_EQ(answered->author, core::WorkAuthor::OtherAgent);
  EXPECT_EQ(answered->answer_author, core::WorkAuthor::User);
  EXPECT_EQ(answered->options, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(answered->answer, "b");

  const auto by_user = decode_relation(with_ids(
      R"({"id":"A","from":"B","to":"C","kind":"contradicts","origin":{"kind":"user","execution":"A"}})"));
  ASSERT_TRUE(by_user) << by_user.error().display();
  EXPECT_TRUE(std::holds_alternative<env::WorkRelationOrigin::User>(by_user->origin.value));
  EXPECT_EQ(by_user->kind, env::WorkRelationKind::Contradicts);
  const auto by_agent =
      decode_relation(with_ids(R"(["A","B","C","same_as",{"execution":"C","kind":"agent"}])"));
  ASSERT_TRUE(by_agent) << by_agent.error().display();
  const auto* agent = std::get_if<env::WorkRelationOrigin::Agent>(&by_agent->origin.value);
  ASSERT_NE(agent, nullptr);
  EXPECT_EQ(agent->execution.to_string(), kIdC);

  const auto decision = decode_decision(with_ids(R"(["A","the blue one"])"));
  ASSERT_TRUE(decision) << decision.error().display();
  EXPECT_EQ(decision->element.to_string(), kIdA);
  EXPECT_EQ(decision->choice, "the blue one");
}

TEST(StoredWorkRecords, ErrorsCarryTheReadersPosition) {
  const auto unknown = decode_decision(with_ids(R"({"element":"A","choice":"c","note":"n"})"));
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().display(),
            "unknown field `note`, expected `element` or `choice` at line 1 column 59");
  const auto trailing = decode_decision(with_ids("[\"A\",\"c\"]\n}"));
  ASSERT_FALSE(trailing);
  EXPECT_EQ(trailing.error().display(), "trailing characters at line 2 column 1");
}

TEST(StoredWorkRecords, StoredRevisionText) {
  const std::vector<std::pair<std::string_view, std::optional<std::uint64_t>>> cases = {
      {"1", 1},
      {"9223372036854775808", 9'223'372'036'854'775'808ULL},
      {"18446744073709551615", 18'446'744'073'709'551'615ULL},
      {"18446744073709551616", std::nullopt},
      {"0", std::nullopt},
      {"007", std::nullopt},
      {"-1", std::nullopt},
      {"+1", std::nullopt},
      {"1e3", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    const auto revision = parse_stored_revision(text);
    EXPECT_EQ(revision ? std::optional(revision->value()) : std::nullopt, expected) << text;
  }
}

std::string question_json(std::string_view id, std::string_view state, std::string_view prompt = "Which?") {
  return R"({"basis_revision":"4","objective_revision":"2","state":")" + std::string(state) +
         R"(","author":"user","answer_author":null,"id":")" + std::string(id) + R"(","prompt":")" +
         std::string(prompt) + R"(","options":[],"answer":null})";
}

std::string node_json(std::string_view id, std::string_view dependencies, std::string_view objective = "o") {
  return R"({"id":")" + std::string(id) + R"(","objective":")" + std::string(objective) +
         R"(","dependencies":[)" + std::string(dependencies) +
         R"(],"outputs":[{"name":"n","description":"d","review":"mechanical"}]})";
}

// The store's message of a failed read, or "" for a read that succeeded.
template <class T>
std::string store_message_of(const corvane_base::Result<T, StoreError>& read) {
  return read ? std::string() : to_string(read.error());
}

TEST(StoredWorkRecords, ReadWorkQuestions) {
  const std::string active = question_json(kIdA, "active");
  const std::vector<StoredBody> thirty_two(32, active);
  std::vector<StoredBody> thirty_three = thirty_two;
  thirty_three.push_back(active);
  struct ReadCase {
    std::string_view label;
    std::vector<StoredBody> bodies;
    std::string expected;
  };
  const std::vector<ReadCase> cases = {
      {"none", {}, ""},
      {"32 questions", thirty_two, ""},
      {"33 questions", thirty_three, "work questions exceed persistence limit"},
      {"a body over the byte budget", {active, std::nullopt}, "work question exceeds byte budget"},
      {"a string past the scan's limit",
       {question_json(kIdA, "active", std::string(16'385, 'p'))},
       "invalid work question: JSON string exceeds allocation limit"},
      {"a string at the scan's limit, over the prompt's",
       {question_json(kIdA, "active", std::string(16'384, 'p'))},
       "work question is invalid: invalid"},
      {"an unterminated body",
       {active.substr(0, active.size() - 1)},
       "invalid work question: unterminated JSON structure"},
      {"a refused key",
       {R"({"state":"active","note":1})"},
       "invalid work question: unknown field `note`, expected one of `basis_revision`, `objective_revision`, "
       "`state`, `author`, `answer_author`, `id`, `prompt`, `options`, `answer` at line 1 column 24"},
      {"a question against its own rules",
       {question_json(kIdA, "answered")},
       "work question is invalid: invalid"},
      {"a revision past the work model's range",
       {R"({"basis_revision":"18446744073709551615","objective_revision":"1",)"
        R"("state":"active","author":"user","id":")" +
        std::string(kIdA) + R"(","prompt":"p","options":[]})"},
       ""},
  };
  for (const ReadCase& c : cases) {
    EXPECT_EQ(store_message_of(read_work_questions(c.bodies)), c.expected) << c.label;
  }

  const std::vector<StoredBody> two = {question_json(kIdA, "active"), question_json(kIdB, "dismissed")};
  const auto read = read_work_questions(two);
  ASSERT_TRUE(read) << to_string(read.error());
  ASSERT_EQ(read->size(), 2U);
  EXPECT_EQ((*read)[0].id.to_string(), kIdA);
  EXPECT_EQ((*read)[1].state, core::WorkQuestionState::Dismissed);
}

TEST(StoredWorkRecords, ReadPlanNodes) {
  const auto plan = core::ids::WorkPlanId(static_cast<unsigned __int128>(5));
  const std::string q = "\"";
  std::vector<StoredBody> sixty_four;
  for (unsigned n = 1; n <= 65; ++n) {
    sixty_four.push_back(
        node_json(core::ids::WorkPlanNodeId(static_cast<unsigned __int128>(n)).to_string(), ""));
  }
  const std::vector<StoredBody> sixty_five = sixty_four;
  sixty_four.pop_back();
  struct ReadCase {
    std::string_view label;
    std::vector<StoredBody> bodies;
    std::string expected;
  };
  const std::vector<ReadCase> cases = {
      {"a chain", {node_json(kIdA, ""), node_json(kIdB, q + std::string(kIdA) + q)}, ""},
      {"64 nodes", sixty_four, ""},
      {"65 nodes", sixty_five, "work plan nodes exceed persistence limit"},
      {"no nodes", {}, "work plan is invalid: invalid"},
      {"a body over the byte budget",
       {node_json(kIdA, ""), std::nullopt},
       "work plan node exceeds byte budget"},
      {"a decoder refusal",
       {R"(["x","o",[],[]])"},
       "invalid work plan node: invalid WorkPlanNodeId at line 1 column 5"},
      {"trailing text",
       {node_json(kIdA, "") + " x"},
       "invalid work plan node: trailing characters at line 1 column 136"},
      {"a scan refusal before the decoder's",
       {"]"},
       "invalid work plan node: invalid or excessive JSON structure"},
      {"a dependency outside the plan",
       {node_json(kIdA, q + std::string(kIdB) + q)},
       "work plan is invalid: invalid"},
      {"a cycle",
       {node_json(kIdA, q + std::string(kIdB) + q), node_json(kIdB, q + std::string(kIdA) + q)},
       "work plan is invalid: invalid"},
      {"a node over the byte limit",
       {node_json(kIdA, "", std::string(8'193, 'o'))},
       "work plan is invalid: invalid"},
  };
  for (const ReadCase& c : cases) {
    EXPECT_EQ(store_message_of(read_plan_nodes(plan, c.bodies)), c.expected) << c.label;
  }

  const auto read = read_plan_nodes(
      plan, std::vector<StoredBody>{node_json(kIdB, ""), node_json(kIdA, q + std::string(kIdB) + q)});
  ASSERT_TRUE(read) << to_string(read.error());
  EXPECT_EQ(read->id, plan);
  ASSERT_EQ(read->nodes.size(), 2U);
  EXPECT_EQ(read->nodes[0].id.to_string(), kIdB);
  EXPECT_EQ(read->nodes[1].dependencies.at(0).to_string(), kIdB);
}

// The bodies as a work's question rows give them from a real database file: in position order, at most one
// row past the limit, a body only when it is within the byte budget.
std::vector<StoredBody> select_question_bodies(corvane_sqlite::Database& db, std::string_view work) {
  auto select = db.prepare(
      "SELECT CASE WHEN length(CAST(body AS BLOB)) <= 131072 THEN body END FROM work_questions "
      "WHERE work_id = ?1 ORDER BY position LIMIT 33");
  EXPECT_TRUE(select);
  EXPECT_TRUE(select->bind_text(1, work));
  std::vector<StoredBody> bodies;
  while (select->step().value_or(false)) {
    bodies.push_back(select->column_is_null(0) ? std::nullopt
                                               : StoredBody(std::string(select->column_text(0))));
  }
  return bodies;
}

TEST(StoredWorkRecords, QuestionsFromADatabaseFile) {
  corvane_base::TempDir dir("corvane-work-records");
  auto db = corvane_sqlite::Database::open(dir.path() / "profile.sqlite", {});
  ASSERT_TRUE(db);
  ASSERT_TRUE(
      db->exec("CREATE TABLE work_questions (work_id TEXT NOT NULL, position INTEGER NOT NULL, "
               "body TEXT NOT NULL, PRIMARY KEY (work_id, position)) STRICT;"));
  auto insert = db->prepare("INSERT INTO work_questions (work_id, position, body) VALUES (?1, ?2, ?3)");
  ASSERT_TRUE(insert);
  const auto add = [&](std::string_view work, std::int64_t position, const std::string& body) {
    ASSERT_TRUE(insert->bind_text(1, work));
    ASSERT_TRUE(insert->bind_int(2, position));
    ASSERT_TRUE(insert->bind_text(3, body));
    ASSERT_TRUE(insert->run());
    insert->reset();
  };
  // Stored out of position order; read back in it.
  add("w1", 2, question_json(kIdB, "dismissed"));
  add("w1", 1, question_json(kIdA, "active"));
  // Over the byte budget (a long run of blanks after the value): the query leaves the body out.
  add("w2", 1, question_json(kIdA, "active") + std::string(131'072, ' '));

  const auto w1 = read_work_questions(select_question_bodies(*db, "w1"));
  ASSERT_TRUE(w1) << to_string(w1.error());
  ASSERT_EQ(w1->size(), 2U);
  EXPECT_EQ((*w1)[0].id.to_string(), kIdA);
  EXPECT_EQ((*w1)[1].id.to_string(), kIdB);
  EXPECT_EQ(store_message_of(read_work_questions(select_question_bodies(*db, "w2"))),
            "work question exceeds byte budget");
}

}  // namespace
}  // namespace corvane_store::work_records
