#pragma once
// The identities of a work's durable things. Every kind shares the ULID value and text form (see
// corvane_core/ulid.hpp) and is its own type, so an id of one kind is never taken for another. An identity
// names a thing; it never grants anything: no execution capability, no lease, no admission.
//
// `parse` is the one strict rule every boundary uses: only the canonical upper-case text is accepted (the
// store's text columns, the front end's JSON, the agent's records). A refused text is reported by the JSON
// readers as `invalid_message()`, e.g. "invalid WorkStepId". WorkRuntimeSessionId is written but never
// read back.

#include <span>
#include <string_view>

#include "corvane_core/ulid.hpp"

namespace corvane_core::work::ids {

namespace tags {

#define CORVANE_WORK_ID_TAG(tag_name, json_form, doc)          \
  struct tag_name {                                            \
    static constexpr std::string_view name = #tag_name;        \
    static constexpr std::string_view description = doc;       \
    static constexpr IdReading reading = IdReading::Canonical; \
    static constexpr IdJsonForm json = IdJsonForm::json_form;  \
  }

CORVANE_WORK_ID_TAG(WorkId, ReadWrite, "Durable profile-owned Work identity; never an execution capability.");
CORVANE_WORK_ID_TAG(WorkPlanId, ReadWrite, "Durable plan identity, independent of its immutable revisions.");
CORVANE_WORK_ID_TAG(WorkPlanNodeId, ReadWrite,
                    "Durable responsibility in a draft; not an execution lease or a Task.");
CORVANE_WORK_ID_TAG(WorkQuestionId, ReadWrite, "Durable clarification question identity.");
CORVANE_WORK_ID_TAG(WorkExecutionId, ReadWrite, "Durable execution identity, never a live admission.");
CORVANE_WORK_ID_TAG(WorkAttemptId, ReadWrite, "Exact durable worker attempt identity.");
CORVANE_WORK_ID_TAG(WorkStepId, ReadWrite, "One admitted agent operation inside an execution.");
CORVANE_WORK_ID_TAG(WorkArtifactId, ReadWrite, "Immutable semantic artifact identity.");
CORVANE_WORK_ID_TAG(WorkCommandId, ReadWrite, "Idempotency correlation only, never an entity capability.");
CORVANE_WORK_ID_TAG(WorkPartId, ReadWrite,
                    "One helper's share of a run: a row of the canvas, never a capability.");
CORVANE_WORK_ID_TAG(WorkEnvironmentId, ReadWrite,
                    "Persistent working environment, independent of objective execution.");
CORVANE_WORK_ID_TAG(WorkAreaId, ReadWrite, "Named spatial group, never execution authority.");
CORVANE_WORK_ID_TAG(WorkElementId, ReadWrite, "One resource representation in a Work environment.");
CORVANE_WORK_ID_TAG(WorkRelationId, ReadWrite, "Explicit relationship between two canvas elements.");
CORVANE_WORK_ID_TAG(WorkRuntimeSessionId, WriteOnly,
                    "Store incarnation; never serialized as execution authority.");

#undef CORVANE_WORK_ID_TAG

}  // namespace tags

using WorkId = TypedId<tags::WorkId>;
using WorkPlanId = TypedId<tags::WorkPlanId>;
using WorkPlanNodeId = TypedId<tags::WorkPlanNodeId>;
using WorkQuestionId = TypedId<tags::WorkQuestionId>;
using WorkExecutionId = TypedId<tags::WorkExecutionId>;
using WorkAttemptId = TypedId<tags::WorkAttemptId>;
using WorkStepId = TypedId<tags::WorkStepId>;
using WorkArtifactId = TypedId<tags::WorkArtifactId>;
using WorkCommandId = TypedId<tags::WorkCommandId>;
using WorkPartId = TypedId<tags::WorkPartId>;
using WorkEnvironmentId = TypedId<tags::WorkEnvironmentId>;
using WorkAreaId = TypedId<tags::WorkAreaId>;
using WorkElementId = TypedId<tags::WorkElementId>;
using WorkRelationId = TypedId<tags::WorkRelationId>;
using WorkRuntimeSessionId = TypedId<tags::WorkRuntimeSessionId>;

// Every work identity kind, in the order above (names, descriptions for the front end's typed bindings,
// reader messages).
std::span<const IdKindInfo> all_kinds() noexcept;

}  // namespace corvane_core::work::ids
