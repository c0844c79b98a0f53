#pragma once
// Split views: the binary tree of panes a window shows side by side or stacked, whose leaves are tabs, and
// the geometry derived from it (each leaf's rectangle, the draggable dividers, the ratio for a dragged
// divider, where a dropped tab would go). Plain arithmetic on doubles in window points.
//
// Pane holds itself, which the record schemas cannot declare, so its JSON codec and type description are
// written here by hand: {"Leaf": item} or {"Branch": {"axis", "ratio", "a", "b"}}, through the record runtime
// like any union.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "corvane_core/ids.hpp"
#include "corvane_core/ids_json.hpp"
#include "corvane_core/split.records.hpp"
#include "corvane_json/description.hpp"
#include "corvane_json/record.hpp"

namespace corvane_core::split {

using ids::ItemId;

// A new branch divides its rectangle in half; ratios set by dragging stay within these bounds.
inline constexpr double kNewRatio = 0.5;
inline constexpr double kMinRatio = 0.05;
inline constexpr double kMaxRatio = 0.95;
// What a restored split group may hold at most.
inline constexpr std::size_t kMaxDepth = 64;
inline constexpr std::size_t kMaxLeaves = 1024;

// Steps from the root to a branch: 0 enters `a`, 1 enters `b`.
using PanePath = std::vector<std::uint8_t>;

struct Pane;

// A branch divides its rectangle along the axis; `ratio` is the share of `a`. It owns both children, which
// are never null; copies are deep.
struct Branch {
  Axis axis = Axis::Row;
  double ratio = kNewRatio;
  std::unique_ptr<Pane> a;
  std::unique_ptr<Pane> b;

  Branch();
  Branch(Axis axis, double ratio, Pane a, Pane b);
  Branch(const Branch& other);
  Branch(Branch&&) noexcept = default;
  Branch& operator=(const Branch& other);
  Branch& operator=(Branch&&) noexcept = default;
  ~Branch();

  friend bool operator==(const Branch& x, const Branch& y);
};

// A split view: a leaf (one tab) or a branch.
struct Pane {
  using Leaf = ItemId;

  std::variant<Leaf, Branch> value;

  static Pane leaf(ItemId id) { return Pane{id}; }
  static Pane branch(Axis axis, double ratio, Pane a, Pane b);

  const ItemId* as_leaf() const { return std::get_if<Leaf>(&value); }
  const Branch* as_branch() const { return std::get_if<Branch>(&value); }

  // Replaces the first leaf equal to `target` (depth first, `a` before `b`) by a branch of ratio 0.5 whose
  // children are both leaves, `new_item` first when `new_first`. False when `target` is no leaf here.
  bool split(ItemId target, ItemId new_item, Axis axis, bool new_first);
  // The tree without any leaf equal to `id`: a branch that loses one child becomes the other child, one
  // that loses both disappears; none when nothing is left.
  std::optional<Pane> remove(ItemId id) const;
  bool contains(ItemId id) const;
  // Depth first, `a` before `b`.
  std::vector<ItemId> collect_leaves() const;
  // The same shape, axes and tabs; ratios are ignored.
  bool same_topology(const Pane& other) const;
  // Sets the ratio of the branch at the end of `path`, clamped to 0.05..0.95. Nothing changes for a ratio
  // that is not finite, a path that runs into a leaf or has a step other than 0 or 1, or one that ends on a
  // leaf.
  void set_ratio(std::span<const std::uint8_t> path, double ratio);
  // The number of branches on the longest path from the root to a leaf.
  std::size_t depth() const;

  friend bool operator==(const Pane&, const Pane&) = default;
};

struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  // Edges included.
  bool contains(double px, double py) const {
    return px >= x && px <= x + width && py >= y && py <= y + height;
  }

  friend bool operator==(const Rect&, const Rect&) = default;
};

// One per branch: where it stands in the tree, its rectangle, and the strip between its children.
struct Divider {
  PanePath path;
  Rect bounds;
  Rect rect;
  Axis axis = Axis::Row;

