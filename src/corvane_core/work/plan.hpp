#pragma once
// A work's plan: a small dependency graph of responsibilities (plan.records), and the rules that bind a draft
// before it is kept or used. Pure: the rules answer nothing or the first broken rule, and never repair.

#include <cstddef>
#include <span>
#include <string_view>

#include "corvane_base/error.hpp"
#include "corvane_core/work/fault.hpp"
#include "corvane_core/work/plan.records.hpp"  // IWYU pragma: export

namespace corvane_core::work {

inline constexpr std::size_t kMaxPlanNodes = 64;
inline constexpr std::size_t kMaxNodeDependencies = 16;
inline constexpr std::size_t kMaxNodeOutputs = 8;
inline constexpr std::size_t kMaxObjectiveBytes = 8'192;
inline constexpr std::size_t kMaxOutputNameBytes = 128;
inline constexpr std::size_t kMaxOutputDescriptionBytes = 2'048;
// The bytes of a node's objective and its outputs' names and descriptions together.
inline constexpr std::size_t kMaxNodeBytes = 16'384;
// The same sum over every node of a draft.
inline constexpr std::size_t kMaxDraftBytes = 131'072;

// The check one node's objective and outputs pass, whoever names the node (a draft by id, a proposal by
// key): the objective's text rule, 1 to 8 outputs with valid, distinct names and valid descriptions, and at
// most kMaxNodeBytes in all (Capacity). Gives the node's byte size for the plan-wide total.
corvane_base::Result<std::size_t, WorkFault> check_plan_node(std::string_view objective,
                                                             std::span<const WorkExpectedOutput> outputs);

// 1 to 64 nodes with distinct ids; per node the objective's rule, at most 16 dependencies and 1 to 8 outputs,
// no repeated or self dependency and none outside the draft, then check_plan_node; at most kMaxDraftBytes in
// all (Capacity); and no dependency cycle.
corvane_base::Result<void, WorkFault> validate(const WorkPlanDraft& draft);

}  // namespace corvane_core::work
