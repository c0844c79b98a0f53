#include "corvane_core/blocker/rules.hpp"

#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace corvane_core::blocker {
namespace {

using corvane_base::fingerprint::to_hex;

constexpr ContentRuleCoverage kGood{.total = 10,
                                    .accepted = 8,
                                    .rejected = 2,
                                    .withheld = 1,
                                    .placed = 7,
                                    .placed_a = 7,
                                    .placed_b = 3,
                                    .placed_c = 0,
                                    .emitted = 7};

Digest identity(std::uint8_t byte) {
  Digest digest{};
  digest.fill(byte);
  return digest;
}

class FixedPolicy final : public NetworkRequestPolicy {
 public:
  RequestDecision decide(const NetworkRequest&) const override { return RequestDecision::Block; }
  std::string diagnostics() const override { return "fixed"; }
};

class NoStyles final : public cosmetics::DocumentStyleProvider {
 public:
  std::string fmt() const override { return "no styles"; }
  Digest fingerprint() const override { return Digest{}; }
  cosmetics::DocumentStylePlan document_plan(std::string_view) const override {
    return cosmetics::DocumentStylePlan::empty();
  }
  std::vector<std::string> generic_selectors(std::string_view, std::span<const std::string>) const override {
    return {};
  }
  std::optional<cosmetics::SharedText> scriptlet_program() const override { return std::nullopt; }
};

// A cached list whose file went away.
class GoneRuleText final : public DeclarativeRuleText {
 public:
  explicit GoneRuleText(std::uint64_t bytes) : bytes_(bytes) {}
  std::uint64_t len() const override { return bytes_; }
  std::shared_ptr<const SharedRuleText> load() const override { return nullptr; }

