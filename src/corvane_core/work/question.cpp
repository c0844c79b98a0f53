#include "corvane_core/work/question.hpp"

#include <algorithm>
#include <span>

#include "corvane_core/work/text_rules.hpp"

namespace corvane_core::work {

corvane_base::Result<void, WorkFault> validate(const WorkQuestion& question) {
  const auto invalid = std::unexpected(WorkFault::Invalid);
  const auto& basis = question.basis_revision;
  const auto& objective = question.objective_revision;
  if (basis.has_value() != objective.has_value()) return invalid;
  // Questions from before revisions were kept are closed and of unknown author; nothing else lacks them.
  if (!basis && (is_live(question.state) || question.author != WorkAuthor::LegacyUnknown)) return invalid;
  if (basis && *objective > *basis) return invalid;
  if (question.answer.has_value() != question.answer_author.has_value()) return invalid;
  if (question.state == WorkQuestionState::Answered && !question.answer) return invalid;
  if (question.state == WorkQuestionState::Active && question.answer) return invalid;
  TRY(validate_text(question.prompt, kMaxQuestionPromptBytes));
  if (question.options.size() > kMaxQuestionOptions) return invalid;
  for (std::size_t i = 0; i < question.options.size(); ++i) {
    TRY(validate_text(question.options[i], kMaxQuestionOptionBytes));
    const auto earlier = std::span(question.options).first(i);
    if (std::ranges::find(earlier, question.options[i]) != earlier.end()) return invalid;
  }
  if (question.answer) TRY(validate_text(*question.answer, kMaxQuestionAnswerBytes));
  return {};
}

}  // namespace corvane_core::work
