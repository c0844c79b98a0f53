#pragma once
// The split layout of a stored session, read within fixed bounds: at most 64 branches deep, at most 1,024
// leaves over the whole tree, every ratio finite within 0.05..0.95. The tree read is the core's own Pane;
// only the reading differs from the core's codec, which knows no bounds.
//
// JSON form: {"Leaf": "<item id>"} or {"Branch": {"axis": "Row"|"Col", "ratio": r, "a": pane, "b": pane}}.

#include <cstdint>

#include "corvane_core/split.hpp"
#include "corvane_json/record.hpp"

namespace corvane_store::bounded_json {

using BoundedPane = corvane_core::split::Pane;

inline constexpr std::uint64_t kMaxPaneDepth = 64;
inline constexpr std::uint64_t kMaxPaneLeaves = 1024;
inline constexpr double kMinPaneRatio = 0.05;
inline constexpr double kMaxPaneRatio = 0.95;

// The decoding state of one pane: the tree's leaf counter, shared by every pane of the tree, and the depth.
struct PaneSeed {
  std::uint64_t& leaves;
  std::uint64_t depth = 0;
};

// One pane at the seed's depth; children are read at once, so a child's error comes before its parent's.
corvane_json::Result<BoundedPane> read_pane(corvane_json::TextReader& in, PaneSeed seed);
// A whole tree: a fresh counter at depth 0.
corvane_json::Result<BoundedPane> read_bounded_pane(corvane_json::TextReader& in);

}  // namespace corvane_store::bounded_json