 private:
  std::uint64_t bytes_;
};

TEST(ContentRuleCoverage, Relations) {
  EXPECT_TRUE(kGood.is_consistent());
  EXPECT_TRUE(ContentRuleCoverage{}.is_consistent());
  const auto with = [](auto change) {
    ContentRuleCoverage coverage = kGood;
    change(coverage);
    return coverage.is_consistent();
  };
  EXPECT_FALSE(with([](auto& c) { c.total = 11; }));
  EXPECT_FALSE(with([](auto& c) { c.withheld = 9; }));
  EXPECT_FALSE(with([](auto& c) { c.placed = 8; }));
  EXPECT_FALSE(with([](auto& c) { c.placed_b = 8; }));  // over placed
  EXPECT_FALSE(with([](auto& c) { c.placed_c = 8; }));
  EXPECT_FALSE(with([](auto& c) { c.emitted = 8; }));
  EXPECT_TRUE(with([](auto& c) { c.placed = c.placed_a = c.emitted = 7; }));
  EXPECT_FALSE(with([](auto& c) {
    c.accepted = UINT64_MAX;
    c.rejected = 1;
    c.total = 0;  // the sum wraps to 0
  }));
}

TEST(ContentRulesDeclarative, DigestAndRefusals) {
  const auto rules = ContentRules::declarative(identity(1), kGood, SharedRuleText::create("[]"));
  ASSERT_TRUE(rules);
  EXPECT_EQ(rules->kind(), ContentRulesKind::Declarative);
  ASSERT_TRUE(rules->digest());
  EXPECT_EQ(to_hex(*rules->digest()), "227eaeb06975d632288978c31aeab6935472361f4d2a4cc59564e22670b0fbbd");
  EXPECT_EQ(rules->identity(), identity(1));
  EXPECT_EQ(rules->coverage(), kGood);
  EXPECT_EQ(rules->cosmetics(), nullptr);
  EXPECT_EQ(rules->navigation(), nullptr);
  ASSERT_TRUE(rules->text());
  EXPECT_EQ(rules->text()->load()->text(), "[]");

  ContentRuleCoverage nothing_emitted = kGood;
  nothing_emitted.emitted = 0;
  ContentRuleCoverage bad_total = kGood;
  bad_total.total = 9;
  EXPECT_FALSE(ContentRules::declarative(identity(1), kGood, SharedRuleText::create("")));
  EXPECT_FALSE(ContentRules::declarative(identity(1), nothing_emitted, SharedRuleText::create("[]")));
  EXPECT_FALSE(ContentRules::declarative(identity(1), bad_total, SharedRuleText::create("[]")));
  EXPECT_FALSE(ContentRules::declarative(identity(1), kGood, nullptr));
  EXPECT_TRUE(
      ContentRules::declarative(identity(1), kGood, SharedRuleText::create(std::string(33'554'432, 'x'))));
  EXPECT_FALSE(
      ContentRules::declarative(identity(1), kGood, SharedRuleText::create(std::string(33'554'433, 'x'))));
}

TEST(ContentRulesDeclarative, RefusedTextIsReleased) {
  auto text = SharedRuleText::create("[]");
  std::weak_ptr<const SharedRuleText> watch = text;
  EXPECT_FALSE(ContentRules::declarative(identity(1), ContentRuleCoverage{}, std::move(text)));
  EXPECT_TRUE(watch.expired());
}

TEST(ContentRulesDeclarative, WithDigestKeepsTheGivenDigest) {
  const auto cached = ContentRules::declarative_with_digest(identity(2), kGood, identity(9),
                                                            std::make_shared<GoneRuleText>(5));
  ASSERT_TRUE(cached);
  EXPECT_EQ(cached->digest(), identity(9));
  EXPECT_EQ(cached->text()->load(), nullptr);
  EXPECT_FALSE(ContentRules::declarative_with_digest(identity(2), kGood, identity(9),
                                                     std::make_shared<GoneRuleText>(0)));
  EXPECT_FALSE(ContentRules::declarative_with_digest(identity(2), kGood, identity(9),
                                                     std::make_shared<GoneRuleText>(33'554'433)));
  EXPECT_TRUE(GoneRuleText(0).is_empty());
}

TEST(ContentRulesRuntimeAndAllowAll, Construction) {
  const auto policy = std::make_shared<FixedPolicy>();
  const auto runtime = ContentRules::runtime(identity(3), kGood, policy);
  ASSERT_TRUE(runtime);
  EXPECT_EQ(runtime->kind(), ContentRulesKind::Runtime);
  EXPECT_EQ(runtime->policy(), policy);
  EXPECT_FALSE(runtime->digest());
  EXPECT_EQ(runtime->text(), nullptr);
  EXPECT_FALSE(ContentRules::runtime(identity(3), ContentRuleCoverage{}, policy));

  const ContentRules allow = ContentRules::allow_all(identity(4));
  EXPECT_EQ(allow.kind(), ContentRulesKind::AllowAll);
  EXPECT_EQ(allow.coverage(), ContentRuleCoverage{});
  EXPECT_FALSE(allow.digest());
  EXPECT_EQ(allow.identity(), identity(4));
}

TEST(ContentRulesWith, CopiesWhenSharedAndLeavesAllowAllAlone) {
  const auto styles = std::make_shared<NoStyles>();
  const auto navigation = std::make_shared<FixedPolicy>();
  const ContentRules held = *ContentRules::declarative(identity(1), kGood, SharedRuleText::create("[]"));

  ContentRules copy = held;
  const ContentRules styled = std::move(copy).with_cosmetics(styles).with_navigation(navigation);
  EXPECT_EQ(styled.cosmetics(), styles);
  EXPECT_EQ(styled.navigation(), navigation);
  EXPECT_EQ(held.cosmetics(), nullptr);  // the other holder keeps its set
  EXPECT_EQ(held.navigation(), nullptr);
  EXPECT_EQ(styled.digest(), held.digest());
  EXPECT_EQ(styled.text(), held.text());

  const auto replacement = std::make_shared<NoStyles>();
  ContentRules alone = styled;
  const ContentRules restyled = std::move(alone).with_cosmetics(replacement);
  EXPECT_EQ(restyled.cosmetics(), replacement);
  EXPECT_EQ(styled.cosmetics(), styles);

  const ContentRules allow = ContentRules::allow_all(identity(4))
                                 .with_navigation(std::make_shared<FixedPolicy>())
                                 .with_cosmetics(styles);
  EXPECT_EQ(allow.navigation(), nullptr);
  EXPECT_EQ(allow.cosmetics(), nullptr);
}

}  // namespace
}  // namespace corvane_core::blocker
