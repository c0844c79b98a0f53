#include "corvane_store/bounded_json/pane.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_store/bounded_json/bounded_vec.hpp"
#include "corvane_store/bounded_json/decode.hpp"
#include "corvane_store/pane_test_support.hpp"

namespace corvane_store::bounded_json {
namespace {

using corvane_core::ids::ItemId;
using corvane_core::split::Axis;

const std::string kId = "01J0000000000000000000000A";

std::string leaf() {
  return R"({"Leaf":")" + kId + R"("})";
}
std::string branch(const std::string& a, const std::string& b, std::string_view ratio = "0.5") {
  return R"({"Branch":{"axis":"Row","ratio":)" + std::string(ratio) + R"(,"a":)" + a + R"(,"b":)" + b + "}}";
}
std::string bounded_pane_join(const std::string& a, const std::string& b) {
  return branch(a, b);
}
// `branches` branches nested down the "a" side, each with a leaf on its "b" side.
std::string deep(std::size_t branches) {
  return pane_test_support::nested_pane(leaf(), branches, bounded_pane_join);
}
std::string bushy(std::size_t leaves) {
  return pane_test_support::bushy_pane(leaf(), leaves, bounded_pane_join);
}

std::optional<std::string> pane_refusal(const std::string& text) {
  auto pane = decode_unnested(text, read_bounded_pane);
  if (pane) return std::nullopt;
  return pane.error().message();
}

TEST(BoundedPane, ReadsTheCoreTreeItStands) {
  auto pane = decode_unnested(
      branch(leaf(),
             R"({"Branch":{"b":{"Leaf":")" + kId + R"("},"ratio":0.95,"a":)" + leaf() + R"(,"axis":"Col"}})",
             "0.05"),
      read_bounded_pane);
  ASSERT_TRUE(pane) << pane.error().display();
  const ItemId id = *ItemId::parse(kId);
  EXPECT_EQ(*pane, BoundedPane::branch(
                       Axis::Row, 0.05, BoundedPane::leaf(id),
                       BoundedPane::branch(Axis::Col, 0.95, BoundedPane::leaf(id), BoundedPane::leaf(id))));
}

TEST(BoundedPane, RefusesEachBrokenOrOversizeTreeWithItsText) {
  struct Case {
    std::string name;
    std::string text;
    std::optional<std::string> refusal;
  };
  const std::string two = R"(,"a":)" + leaf() + R"(,"b":)" + leaf();
  const std::vector<Case> cases = {
      {"64 nested branches", deep(64), std::nullopt},
      {"65 nested branches", deep(65), "split tree exceeds depth limit"},
      {"1,024 leaves", bushy(1024), std::nullopt},
      {"1,025 leaves", bushy(1025), "split tree exceeds leaf limit"},
      {"a bare Leaf after 1,024 leaves", branch(bushy(1024), R"("Leaf")"), "split tree exceeds leaf limit"},
      {"a bare Leaf", R"("Leaf")", "invalid type: unit variant, expected newtype variant"},
      {"a bare Branch", R"("Branch")", "invalid type: unit variant, expected struct variant"},
      {"an unknown variant key", R"({"Split":1})", "unknown field `Split`, expected `Leaf` or `Branch`"},
      {"a branch as an array", R"({"Branch":["Row",0.5]})",
       "invalid type: sequence, expected a bounded split branch"},
      {"ratio 0.05", branch(leaf(), leaf(), "0.05"), std::nullopt},
      {"ratio 0.95", branch(leaf(), leaf(), "0.95"), std::nullopt},
      {"ratio 0.0499", branch(leaf(), leaf(), "0.0499"), "split ratio is outside persistence limits"},
      {"ratio 0.9501", branch(leaf(), leaf(), "0.9501"), "split ratio is outside persistence limits"},
      {"ratio 2", branch(leaf(), leaf(), "2"), "split ratio is outside persistence limits"},
      {"ratio as a string", branch(leaf(), leaf(), R"("0.5")"), "invalid type: string \"0.5\", expected f64"},
      {"ratio out of range and axis missing", R"({"Branch":{"ratio":0.01)" + two + "}}",
       "split ratio is outside persistence limits"},
      {"no ratio", R"({"Branch":{"axis":"Row")" + two + "}}", "missing field `ratio`"},
      {"no axis", R"({"Branch":{"ratio":0.5)" + two + "}}", "missing field `axis`"},
      {"no b", R"({"Branch":{"axis":"Row","ratio":0.5,"a":)" + leaf() + "}}", "missing field `b`"},
      {"a repeated key", R"({"Branch":{"axis":"Row","axis":"Col"}})", "duplicate field `axis`"},
      {"an unknown branch key", R"({"Branch":{"axes":"Row"}})",
       "unknown field `axes`, expected one of `axis`, `ratio`, `a`, `b`"},
      {"a lower-case axis", R"({"Branch":{"axis":"row","ratio":0.5)" + two + "}}",
       "unknown variant `row`, expected `Row` or `Col`"},
      {"an invalid item id", R"({"Leaf":""})", "invalid ItemId"},
      {"a child's error before its parent's", R"({"Branch":{"ratio":9,"a":{"Leaf":1}}})",
       "invalid type: integer `1`, expected a string"},
      {"trailing text", leaf() + " x", "trailing characters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pane_refusal(c.text), c.refusal);
  }
}

TEST(BoundedVec, TakesUpToItsCapAndChecksEachElementAsItIsRead) {
  struct Case {
    std::string text;
    std::optional<std::string> refusal;
    std::size_t size = 0;
  };
  // Cap 3; an element above 100 breaks the limit.
  const std::vector<Case> cases = {
      {"[]", std::nullopt, 0},
      {"[1,2,3]", std::nullopt, 3},
      {"[1,2,3,4]", "array exceeds persistence limit"},
      {"[1,2,3,4000]", "array exceeds persistence limit"},
      {"[1,2,3,\"x\"]", "array exceeds persistence limit"},
      {"[1,2,3,[]]", "array exceeds persistence limit"},
      {"[1,2,3,}", "expected value"},
      {"[1,200,3]", "array element exceeds persistence limit"},
      {"[1,-2]", "invalid value: integer `-2`, expected u32"},
      {"{}", "invalid type: map, expected an array with at most 3 bounded elements"},
      {"null", "invalid type: null, expected an array with at most 3 bounded elements"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto list = decode_unnested(c.text, [](corvane_json::TextReader& in) {
      return deserialize_bounded_vec<std::uint32_t>(in, 3, [](std::uint32_t v) { return v <= 100; });
    });
    if (c.refusal) {
      ASSERT_FALSE(list);
      EXPECT_EQ(list.error().message(), *c.refusal);
    } else {
      ASSERT_TRUE(list) << list.error().display();
      EXPECT_EQ(list->size(), c.size);
    }
  }
}

}  // namespace
}  // namespace corvane_store::bounded_json
