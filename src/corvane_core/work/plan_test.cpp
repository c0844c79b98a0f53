#include "corvane_core/work/plan.hpp"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_json/record.hpp"

namespace corvane_core::work {
namespace {

using Result = corvane_base::Result<void, WorkFault>;
const Result kPlanOk{};
const Result kPlanInvalid = std::unexpected(WorkFault::Invalid);
const Result kPlanCapacity = std::unexpected(WorkFault::Capacity);

ids::WorkPlanNodeId plan_node_id(unsigned n) {
  return ids::WorkPlanNodeId(static_cast<unsigned __int128>(n));
}

WorkExpectedOutput plan_output(std::string name, std::size_t description_bytes = 1) {
  return {std::move(name), std::string(description_bytes, 'd'), WorkOutputReview::Mechanical};
}

// Node n depends on the nodes listed and promises one output "out".
WorkPlanNode plan_node(unsigned n, std::vector<unsigned> dependencies = {}) {
  WorkPlanNode result{plan_node_id(n), "objective", {}, {plan_output("out")}};
  for (const unsigned d : dependencies) result.dependencies.push_back(plan_node_id(d));
  return result;
}

WorkPlanDraft plan_draft(std::vector<WorkPlanNode> nodes) {
  return {ids::WorkPlanId(static_cast<unsigned __int128>(99)), std::move(nodes)};
}

// A draft of `count` independent nodes 1..count.
WorkPlanDraft plan_of_free_nodes(unsigned count) {
  std::vector<WorkPlanNode> nodes;
  for (unsigned n = 1; n <= count; ++n) nodes.push_back(plan_node(n));
  return plan_draft(std::move(nodes));
}

WorkPlanDraft plan_changed(WorkPlanDraft base, const std::function<void(WorkPlanDraft&)>& change) {
  change(base);
  return base;
}

TEST(WorkPlanDraftRules, Validate) {
  struct Case {
    std::string_view label;
    WorkPlanDraft draft;
    Result expected;
  };
  const auto one = plan_of_free_nodes(1);
  const std::vector<Case> cases = {
      {"one node", one, kPlanOk},
      {"64 nodes", plan_of_free_nodes(64), kPlanOk},
      {"no nodes", plan_of_free_nodes(0), kPlanInvalid},
      {"65 nodes", plan_of_free_nodes(65), kPlanInvalid},
      {"a chain and a diamond",
       plan_draft({plan_node(1), plan_node(2, {1}), plan_node(3, {1}), plan_node(4, {3, 2})}), kPlanOk},
      {"a dependency listed before its node", plan_draft({plan_node(2, {1}), plan_node(1)}), kPlanOk},
      {"two nodes with one id", plan_draft({plan_node(1), plan_node(1)}), kPlanInvalid},
      {"a node depending on itself", plan_draft({plan_node(1, {1})}), kPlanInvalid},
      {"a dependency listed twice", plan_draft({plan_node(1), plan_node(2, {1, 1})}), kPlanInvalid},
      {"a dependency outside the draft", plan_draft({plan_node(1, {7})}), kPlanInvalid},
      {"two nodes depending on each other", plan_draft({plan_node(1, {2}), plan_node(2, {1})}), kPlanInvalid},
      {"a cycle of three behind a free node",
       plan_draft({plan_node(4), plan_node(1, {3}), plan_node(2, {1}), plan_node(3, {2})}), kPlanInvalid},
      {"16 dependencies",
       plan_changed(plan_of_free_nodes(17),
                    [](auto& d) {
                      for (unsigned n = 1; n <= 16; ++n) d.nodes[16].dependencies.push_back(plan_node_id(n));
                    }),
       kPlanOk},
      {"17 dependencies",
       plan_changed(plan_of_free_nodes(18),
                    [](auto& d) {
                      for (unsigned n = 1; n <= 17; ++n) d.nodes[17].dependencies.push_back(plan_node_id(n));
                    }),
       kPlanInvalid},
      {"no outputs", plan_changed(one, [](auto& d) { d.nodes[0].outputs.clear(); }), kPlanInvalid},
      {"8 outputs",
       plan_changed(one,
                    [](auto& d) {
                      d.nodes[0].outputs.clear();
                      for (char c = 'a'; c < 'a' + 8; ++c)
                        d.nodes[0].outputs.push_back(plan_output(std::string(1, c)));
                    }),
       kPlanOk},
      {"9 outputs",
       plan_changed(one,
                    [](auto& d) {
                      d.nodes[0].outputs.clear();
                      for (char c = 'a'; c < 'a' + 9; ++c)
                        d.nodes[0].outputs.push_back(plan_output(std::string(1, c)));
                    }),
       kPlanInvalid},
      {"two outputs of one node with one name",
       plan_changed(one, [](auto& d) { d.nodes[0].outputs.push_back(plan_output("out")); }), kPlanInvalid},
      {"one output name in two nodes", plan_of_free_nodes(2), kPlanOk},
      {"an output name of 128 bytes",
       plan_changed(one, [](auto& d) { d.nodes[0].outputs[0].name.assign(128, 'n'); }), kPlanOk},
      {"an output name of 129 bytes",
       plan_changed(one, [](auto& d) { d.nodes[0].outputs[0].name.assign(129, 'n'); }), kPlanInvalid},
      {"a description of 2,049 bytes",
       plan_changed(one, [](auto& d) { d.nodes[0].outputs[0].description.assign(2'049, 'd'); }),
       kPlanInvalid},
      {"a blank description", plan_changed(one, [](auto& d) { d.nodes[0].outputs[0].description = " \n"; }),
       kPlanInvalid},
      {"an objective with a carriage return",
       plan_changed(one, [](auto& d) { d.nodes[0].objective = "a\rb"; }), kPlanInvalid},
      {"an objective of 8,193 bytes",
       plan_changed(one, [](auto& d) { d.nodes[0].objective.assign(8'193, 'o'); }), kPlanInvalid},
      // 8,192 + 8 outputs of 1 + 1,023 bytes = 16,384 bytes: at the node limit; one byte more is too much.
      {"a node of 16,384 bytes",
       plan_changed(one,
                    [](auto& d) {
                      d.nodes[0].objective.assign(8'192, 'o');
                      d.nodes[0].outputs.clear();
                      for (char c = 'a'; c < 'a' + 8; ++c)
                        d.nodes[0].outputs.push_back(plan_output(std::string(1, c), 1'023));
                    }),
       kPlanOk},
      {"a node of 16,385 bytes",
       plan_changed(one,
                    [](auto& d) {
                      d.nodes[0].objective.assign(8'192, 'o');
                      d.nodes[0].outputs.clear();
                      for (char c = 'a'; c < 'a' + 8; ++c)
                        d.nodes[0].outputs.push_back(plan_output(std::string(1, c), 1'023));
                      d.nodes[0].outputs[7].description += 'd';
                    }),
       kPlanCapacity},
      {"nine nodes of 16,000 bytes",
       plan_changed(plan_of_free_nodes(9),
                    [](auto& d) {
                      for (auto& n : d.nodes) {
                        n.objective.assign(8'000, 'o');
                        n.outputs = {plan_output("a", 1'999), plan_output("b", 1'999),
                                     plan_output("c", 1'999), plan_output("d", 1'999)};
                      }
                    }),
       kPlanCapacity},
      {"a cycle in a draft over the byte budget",
       plan_changed(plan_draft({plan_node(1, {2}), plan_node(2, {1})}),
                    [](auto& d) {
                      for (int i = 0; i < 7; ++i) d.nodes.push_back(plan_node(static_cast<unsigned>(10 + i)));
                      for (auto& n : d.nodes) {
                        n.objective.assign(8'000, 'o');
                        n.outputs = {plan_output("a", 1'999), plan_output("b", 1'999),
                                     plan_output("c", 1'999), plan_output("d", 1'999)};
                      }
                    }),
       kPlanCapacity},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(validate(c.draft), c.expected) << c.label;
  }
}

TEST(WorkPlanDraftRules, NodeCheckGivesTheNodeSize) {
  const std::vector<WorkExpectedOutput> outputs = {plan_output("ab", 10), plan_output("cde", 20)};
  EXPECT_EQ(check_plan_node("objective", outputs), 9U + 2U + 10U + 3U + 20U);
  EXPECT_EQ(check_plan_node("  ", outputs), std::unexpected(WorkFault::Invalid));
  EXPECT_EQ(check_plan_node("objective", {}), std::unexpected(WorkFault::Invalid));
}

TEST(WorkPlanDraftRules, WrittenForm) {
  WorkPlanDraft plan = plan_draft({plan_node(1), plan_node(2, {1})});
  plan.nodes[1].outputs[0].review = WorkOutputReview::SourceMappedNeedsReview;
  const std::string json = corvane_json::to_json(plan);
  EXPECT_EQ(
      json,
      R"({"id":"00000000000000000000000033","nodes":[)"
      R"({"id":"00000000000000000000000001","objective":"objective","dependencies":[],)"
      R"("outputs":[{"name":"out","description":"d","review":"mechanical"}]},)"
      R"({"id":"00000000000000000000000002","objective":"objective","dependencies":["00000000000000000000000001"],)"
      R"("outputs":[{"name":"out","description":"d","review":"source_mapped_needs_review"}]}]})");
  EXPECT_EQ(corvane_json::from_text<WorkPlanDraft>(json), plan);
}

}  // namespace
}  // namespace corvane_core::work
