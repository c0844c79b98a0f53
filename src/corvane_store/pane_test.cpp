#include "corvane_store/pane.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_store/pane_test_support.hpp"

namespace corvane_store::pane {
namespace {

std::string leaf(std::string_view text = "t1") {
  return R"({"leaf":")" + std::string(text) + R"("})";
}
std::string split(const std::string& a, const std::string& b, std::string_view ratio = "0.5") {
  return R"({"axis":"row","ratio":)" + std::string(ratio) + R"(,"a":)" + a + R"(,"b":)" + b + "}";
}
// Nested down the "b" side, each split with a leaf on its "a" side.
std::string deep(std::size_t splits) {
  return pane_test_support::nested_pane(
      leaf(), splits,
      [](const std::string& inner, const std::string& leaf_text) { return split(leaf_text, inner); });
}
std::string bushy(std::size_t leaves) {
  return pane_test_support::bushy_pane(
      leaf(), leaves, [](const std::string& a, const std::string& b) { return split(a, b); });
}

TEST(StoredPane, KeepsLeafAndAxisAsTheirTexts) {
  auto pane = decode_stored_pane(R"( {"b":{"leaf":"right"},"ratio":0.25,"axis":"col","a":{"leaf":"left"}} )");
  ASSERT_TRUE(pane) << pane.error();
  const auto* node = std::get_if<StoredSplit>(&pane->value);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->axis, "col");
  EXPECT_EQ(node->ratio, 0.25);
  EXPECT_EQ(*node->a, StoredPane{StoredPane::Leaf{"left"}});
  EXPECT_EQ(*node->b, StoredPane{StoredPane::Leaf{"right"}});
}

TEST(StoredPane, RefusesEachBrokenOrOversizeTreeWithItsText) {
  struct Case {
    std::string name;
    std::string text;
    std::optional<std::string> refusal;
  };
  const std::vector<Case> cases = {
      {"64 nested splits", deep(64), std::nullopt},
      {"65 nested splits", deep(65), "legacy split tree exceeds depth limit"},
      {"1,024 leaves", bushy(1024), std::nullopt},
      {"1,025 leaves", bushy(1025), "legacy split leaf exceeds limit"},
      {"a 26-byte leaf", leaf(std::string(26, 'x')), std::nullopt},
      {"a 27-byte leaf", leaf(std::string(27, 'x')), "legacy split leaf exceeds limit"},
      {"leaf and axis", R"({"leaf":"t","axis":"row"})", "malformed legacy split pane"},
      {"a split without b", R"({"axis":"row","ratio":0.5,"a":)" + leaf() + "}",
       "malformed legacy split pane"},
      {"an empty object", "{}", "malformed legacy split pane"},
      {"ratio 0.05 and 0.95", split(leaf(), split(leaf(), leaf(), "0.95"), "0.05"), std::nullopt},
      {"ratio 0.9501", split(leaf(), leaf(), "0.9501"), "legacy split ratio is outside persistence limits"},
      {"an upper-case axis", R"({"axis":"Row"})", "unknown variant `Row`, expected `row` or `col`"},
      {"an unknown key", R"({"leaf":"t","Leaf":"t"})",
       "unknown field `Leaf`, expected one of `leaf`, `axis`, `ratio`, `a`, `b`"},
      {"a repeated key", R"({"leaf":"t","leaf":"u"})", "duplicate field `leaf`"},
      {"not an object", R"(["t"])", "invalid type: sequence, expected a bounded legacy split pane"},
      {"a child's error before its parent's", R"({"leaf":"t","a":{"leaf":5}})",
       "invalid type: integer `5`, expected a string"},
      {"a string over the scan's limit", leaf(std::string(16'385, 'x')),
       "JSON string exceeds allocation limit"},
      {"trailing text", leaf() + "{}", "trailing characters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto pane = decode_stored_pane(c.text);
    EXPECT_EQ(pane ? std::nullopt : std::optional<std::string>(pane.error()), c.refusal);
  }
}

}  // namespace
}  // namespace corvane_store::pane
