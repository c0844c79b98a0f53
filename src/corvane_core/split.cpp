#include "corvane_core/split.hpp"

#include <algorithm>
#include <cmath>

namespace corvane_core::split {

Branch::Branch() : a(std::make_unique<Pane>()), b(std::make_unique<Pane>()) {}

Branch::Branch(Axis axis_, double ratio_, Pane a_, Pane b_)
    : axis(axis_),
      ratio(ratio_),
      a(std::make_unique<Pane>(std::move(a_))),
      b(std::make_unique<Pane>(std::move(b_))) {}

Branch::Branch(const Branch& other)
    : axis(other.axis),
      ratio(other.ratio),
      a(std::make_unique<Pane>(*other.a)),
      b(std::make_unique<Pane>(*other.b)) {}

Branch& Branch::operator=(const Branch& other) {
  if (this != &other) *this = Branch(other);
  return *this;
}

Branch::~Branch() = default;

bool operator==(const Branch& x, const Branch& y) {
  return x.axis == y.axis && x.ratio == y.ratio && *x.a == *y.a && *x.b == *y.b;
}

Pane Pane::branch(Axis axis, double ratio, Pane a, Pane b) {
  return Pane{Branch(axis, ratio, std::move(a), std::move(b))};
}

bool Pane::split(ItemId target, ItemId new_item, Axis axis, bool new_first) {
  if (const ItemId* id = as_leaf()) {
    if (*id != target) return false;
    Pane first = leaf(new_first ? new_item : target);
    Pane second = leaf(new_first ? target : new_item);
    value = Branch(axis, kNewRatio, std::move(first), std::move(second));
    return true;
  }
  Branch& node = std::get<Branch>(value);
  return node.a->split(target, new_item, axis, new_first) || node.b->split(target, new_item, axis, new_first);
}

std::optional<Pane> Pane::remove(ItemId id) const {
  if (const ItemId* leaf_id = as_leaf()) {
    if (*leaf_id == id) return std::nullopt;
    return *this;
  }
  const Branch& node = std::get<Branch>(value);
  std::optional<Pane> a = node.a->remove(id);
  std::optional<Pane> b = node.b->remove(id);
  if (!a) return b;
  if (!b) return a;
  return branch(node.axis, node.ratio, std::move(*a), std::move(*b));
}

bool Pane::contains(ItemId id) const {
  if (const ItemId* leaf_id = as_leaf()) return *leaf_id == id;
  const Branch& node = std::get<Branch>(value);
  return node.a->contains(id) || node.b->contains(id);
}

namespace {

void collect_into(const Pane& pane, std::vector<ItemId>& out) {
  if (const ItemId* id = pane.as_leaf()) {
    out.push_back(*id);
    return;
  }
  const Branch& node = std::get<Branch>(pane.value);
  collect_into(*node.a, out);
  collect_into(*node.b, out);
}

double clamp_drag_ratio(double ratio) {
  return std::clamp(ratio, kMinRatio, kMaxRatio);
}

void frames_into(const Pane& pane, Rect bounds, double thickness, std::vector<LeafFrame>& out) {
  if (const ItemId* id = pane.as_leaf()) {
    out.push_back(LeafFrame{*id, bounds});
    return;
  }
  const Branch& node = std::get<Branch>(pane.value);
  const auto [a, b] = divide(bounds, node.axis, node.ratio, thickness);
  frames_into(*node.a, a, thickness, out);
  frames_into(*node.b, b, thickness, out);
}

void dividers_into(const Pane& pane, Rect bounds, double thickness, PanePath& path,
                   std::vector<Divider>& out) {
  const Branch* node = pane.as_branch();
  if (node == nullptr) return;
  const auto [a, b] = divide(bounds, node->axis, node->ratio, thickness);
  Rect strip;
  if (node->axis == Axis::Row) {
    strip = Rect{a.x + a.width, bounds.y, b.x - a.x - a.width, bounds.height};
  } else {
    strip = Rect{bounds.x, a.y + a.height, bounds.width, b.y - a.y - a.height};
  }
  strip.width = std::max(strip.width, 0.0);
  strip.height = std::max(strip.height, 0.0);
  out.push_back(Divider{path, bounds, strip, node->axis});
  path.push_back(0);
  dividers_into(*node->a, a, thickness, path, out);
  path.back() = 1;
  dividers_into(*node->b, b, thickness, path, out);
  path.pop_back();
}

}  // namespace

std::vector<ItemId> Pane::collect_leaves() const {
  std::vector<ItemId> out;
  collect_into(*this, out);
  return out;
}

bool Pane::same_topology(const Pane& other) const {
  if (const ItemId* id = as_leaf()) {
    const ItemId* other_id = other.as_leaf();
    return other_id != nullptr && *id == *other_id;
  }
  const Branch* other_node = other.as_branch();
  if (other_node == nullptr) return false;
  const Branch& node = std::get<Branch>(value);
  return node.axis == other_node->axis && node.a->same_topology(*other_node->a) &&
         node.b->same_topology(*other_node->b);
}

void Pane::set_ratio(std::span<const std::uint8_t> path, double ratio) {
  if (!std::isfinite(ratio)) return;
  Pane* current = this;
  for (const std::uint8_t step : path) {
    Branch* node = std::get_if<Branch>(&current->value);
    if (node == nullptr || step > 1) return;
    current = step == 0 ? node->a.get() : node->b.get();
  }
  if (Branch* node = std::get_if<Branch>(&current->value)) node->ratio = clamp_drag_ratio(ratio);
}

std::size_t Pane::depth() const {
  const Branch* node = as_branch();
  if (node == nullptr) return 0;
  return 1 + std::max(node->a->depth(), node->b->depth());
}

std::pair<Rect, Rect> divide(Rect bounds, Axis axis, double ratio, double thickness) {
  ratio = std::isfinite(ratio) ? std::clamp(ratio, 0.0, 1.0) : 0.5;
  if (axis == Axis::Row) {
    const double free = std::max(bounds.width - thickness, 0.0);
    const double height = std::max(bounds.height, 0.0);
    return {Rect{bounds.x, bounds.y, std::max(ratio * free, 0.0), height},
            Rect{bounds.x + ratio * free + thickness, bounds.y, std::max(free - ratio * free, 0.0), height}};
  }
  const double free = std::max(bounds.height - thickness, 0.0);
  const double width = std::max(bounds.width, 0.0);
  return {Rect{bounds.x, bounds.y, width, std::max(ratio * free, 0.0)},
          Rect{bounds.x, bounds.y + ratio * free + thickness, width, std::max(free - ratio * free, 0.0)}};
}

std::vector<LeafFrame> leaf_frames(const Pane& pane, Rect bounds, double thickness) {
  std::vector<LeafFrame> out;
  frames_into(pane, bounds, thickness, out);
  return out;
}

std::vector<Divider> dividers(const Pane& pane, Rect bounds, double thickness) {
  std::vector<Divider> out;
  PanePath path;
  dividers_into(pane, bounds, thickness, path, out);
  return out;
}

std::optional<Divider> divider_at(const Pane& pane, Rect bounds, double thickness, double x, double y) {
  for (Divider& divider : dividers(pane, bounds, thickness)) {
    if (divider.rect.contains(x, y)) return std::move(divider);
  }
  return std::nullopt;
}

std::optional<Divider> divider_at_path(const Pane& pane, Rect bounds, std::span<const std::uint8_t> path,
                                       double thickness) {
  for (Divider& divider : dividers(pane, bounds, thickness)) {
    if (std::ranges::equal(divider.path, path)) return std::move(divider);
  }
  return std::nullopt;
}

double ratio_for(Axis axis, Rect branch_bounds, double thickness, double x, double y) {
  const double offset = axis == Axis::Row ? x - branch_bounds.x : y - branch_bounds.y;
  const double span = (axis == Axis::Row ? branch_bounds.width : branch_bounds.height) - thickness;
  if (!std::isfinite(offset) || !std::isfinite(span) || span <= 0) return 0.5;
  const double ratio = offset / span;
  if (!std::isfinite(ratio)) return 0.5;
  return clamp_drag_ratio(ratio);
}

std::optional<DropTarget> drop_target(const Pane& pane, Rect bounds, double thickness, double x, double y) {
  const std::vector<LeafFrame> frames = leaf_frames(pane, bounds, thickness);
  const auto hit = std::ranges::find_if(frames, [&](const LeafFrame& f) { return f.rect.contains(x, y); });
  if (hit == frames.end()) return std::nullopt;
  const Rect r = hit->rect;
  if (r.width <= 0 || r.height <= 0) return std::nullopt;

  // The nearest edge as a share of the rectangle; the first of Left, Right, Top, Bottom wins a tie.
  const double shares[] = {(x - r.x) / r.width, (r.x + r.width - x) / r.width, (y - r.y) / r.height,
                           (r.y + r.height - y) / r.height};
  std::size_t nearest = 0;
  for (std::size_t i = 1; i < 4; ++i) {
    if (shares[i] < shares[nearest]) nearest = i;
  }
  const auto edge = static_cast<DropEdge>(nearest);
  const bool horizontal = edge == DropEdge::Left || edge == DropEdge::Right;
  const auto [first, second] = divide(r, horizontal ? Axis::Row : Axis::Col, 0.5, thickness);

  DropTarget target{hit->item, edge, (edge == DropEdge::Left || edge == DropEdge::Top) ? first : second, 0,
                    0};
  switch (edge) {
    case DropEdge::Left:
      target.shift_x = thickness + target.rect.width;
      break;
    case DropEdge::Right:
      target.shift_x = -(thickness + target.rect.width);
      break;
    case DropEdge::Top:
      target.shift_y = thickness + target.rect.height;
      break;
    case DropEdge::Bottom:
      target.shift_y = -(thickness + target.rect.height);
      break;
  }
  return target;
}

}  // namespace corvane_core::split

