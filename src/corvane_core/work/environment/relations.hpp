#pragma once
// The relations and decisions of a work environment (relations.records), with the rules a single one must
// pass. The rules that tie them to the environment (their elements exist, ids and links are distinct, at most
// one decision per element, the counts) belong to the environment snapshot.

#include <cstddef>

#include "corvane_base/error.hpp"
#include "corvane_core/work/environment/relations.records.hpp"  // IWYU pragma: export
#include "corvane_core/work/fault.hpp"

namespace corvane_core::work::environment {

inline constexpr std::size_t kMaxDecisionChoiceBytes = 512;

// A relation links two different elements (Invalid otherwise).
corvane_base::Result<void, WorkFault> validate(const WorkRelation& relation);

// The choice passes the work text rule with kMaxDecisionChoiceBytes.
corvane_base::Result<void, WorkFault> validate(const WorkDecision& decision);

}  // namespace corvane_core::work::environment
