#include "corvane_core/split.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_json/description.hpp"
#include "corvane_json/record.hpp"

namespace corvane_core::split {
namespace {

ItemId item(unsigned n) {
  return ItemId(static_cast<unsigned __int128>(n));
}
Pane leaf(unsigned n) {
  return Pane::leaf(item(n));
}

const double kNan = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Every branch's ratio lies within 0..1 and every leaf is a distinct tab.
void expect_well_formed(const Pane& pane) {
  std::vector<ItemId> leaves = pane.collect_leaves();
  std::ranges::sort(leaves);
  EXPECT_EQ(std::ranges::adjacent_find(leaves), leaves.end());
  for (const Divider& d : dividers(pane, Rect{0, 0, 100, 100}, 0)) {
    EXPECT_GE(d.rect.width, 0);
    EXPECT_GE(d.rect.height, 0);
  }
}

TEST(Pane, SplitAndRemove) {
  Pane pane = leaf(1);
  EXPECT_FALSE(pane.split(item(9), item(2), Axis::Row, false));
  EXPECT_EQ(pane, leaf(1));

  ASSERT_TRUE(pane.split(item(1), item(2), Axis::Row, false));
  EXPECT_EQ(pane, Pane::branch(Axis::Row, 0.5, leaf(1), leaf(2)));
  ASSERT_TRUE(pane.split(item(2), item(3), Axis::Col, true));
  EXPECT_EQ(pane, Pane::branch(Axis::Row, 0.5, leaf(1), Pane::branch(Axis::Col, 0.5, leaf(3), leaf(2))));
  EXPECT_EQ(pane.collect_leaves(), (std::vector{item(1), item(3), item(2)}));
  EXPECT_TRUE(pane.contains(item(3)));
  EXPECT_FALSE(pane.contains(item(4)));
  EXPECT_EQ(pane.depth(), 2u);
  expect_well_formed(pane);

  // Removing a leaf lifts its sibling into the parent's place, axis and ratio of the parent dropped.
  EXPECT_EQ(pane.remove(item(3)), Pane::branch(Axis::Row, 0.5, leaf(1), leaf(2)));
  EXPECT_EQ(pane.remove(item(1)), Pane::branch(Axis::Col, 0.5, leaf(3), leaf(2)));
  EXPECT_EQ(pane.remove(item(9)), pane);
  EXPECT_EQ(Pane::branch(Axis::Row, 0.5, leaf(1), leaf(2)).remove(item(2)), leaf(1));
  EXPECT_EQ(leaf(1).remove(item(1)), std::nullopt);
  // Every leaf of the tab goes; a branch that loses both children disappears.
  EXPECT_EQ(
      Pane::branch(Axis::Row, 0.3, Pane::branch(Axis::Col, 0.5, leaf(1), leaf(1)), leaf(2)).remove(item(1)),
      leaf(2));
}

TEST(Pane, SplitTakesTheFirstMatchingLeafDepthFirst) {
  Pane pane = Pane::branch(Axis::Row, 0.5, Pane::branch(Axis::Col, 0.5, leaf(1), leaf(2)), leaf(1));
  ASSERT_TRUE(pane.split(item(1), item(5), Axis::Row, false));
  EXPECT_EQ(pane.collect_leaves(), (std::vector{item(1), item(5), item(2), item(1)}));
}

TEST(Pane, SameTopologyIgnoresRatios) {
  const Pane a = Pane::branch(Axis::Row, 0.2, leaf(1), leaf(2));
  EXPECT_TRUE(a.same_topology(Pane::branch(Axis::Row, 0.9, leaf(1), leaf(2))));
  EXPECT_FALSE(a.same_topology(Pane::branch(Axis::Col, 0.2, leaf(1), leaf(2))));
  EXPECT_FALSE(a.same_topology(Pane::branch(Axis::Row, 0.2, leaf(2), leaf(1))));
  EXPECT_FALSE(a.same_topology(leaf(1)));
  EXPECT_FALSE(leaf(1).same_topology(a));
  EXPECT_TRUE(leaf(1).same_topology(leaf(1)));
}

TEST(Pane, SetRatio) {
  const Pane base = Pane::branch(Axis::Row, 0.5, leaf(1), Pane::branch(Axis::Col, 0.5, leaf(2), leaf(3)));
  struct Case {
    PanePath path;
    double ratio;
    std::optional<double> root;   // the root's ratio after, when it changes
    std::optional<double> inner;  // the inner branch's ratio after, when it changes
  };
  const Case cases[] = {
      {{}, 0.3, 0.3, std::nullopt},           {{}, 0.01, 0.05, std::nullopt},
      {{}, 2.0, 0.95, std::nullopt},          {{}, kNan, std::nullopt, std::nullopt},
      {{}, kInf, std::nullopt, std::nullopt}, {{1}, 0.7, std::nullopt, 0.7},
      {{0}, 0.7, std::nullopt, std::nullopt}, {{1, 0}, 0.7, std::nullopt, std::nullopt},
      {{2}, 0.7, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    Pane pane = base;
    pane.set_ratio(c.path, c.ratio);
    const Branch& root = *pane.as_branch();
    EXPECT_EQ(root.ratio, c.root.value_or(0.5)) << c.path.size() << " " << c.ratio;
    EXPECT_EQ(root.b->as_branch()->ratio, c.inner.value_or(0.5)) << c.path.size() << " " << c.ratio;
  }
}

TEST(SplitGeometry, DivideAndFrames) {
  struct Case {
    Axis axis;
    double ratio;
    Rect a;
    Rect b;
  };
  const Rect bounds{10, 20, 104, 54};
  const Case cases[] = {
      {Axis::Row, 0.5, Rect{10, 20, 50, 54}, Rect{64, 20, 50, 54}},
      {Axis::Row, 0.25, Rect{10, 20, 25, 54}, Rect{39, 20, 75, 54}},
      {Axis::Row, 3.0, Rect{10, 20, 100, 54}, Rect{114, 20, 0, 54}},
      {Axis::Row, kNan, Rect{10, 20, 50, 54}, Rect{64, 20, 50, 54}},
      {Axis::Col, 0.5, Rect{10, 20, 104, 25}, Rect{10, 49, 104, 25}},
      {Axis::Col, -1.0, Rect{10, 20, 104, 0}, Rect{10, 24, 104, 50}},
  };
  for (const Case& c : cases) {
    const auto [a, b] = divide(bounds, c.axis, c.ratio, 4);
    EXPECT_EQ(a, c.a) << c.ratio;
    EXPECT_EQ(b, c.b) << c.ratio;
  }
  // Narrower than the divider: both parts are empty, never negative.
  const auto [a, b] = divide(Rect{0, 0, 2, 10}, Axis::Row, 0.5, 4);
  EXPECT_EQ(a, (Rect{0, 0, 0, 10}));
  EXPECT_EQ(b, (Rect{4, 0, 0, 10}));

  const Pane pane = Pane::branch(Axis::Row, 0.5, leaf(1), Pane::branch(Axis::Col, 0.5, leaf(2), leaf(3)));
  EXPECT_EQ(leaf_frames(pane, Rect{0, 0, 204, 104}, 4),
            (std::vector<LeafFrame>{{item(1), Rect{0, 0, 100, 104}},
                                    {item(2), Rect{104, 0, 100, 50}},
                                    {item(3), Rect{104, 54, 100, 50}}}));
}

TEST(SplitGeometry, Dividers) {
  const Pane pane = Pane::branch(Axis::Row, 0.5, leaf(1), Pane::branch(Axis::Col, 0.5, leaf(2), leaf(3)));
  const Rect bounds{0, 0, 204, 104};
  const std::vector<Divider> all = dividers(pane, bounds, 4);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0], (Divider{{}, bounds, Rect{100, 0, 4, 104}, Axis::Row}));
  EXPECT_EQ(all[1], (Divider{{1}, Rect{104, 0, 100, 104}, Rect{104, 50, 100, 4}, Axis::Col}));
  EXPECT_TRUE(dividers(leaf(1), bounds, 4).empty());

