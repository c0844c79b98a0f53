#include "corvane_store/work_records_v1.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_json/record.hpp"

namespace corvane_store::work_records_v1 {
namespace {

// The record read from the text, or the reader's message without its position.
template <class T>
std::string read_outcome(const std::string& text, T* record = nullptr) {
  auto read = corvane_json::from_text<T>(text);
  if (!read) return read.error().message();
  if (record != nullptr) *record = *read;
  return "";
}

TEST(WorkRecordsV1, NodesReadInEitherFormAndTheirOutputsFirst) {
  NodeV1 node;
  ASSERT_EQ(read_outcome<NodeV1>(
                R"({"outputs":[{"review":"user_acceptance","name":"Route","description":"d"},)"
                R"(["Map","m",{"mechanical":null}]],"dependencies":["B"],"objective":"Plan","id":"A"})",
                &node),
            "");
  EXPECT_EQ(node, (NodeV1{"A",
                          "Plan",
                          {"B"},
                          {OutputV1{"Route", "d", ReviewV1::UserAcceptance},
                           OutputV1{"Map", "m", ReviewV1::Mechanical}}}));

  struct Case {
    std::string text;
    std::string outcome;
  };
  const std::vector<Case> cases = {
      {R"(["", "", [], []])", ""},
      {R"(["A", "Plan"])", "invalid length 2, expected struct NodeV1 with 4 elements"},
      {R"({"id":"A","objective":"o","dependencies":[]})", "missing field `outputs`"},
      {R"({"id":"A","id":"B","objective":"o","dependencies":[],"outputs":[]})", "duplicate field `id`"},
      {R"({"id":"A","objective":"o","dependencies":[],"outputs":[],"kind":"x"})",
       "unknown field `kind`, expected one of `id`, `objective`, `dependencies`, `outputs`"},
      // An element is read as it is met, so its fault comes before the node's missing keys.
      {R"({"outputs":[{"name":"n"}]})", "missing field `description`"},
      {R"({"id":"A","objective":"o","dependencies":[],"outputs":[5]})",
       "invalid type: integer `5`, expected struct OutputV1"},
      {R"({"id":"A","objective":"o","dependencies":[],"outputs":[{"name":"n","description":"d","review":"manual"}]})",
       "unknown variant `manual`, expected one of `mechanical`, `source_mapped_needs_review`, "
       "`user_acceptance`"},
      {R"({"id":"A","objective":"o","dependencies":[1],"outputs":[]})",
       "invalid type: integer `1`, expected a string"},
      {R"({"id":"A","objective":"o","dependencies":[],"outputs":[]} x)", "trailing characters"},
  };
  for (const Case& c : cases) EXPECT_EQ(read_outcome<NodeV1>(c.text), c.outcome) << c.text;
}

TEST(WorkRecordsV1, QuestionsReadAnAbsentOrNullAnswerAsOpen) {
  struct Case {
    std::string text;
    std::string outcome;
    std::optional<QuestionV1> record;
  };
  const std::vector<Case> cases = {
      {R"({"id":"","prompt":"Which day?","options":[]})", "", QuestionV1{"", "Which day?", {}, std::nullopt}},
      {R"({"answer":null,"options":["Mon","Tue"],"prompt":"p","id":"Q"})", "",
       QuestionV1{"Q", "p", {"Mon", "Tue"}, std::nullopt}},
      {R"(["Q", "p", [], "Tue"])", "", QuestionV1{"Q", "p", {}, "Tue"}},
      {R"(["Q", "p", []])", "invalid length 3, expected struct QuestionV1 with 4 elements", std::nullopt},
      {R"({"id":"Q","prompt":"p"})", "missing field `options`", std::nullopt},
      {R"({"id":"Q","prompt":"p","options":[],"note":1})",
       "unknown field `note`, expected one of `id`, `prompt`, `options`, `answer`", std::nullopt},
      {R"({"id":"Q","prompt":"p","options":[],"answer":3})", "invalid type: integer `3`, expected a string",
       std::nullopt},
      {R"("Q")", "invalid type: string \"Q\", expected struct QuestionV1", std::nullopt},
  };
  for (const Case& c : cases) {
    QuestionV1 question;
    EXPECT_EQ(read_outcome<QuestionV1>(c.text, &question), c.outcome) << c.text;
    if (c.record) {
      EXPECT_EQ(question, *c.record) << c.text;
    }
  }
}

}  // namespace
}  // namespace corvane_store::work_records_v1
