#include "corvane_core/work/question.hpp"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_json/record.hpp"

namespace corvane_core::work {
namespace {

using Result = corvane_base::Result<void, WorkFault>;
const Result kQuestionOk{};
const Result kQuestionInvalid = std::unexpected(WorkFault::Invalid);

// An active question opened at revision 5 when the objective was last set at revision 3.
WorkQuestion question_active() {
  return {WorkRevision(5),
          WorkRevision(3),
          WorkQuestionState::Active,
          WorkAuthor::PrimaryAgent,
          std::nullopt,
          ids::WorkQuestionId(static_cast<unsigned __int128>(7)),
          "Which size?",
          {"S", "M"},
          std::nullopt};
}

WorkQuestion question_with(const std::function<void(WorkQuestion&)>& change) {
  WorkQuestion question = question_active();
  change(question);
  return question;
}

void question_answer(WorkQuestion& q) {
  q.state = WorkQuestionState::Answered;
  q.answer = "M";
  q.answer_author = WorkAuthor::User;
}

void question_legacy(WorkQuestion& q) {
  q.basis_revision.reset();
  q.objective_revision.reset();
  q.state = WorkQuestionState::Dismissed;
  q.author = WorkAuthor::LegacyUnknown;
}

TEST(WorkQuestionRules, Validate) {
  struct Case {
    std::string_view label;
    WorkQuestion question;
    Result expected;
  };
  const std::vector<Case> cases = {
      {"active", question_active(), kQuestionOk},
      {"answered", question_with(question_answer), kQuestionOk},
      {"basis revision without objective revision",
       question_with([](auto& q) { q.objective_revision.reset(); }), kQuestionInvalid},
      {"objective revision without basis revision", question_with([](auto& q) { q.basis_revision.reset(); }),
       kQuestionInvalid},
      {"objective revision above the basis",
       question_with([](auto& q) { q.objective_revision = WorkRevision(6); }), kQuestionInvalid},
      {"equal revisions", question_with([](auto& q) { q.objective_revision = WorkRevision(5); }),
       kQuestionOk},
      {"legacy dismissed", question_with(question_legacy), kQuestionOk},
      {"legacy superseded", question_with([](auto& q) {
         question_legacy(q);
         q.state = WorkQuestionState::Superseded;
       }),
       kQuestionOk},
      {"legacy active", question_with([](auto& q) {
         question_legacy(q);
         q.state = WorkQuestionState::Active;
       }),
       kQuestionInvalid},
      {"legacy by the person", question_with([](auto& q) {
         question_legacy(q);
         q.author = WorkAuthor::User;
       }),
       kQuestionInvalid},
      {"answered without an answer", question_with([](auto& q) {
         question_answer(q);
         q.answer.reset();
         q.answer_author.reset();
       }),
       kQuestionInvalid},
      {"active with an answer", question_with([](auto& q) {
         question_answer(q);
         q.state = WorkQuestionState::Active;
       }),
       kQuestionInvalid},
      {"an answer without its author", question_with([](auto& q) {
         question_answer(q);
         q.answer_author.reset();
       }),
       kQuestionInvalid},
      {"an answer author without an answer",
       question_with([](auto& q) { q.answer_author = WorkAuthor::User; }), kQuestionInvalid},
      {"dismissed keeping its answer", question_with([](auto& q) {
         question_answer(q);
         q.state = WorkQuestionState::Dismissed;
       }),
       kQuestionOk},
      {"superseded without an answer",
       question_with([](auto& q) { q.state = WorkQuestionState::Superseded; }), kQuestionOk},
      {"a blank prompt", question_with([](auto& q) { q.prompt = " \t"; }), kQuestionInvalid},
      {"a prompt of 8,192 bytes", question_with([](auto& q) { q.prompt.assign(8'192, 'p'); }), kQuestionOk},
      {"a prompt of 8,193 bytes", question_with([](auto& q) { q.prompt.assign(8'193, 'p'); }),
       kQuestionInvalid},
      {"no options", question_with([](auto& q) { q.options.clear(); }), kQuestionOk},
      {"eight options", question_with([](auto& q) { q.options = {"1", "2", "3", "4", "5", "6", "7", "8"}; }),
       kQuestionOk},
      {"nine options",
       question_with([](auto& q) { q.options = {"1", "2", "3", "4", "5", "6", "7", "8", "9"}; }),
       kQuestionInvalid},
      {"two equal options", question_with([](auto& q) {
         q.options = {"S", "M", "S"};
       }),
       kQuestionInvalid},
      {"an option of 512 bytes", question_with([](auto& q) { q.options = {std::string(512, 'o')}; }),
       kQuestionOk},
      {"an option of 513 bytes", question_with([](auto& q) { q.options = {std::string(513, 'o')}; }),
       kQuestionInvalid},
      {"an answer with a control character", question_with([](auto& q) {
         question_answer(q);
         q.answer = "M\x01";
       }),
       kQuestionInvalid},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(validate(c.question), c.expected) << c.label;
  }
}

TEST(WorkQuestionRules, WrittenFormHasEveryKey) {
  WorkQuestion legacy_question = question_active();
  question_legacy(legacy_question);
  EXPECT_EQ(
      corvane_json::to_json(legacy_question),
      R"({"basis_revision":null,"objective_revision":null,"state":"dismissed","author":"legacy_unknown",)"
      R"("answer_author":null,"id":"00000000000000000000000007","prompt":"Which size?","options":["S","M"],)"
      R"("answer":null})");
  WorkQuestion answered = question_active();
  question_answer(answered);
  const std::string json = corvane_json::to_json(answered);
  EXPECT_EQ(
      json,
      R"({"basis_revision":"5","objective_revision":"3","state":"answered","author":"primary_agent",)"
      R"("answer_author":"user","id":"00000000000000000000000007","prompt":"Which size?","options":["S","M"],)"
      R"("answer":"M"})");
  EXPECT_EQ(corvane_json::from_text<WorkQuestion>(json), answered);
}

}  // namespace
}  // namespace corvane_core::work
