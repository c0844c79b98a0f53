#include "corvane_core/work/plan.hpp"

#include <algorithm>
#include <vector>

#include "corvane_core/work/text_rules.hpp"

namespace corvane_core::work {

namespace {

const WorkPlanNode* plan_find_node(const WorkPlanDraft& draft, const ids::WorkPlanNodeId& id) {
  const auto found = std::ranges::find(draft.nodes, id, &WorkPlanNode::id);
  return found == draft.nodes.end() ? nullptr : &*found;
}

// Passes over the nodes in order, each placing every node whose dependencies are all placed, until all are
// placed or a pass places nothing new (then some nodes wait on each other).
bool plan_is_acyclic(const WorkPlanDraft& draft) {
  std::vector<bool> placed(draft.nodes.size(), false);
  std::size_t placed_count = 0;
  const auto is_placed = [&](const ids::WorkPlanNodeId& id) {
    const auto index = static_cast<std::size_t>(plan_find_node(draft, id) - draft.nodes.data());
    return placed[index];
  };
  while (placed_count < draft.nodes.size()) {
    bool progress = false;
    for (std::size_t i = 0; i < draft.nodes.size(); ++i) {
      if (placed[i] || !std::ranges::all_of(draft.nodes[i].dependencies, is_placed)) continue;
      placed[i] = true;
      ++placed_count;
      progress = true;
    }
    if (!progress) return false;
  }
  return true;
}

}  // namespace

corvane_base::Result<std::size_t, WorkFault> check_plan_node(std::string_view objective,
                                                             std::span<const WorkExpectedOutput> outputs) {
  TRY(validate_text(objective, kMaxObjectiveBytes));
  if (outputs.empty() || outputs.size() > kMaxNodeOutputs) return std::unexpected(WorkFault::Invalid);
  std::size_t size = objective.size();
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const WorkExpectedOutput& output = outputs[i];
    TRY(validate_text(output.name, kMaxOutputNameBytes));
    TRY(validate_text(output.description, kMaxOutputDescriptionBytes));
    const auto earlier = outputs.first(i);
    if (std::ranges::find(earlier, output.name, &WorkExpectedOutput::name) != earlier.end()) {
      return std::unexpected(WorkFault::Invalid);
    }
    size += output.name.size() + output.description.size();
  }
  if (size > kMaxNodeBytes) return std::unexpected(WorkFault::Capacity);
  return size;
}

corvane_base::Result<void, WorkFault> validate(const WorkPlanDraft& draft) {
  const auto& nodes = draft.nodes;
  if (nodes.empty() || nodes.size() > kMaxPlanNodes) return std::unexpected(WorkFault::Invalid);
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const auto earlier = std::span(nodes).first(i);
    if (std::ranges::find(earlier, nodes[i].id, &WorkPlanNode::id) != earlier.end()) {
      return std::unexpected(WorkFault::Invalid);
    }
  }
  std::size_t total = 0;
  for (const WorkPlanNode& node : nodes) {
    TRY(validate_text(node.objective, kMaxObjectiveBytes));
    if (node.dependencies.size() > kMaxNodeDependencies || node.outputs.empty() ||
        node.outputs.size() > kMaxNodeOutputs) {
      return std::unexpected(WorkFault::Invalid);
    }
    for (std::size_t d = 0; d < node.dependencies.size(); ++d) {
      const auto& dependency = node.dependencies[d];
      const auto earlier = std::span(node.dependencies).first(d);
      if (dependency == node.id || std::ranges::find(earlier, dependency) != earlier.end() ||
          plan_find_node(draft, dependency) == nullptr) {
        return std::unexpected(WorkFault::Invalid);
      }
    }
    total += TRY(check_plan_node(node.objective, node.outputs));
  }
  if (total > kMaxDraftBytes) return std::unexpected(WorkFault::Capacity);
  if (!plan_is_acyclic(draft)) return std::unexpected(WorkFault::Invalid);
  return {};
}

}  // namespace corvane_core::work
