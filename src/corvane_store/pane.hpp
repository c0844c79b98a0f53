#pragma once
// The split layout as older sessions stored it: one flat object per pane, {"leaf": "<id>"} for a leaf and
// {"axis": "row"|"col", "ratio": r, "a": pane, "b": pane} for a split. It is read within the same bounds as
// the current layout (64 levels, 1,024 leaves, ratios 0.05..0.95) and keeps the leaf and axis as their
// texts: turning them into identifiers is the legacy import's business.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "corvane_base/error.hpp"
#include "corvane_json/record.hpp"
#include "corvane_store/pane.records.hpp"

namespace corvane_store::pane {

inline constexpr std::uint64_t kMaxStoredDepth = 64;
inline constexpr std::uint64_t kMaxStoredLeaves = 1024;
inline constexpr std::size_t kMaxLeafBytes = 26;

struct StoredPane;

// A split owns both children, never null.
struct StoredSplit {
  std::string axis;  // "row" or "col"
  std::unique_ptr<StoredPane> a;
  std::unique_ptr<StoredPane> b;
  double ratio = 0.5;

  friend bool operator==(const StoredSplit& x, const StoredSplit& y);
};

struct StoredPane {
  struct Leaf {
    std::string item;
    friend bool operator==(const Leaf&, const Leaf&) = default;
  };
  std::variant<Leaf, StoredSplit> value;

  friend bool operator==(const StoredPane&, const StoredPane&) = default;
};

// The decoding state of one legacy pane: the tree's shared leaf counter and the pane's depth.
struct StoredPaneSeed {
  std::uint64_t& leaves;
  std::uint64_t depth = 0;
};

corvane_json::Result<StoredPane> read_stored_pane(corvane_json::TextReader& in, StoredPaneSeed seed);
// A whole tree: a fresh counter at depth 0.
corvane_json::Result<StoredPane> read_stored_pane_tree(corvane_json::TextReader& in);

// A stored legacy pane text: the allocation scan at 16,384 bytes, then one tree with the reader's nesting
// limit off and only whitespace after it. The refusal is the scan's or the decoder's message.
corvane_base::Result<StoredPane, std::string> decode_stored_pane(std::string_view text);

}  // namespace corvane_store::pane
