#include "corvane_core/work/ids.hpp"

#include <array>
#include <string>
#include <string_view>
#include <type_traits>

#include <gtest/gtest.h>

namespace corvane_core::work::ids {
namespace {

static_assert(!std::is_convertible_v<WorkId, WorkStepId>);
static_assert(!std::is_constructible_v<WorkStepId, WorkId>);
static_assert(!std::is_convertible_v<WorkPlanId, WorkPlanNodeId>);
static_assert(!std::is_convertible_v<WorkElementId, WorkRelationId>);

// Names, descriptions (the front end's typed bindings show them word for word), readers and messages.
TEST(WorkIds, KindsDescriptionsAndReaders) {
  struct Expected {
    std::string_view name;
    std::string_view description;
    bool reader;
  };
  constexpr std::array<Expected, 15> expected = {{
      {"WorkId", "Durable profile-owned Work identity; never an execution capability.", true},
      {"WorkPlanId", "Durable plan identity, independent of its immutable revisions.", true},
      {"WorkPlanNodeId", "Durable responsibility in a draft; not an execution lease or a Task.", true},
      {"WorkQuestionId", "Durable clarification question identity.", true},
      {"WorkExecutionId", "Durable execution identity, never a live admission.", true},
      {"WorkAttemptId", "Exact durable worker attempt identity.", true},
      {"WorkStepId", "One admitted agent operation inside an execution.", true},
      {"WorkArtifactId", "Immutable semantic artifact identity.", true},
      {"WorkCommandId", "Idempotency correlation only, never an entity capability.", true},
      {"WorkPartId", "One helper's share of a run: a row of the canvas, never a capability.", true},
      {"WorkEnvironmentId", "Persistent working environment, independent of objective execution.", true},
      {"WorkAreaId", "Named spatial group, never execution authority.", true},
      {"WorkElementId", "One resource representation in a Work environment.", true},
      {"WorkRelationId", "Explicit relationship between two canvas elements.", true},
      {"WorkRuntimeSessionId", "Store incarnation; never serialized as execution authority.", false},
  }};
  const auto kinds = all_kinds();
  ASSERT_EQ(kinds.size(), expected.size());
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(kinds[i].name, expected[i].name);
    EXPECT_EQ(kinds[i].description, expected[i].description);
    EXPECT_EQ(kinds[i].invalid_message, std::string("invalid ").append(expected[i].name));
    EXPECT_EQ(kinds[i].json, expected[i].reader ? IdJsonForm::ReadWrite : IdJsonForm::WriteOnly);
    EXPECT_EQ(kinds[i].reading, IdReading::Canonical);
  }
  static_assert(WorkStepId::type_name() == "WorkStepId");
  static_assert(!WorkRuntimeSessionId::has_reader() && WorkRuntimeSessionId::has_writer());
}

TEST(WorkIds, GeneratedIdWritesAndParsesBack) {
  const auto now = std::chrono::system_clock::time_point{} + std::chrono::milliseconds(1469918176385);
  const WorkId id = WorkId::generate_at(now);
  EXPECT_EQ(id.time_ms(), 1469918176385U);
  EXPECT_EQ(id.to_string().substr(0, 10), "01ARYZ6S41");
  EXPECT_EQ(WorkId::parse(id.to_string()), id);
  EXPECT_NE(WorkId::generate(), WorkId::generate());
}

}  // namespace
}  // namespace corvane_core::work::ids
