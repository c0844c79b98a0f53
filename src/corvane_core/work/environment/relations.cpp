#include "corvane_core/work/environment/relations.hpp"

#include "corvane_core/work/text_rules.hpp"

namespace corvane_core::work::environment {

corvane_base::Result<void, WorkFault> validate(const WorkRelation& relation) {
  if (relation.from == relation.to) return std::unexpected(WorkFault::Invalid);
  return {};
}

corvane_base::Result<void, WorkFault> validate(const WorkDecision& decision) {
  return validate_text(decision.choice, kMaxDecisionChoiceBytes);
}

}  // namespace corvane_core::work::environment
