#pragma once
// A work's clarification question (question.records) and its own rules. The rules that relate a question to
// its work (distinct ids, its revisions against the work's, at most 32 questions) belong to the work's
// snapshot; these are the ones a single stored question must pass.

#include <cstddef>

#include "corvane_base/error.hpp"
#include "corvane_core/work/fault.hpp"
#include "corvane_core/work/question.records.hpp"  // IWYU pragma: export

namespace corvane_core::work {

inline constexpr std::size_t kMaxQuestionPromptBytes = 8'192;
inline constexpr std::size_t kMaxQuestionAnswerBytes = 8'192;
inline constexpr std::size_t kMaxQuestionOptions = 8;
inline constexpr std::size_t kMaxQuestionOptionBytes = 512;

// Active and Answered: the states in which a question still speaks for the current objective.
constexpr bool is_live(WorkQuestionState state) noexcept {
  return state == WorkQuestionState::Active || state == WorkQuestionState::Answered;
}

// In this order, the first broken rule deciding (Invalid unless a text rule says otherwise): both revisions
// present or both none; none only for a closed question by LegacyUnknown; the objective revision not above
// the basis revision; an answer exactly when an answer author; an Answered question has an answer and an
// Active one none; the prompt's text rule; at most 8 options, each valid and distinct; the answer's text
// rule.
corvane_base::Result<void, WorkFault> validate(const WorkQuestion& question);

}  // namespace corvane_core::work
