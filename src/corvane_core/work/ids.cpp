#include "corvane_core/work/ids.hpp"

#include <array>

namespace corvane_core::work::ids {

namespace {

constexpr std::array kWorkIdKinds = {
    WorkId::kind_info(),         WorkPlanId::kind_info(),        WorkPlanNodeId::kind_info(),
    WorkQuestionId::kind_info(), WorkExecutionId::kind_info(),   WorkAttemptId::kind_info(),
    WorkStepId::kind_info(),     WorkArtifactId::kind_info(),    WorkCommandId::kind_info(),
    WorkPartId::kind_info(),     WorkEnvironmentId::kind_info(), WorkAreaId::kind_info(),
    WorkElementId::kind_info(),  WorkRelationId::kind_info(),    WorkRuntimeSessionId::kind_info(),
};

}  // namespace

std::span<const IdKindInfo> all_kinds() noexcept {
  return kWorkIdKinds;
}

}  // namespace corvane_core::work::ids