namespace corvane_json {

namespace {
constexpr DeclarationLocation kSplitLocation{"src/corvane_core/split.hpp", 1, 1};
}  // namespace

Shape Describe<corvane_core::split::Branch>::shape(DescriptionCollection& collection) {
  return collection.register_type(key, {}, false, &build, &body, kSplitLocation);
}

void Describe<corvane_core::split::Branch>::build(DescriptionCollection& collection,
                                                  NamedDescription& description) {
  description.name = "Branch";
  description.module_path = "corvane_core::split";
  description.doc = " A branch divides its rectangle along the axis; `ratio` is the share of `a`.";
  description.body = body(collection);
}

Shape Describe<corvane_core::split::Branch>::body(DescriptionCollection& collection) {
  RecordShape record;
  record.fields.push_back(make_field("axis", describe<corvane_core::split::Axis>(collection), "", {}));
  record.fields.push_back(make_field("ratio", describe<double>(collection), "", {}));
  record.fields.push_back(make_field("a", describe<corvane_core::split::Pane>(collection), "", {}));
  record.fields.push_back(make_field("b", describe<corvane_core::split::Pane>(collection), "", {}));
  return Shape{std::move(record)};
}

Shape Describe<corvane_core::split::Pane>::shape(DescriptionCollection& collection) {
  return collection.register_type(key, {}, false, &build, &body, kSplitLocation);
}

void Describe<corvane_core::split::Pane>::build(DescriptionCollection& collection,
                                                NamedDescription& description) {
  description.name = "Pane";
  description.module_path = "corvane_core::split";
  description.doc = " A split view: a leaf (one tab) or a branch.";
  description.body = body(collection);
}

Shape Describe<corvane_core::split::Pane>::body(DescriptionCollection& collection) {
  UnionShape shape;
  shape.variants.push_back(
      make_variant("Leaf", "", std::vector<ShapeBox>{describe<corvane_core::ids::ItemId>(collection)}, {}));
  shape.variants.push_back(make_variant(
      "Branch", "", std::vector<ShapeBox>{describe<corvane_core::split::Branch>(collection)}, {}));
  set_flag(shape.attributes, attr::kExternal);
  return Shape{std::move(shape)};
}

}  // namespace corvane_json