  friend bool operator==(const Divider&, const Divider&) = default;
};

struct LeafFrame {
  ItemId item;
  Rect rect;

  friend bool operator==(const LeafFrame&, const LeafFrame&) = default;
};

// In this order of preference on a tie.
enum class DropEdge : std::uint8_t { Left, Right, Top, Bottom };

// Where a tab dropped onto a pane would go: the half of `item`'s rectangle it would take, and how far the
// page already there moves to make room.
struct DropTarget {
  ItemId item;
  DropEdge edge = DropEdge::Left;
  Rect rect;
  double shift_x = 0;
  double shift_y = 0;

  friend bool operator==(const DropTarget&, const DropTarget&) = default;
};

// The two parts of `bounds` a branch of this axis and ratio gives its children, `thickness` apart. A ratio
// is clamped to 0..1; one that is not finite counts as 0.5.
std::pair<Rect, Rect> divide(Rect bounds, Axis axis, double ratio, double thickness);
// Each leaf's rectangle, pre-order, `a` before `b`.
std::vector<LeafFrame> leaf_frames(const Pane& pane, Rect bounds, double thickness);
// Every branch's divider, pre-order.
std::vector<Divider> dividers(const Pane& pane, Rect bounds, double thickness);
// The first divider whose strip holds the point, edges included.
std::optional<Divider> divider_at(const Pane& pane, Rect bounds, double thickness, double x, double y);
std::optional<Divider> divider_at_path(const Pane& pane, Rect bounds, std::span<const std::uint8_t> path,
                                       double thickness);
// The ratio that puts a branch's divider at the point, clamped to 0.05..0.95; 0.5 when it cannot be
// computed (a branch no wider than its divider, numbers that are not finite).
double ratio_for(Axis axis, Rect branch_bounds, double thickness, double x, double y);
std::optional<DropTarget> drop_target(const Pane& pane, Rect bounds, double thickness, double x, double y);

}  // namespace corvane_core::split

template <>
struct corvane_json::Codec<corvane_core::split::Branch> {
  static constexpr CodecKind kind = CodecKind::Record;
  static constexpr std::array<Field, 4> fields = {{{"axis"}, {"ratio"}, {"a"}, {"b"}}};
  static constexpr RecordSpec spec{"Branch", fields, UnknownKeys::Skip, "Pane"};

  static Result<void> read_field(auto& in, std::size_t i, corvane_core::split::Branch& r) {
    switch (i) {
      case 0:
        return read(in, r.axis);
      case 1:
        return read(in, r.ratio);
      case 2:
        return read(in, *r.a);
      default:
        return read(in, *r.b);
    }
  }
  static void write_fields(auto& o, const corvane_core::split::Branch& r) {
    o.field("axis", r.axis);
    o.field("ratio", r.ratio);
    o.field("a", *r.a);
    o.field("b", *r.b);
  }
};

template <>
struct corvane_json::Codec<corvane_core::split::Pane> {
  static constexpr CodecKind kind = CodecKind::ExternalUnion;
  static constexpr std::array<VariantSpec, 2> variants = {{{"Leaf", "Leaf"}, {"Branch", "Branch"}}};
  static constexpr UnionSpec spec{"Pane", {}, variants};
};

template <>
struct corvane_json::Describe<corvane_core::split::Branch> {
  static constexpr std::string_view key = "corvane_core::split::Branch";
  static Shape shape(DescriptionCollection& collection);
  static void build(DescriptionCollection& collection, NamedDescription& description);
  static Shape body(DescriptionCollection& collection);
};

template <>
struct corvane_json::Describe<corvane_core::split::Pane> {
  static constexpr std::string_view key = "corvane_core::split::Pane";
  static Shape shape(DescriptionCollection& collection);
  static void build(DescriptionCollection& collection, NamedDescription& description);
  static Shape body(DescriptionCollection& collection);
};
