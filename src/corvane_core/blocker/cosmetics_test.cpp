#include "corvane_core/blocker/cosmetics.hpp"

#include <gtest/gtest.h>

namespace corvane_core::blocker::cosmetics {
namespace {

using corvane_base::fingerprint::to_hex;

TEST(DocumentStylePlan, EmptyPlan) {
  const DocumentStylePlan plan = DocumentStylePlan::empty();
  EXPECT_EQ(plan.css_text(), "");
  EXPECT_EQ(plan.generic_text(), "[]");
  EXPECT_EQ(plan.exceptions_text(), "[]");
  EXPECT_EQ(to_hex(plan.generic_digest), "4f53cda18c2baa0c0354bb5f9a3ecbe5ed12ab4d8e11ba873c2f11161202b945");
  EXPECT_EQ(to_hex(plan.fingerprint()), "a69e0eca733a5591a4427f100ff10fd0bc948297ed873b810b0170f33c1de88c");
  EXPECT_EQ(DocumentStylePlan::empty().fingerprint(), plan.fingerprint());
}

TEST(DocumentStylePlan, FingerprintCoversEachText) {
  const DocumentStylePlan plan =
      DocumentStylePlan::create(".x{display:none!important}", R"([".ad"])", R"(["#keep"])");
  EXPECT_EQ(to_hex(plan.fingerprint()), "9dfa24f628e796f6cf2ca15d51955fe473868e3eccabe4dadefaa603a5f39033");
  EXPECT_NE(DocumentStylePlan::create("", R"([".ad"])", "[]").fingerprint(),
            DocumentStylePlan::create("", "[]", R"([".ad"])").fingerprint());
  // A plan with absent texts reads them as empty.
  const DocumentStylePlan bare{};
  EXPECT_EQ(bare.css_text(), "");
  EXPECT_EQ(bare.exceptions_text(), "");
}

}  // namespace
}  // namespace corvane_core::blocker::cosmetics