  struct Hit {
    double x;
    double y;
    std::optional<PanePath> path;
  };
  const Hit hits[] = {
      {100, 0, PanePath{}},   {104, 104, PanePath{}},   {102, 50, PanePath{}},   {150, 50, PanePath{1}},
      {204, 54, PanePath{1}}, {99.9, 50, std::nullopt}, {150, 20, std::nullopt},
  };
  for (const Hit& h : hits) {
    const auto d = divider_at(pane, bounds, 4, h.x, h.y);
    EXPECT_EQ(d.has_value(), h.path.has_value()) << h.x << "," << h.y;
    if (d && h.path) {
      EXPECT_EQ(d->path, *h.path) << h.x << "," << h.y;
    }
  }
  EXPECT_EQ(divider_at_path(pane, bounds, PanePath{1}, 4), all[1]);
  EXPECT_EQ(divider_at_path(pane, bounds, PanePath{0}, 4), std::nullopt);
}

TEST(SplitGeometry, RatioFor) {
  struct Case {
    Axis axis;
    Rect bounds;
    double x;
    double y;
    double expected;
  };
  const Case cases[] = {
      {Axis::Row, Rect{100, 0, 204, 50}, 150, 0, 0.25}, {Axis::Col, Rect{0, 100, 50, 104}, 0, 175, 0.75},
      {Axis::Row, Rect{100, 0, 204, 50}, 0, 0, 0.05},   {Axis::Row, Rect{100, 0, 204, 50}, 1000, 0, 0.95},
      {Axis::Row, Rect{0, 0, 3, 50}, 1, 0, 0.5},        {Axis::Row, Rect{0, 0, 4, 50}, 1, 0, 0.5},
      {Axis::Row, Rect{0, 0, 204, 50}, kNan, 0, 0.5},   {Axis::Row, Rect{0, 0, kInf, 50}, 10, 0, 0.5},
  };
  for (const Case& c : cases) EXPECT_EQ(ratio_for(c.axis, c.bounds, 4, c.x, c.y), c.expected) << c.x;
}

TEST(SplitGeometry, DropTarget) {
  const Pane pane = Pane::branch(Axis::Row, 0.5, leaf(1), leaf(2));
  const Rect bounds{0, 0, 204, 100};  // leaf 1 at x 0..100, leaf 2 at 104..204
  struct Case {
    double x;
    double y;
    std::optional<DropTarget> expected;
  };
  const Case cases[] = {
      // The centre: all four shares equal, Left wins.
      {50, 50, DropTarget{item(1), DropEdge::Left, Rect{0, 0, 48, 100}, 52, 0}},
      {90, 50, DropTarget{item(1), DropEdge::Right, Rect{52, 0, 48, 100}, -52, 0}},
      {50, 5, DropTarget{item(1), DropEdge::Top, Rect{0, 0, 100, 48}, 0, 52}},
      {150, 95, DropTarget{item(2), DropEdge::Bottom, Rect{104, 52, 100, 48}, 0, -52}},
      {102, 50, std::nullopt},
      {300, 50, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(drop_target(pane, bounds, 4, c.x, c.y), c.expected) << c.x << "," << c.y;
  EXPECT_EQ(drop_target(leaf(1), Rect{0, 0, 0, 100}, 4, 0, 50), std::nullopt);
}

TEST(PaneJson, Forms) {
  const std::string one = R"({"Leaf":"00000000000000000000000001"})";
  EXPECT_EQ(corvane_json::to_json(leaf(1)), one);
  const Pane two = Pane::branch(Axis::Col, 0.25, leaf(1), leaf(2));
  const std::string two_text =
      R"({"Branch":{"axis":"Col","ratio":0.25,"a":{"Leaf":"00000000000000000000000001"},)"
      R"("b":{"Leaf":"00000000000000000000000002"}}})";
  EXPECT_EQ(corvane_json::to_json(two), two_text);
  EXPECT_EQ(corvane_json::from_text<Pane>(two_text).value(), two);
  EXPECT_EQ(corvane_json::from_text<Pane>(one).value(), leaf(1));
  // Identifiers read leniently.
  EXPECT_EQ(corvane_json::from_text<Pane>(R"({"Leaf":"0000000000000000000000000a"})").value(), leaf(10));

  const Pane nested = Pane::branch(Axis::Row, 0.5, two, Pane::branch(Axis::Row, 0.7, leaf(3), leaf(4)));
  EXPECT_EQ(corvane_json::from_text<Pane>(corvane_json::to_json(nested)).value(), nested);

  struct Bad {
    std::string text;
    std::string message;
  };
  const Bad bad[] = {
      {R"({"Node":"x"})", "unknown variant `Node`, expected `Leaf` or `Branch` at line 1 column 7"},
      {R"({"Branch":{"axis":"Diagonal","ratio":0.5,"a":{"Leaf":"00000000000000000000000001"},"b":{"Leaf":"00000000000000000000000002"}}})",
       "unknown variant `Diagonal`, expected `Row` or `Col` at line 1 column 28"},
      {R"({"Branch":{"axis":"Row","ratio":0.5,"a":{"Leaf":"00000000000000000000000001"}}})",
       "missing field `b` at line 1 column 78"},
      {R"({"Leaf":"nope"})", "invalid ItemId"},
  };
  for (const Bad& b : bad) {
    const auto read = corvane_json::from_text<Pane>(b.text);
    ASSERT_FALSE(read.has_value()) << b.text;
    EXPECT_EQ(read.error().display(), b.message) << b.text;
  }
}

TEST(PaneJson, DescriptionIsTheRecursiveExternalUnion) {
  corvane_json::DescriptionCollection collection;
  const corvane_json::Shape use = corvane_json::describe<Pane>(collection);
  EXPECT_EQ(std::get<corvane_json::ReferenceShape>(use.value).key, "corvane_core::split::Pane");

  const corvane_json::NamedDescription* pane = collection.find("corvane_core::split::Pane");
  ASSERT_NE(pane, nullptr);
  ASSERT_TRUE(pane->body.has_value());
  const auto& pane_union = std::get<corvane_json::UnionShape>(pane->body->value);
  EXPECT_TRUE(pane_union.attributes.contains(corvane_json::attr::kExternal));
  ASSERT_EQ(pane_union.variants.size(), 2u);
  EXPECT_EQ(pane_union.variants[0].name, "Leaf");
  EXPECT_EQ(pane_union.variants[1].name, "Branch");
  const auto& leaf = std::get<std::vector<corvane_json::ShapeBox>>(pane_union.variants[0].fields);
  EXPECT_EQ(std::get<corvane_json::ReferenceShape>(leaf.at(0)->value).key, "corvane_core::ids::ItemId");

  // The branch names the pane again by reference: the recursion ends in the collection, not in the shape.
  const corvane_json::NamedDescription* branch = collection.find("corvane_core::split::Branch");
  ASSERT_NE(branch, nullptr);
  const auto& fields = std::get<corvane_json::RecordShape>(branch->body->value).fields;
  std::vector<std::string_view> names;
  for (const auto& field : fields) names.push_back(field.name);
  EXPECT_EQ(names, (std::vector<std::string_view>{"axis", "ratio", "a", "b"}));
  EXPECT_EQ(std::get<corvane_json::ReferenceShape>(fields[2].shape->value).key, "corvane_core::split::Pane");
}

}  // namespace
}  // namespace corvane_core::split
