#include "corvane_core/blocker/rules.hpp"

#include <utility>

namespace corvane_core::blocker {
namespace {

bool accepts_coverage(const ContentRuleCoverage& coverage) {
  return coverage.is_consistent() && coverage.emitted != 0;
}

bool accepts_text_length(std::uint64_t bytes) {
  return bytes >= 1 && bytes <= kMaxDeclarativeRuleBytes;
}

}  // namespace

std::shared_ptr<const SharedRuleText> SharedRuleText::create(std::string text) {
  return std::make_shared<const SharedRuleText>(Key{}, std::move(text));
}

bool ContentRuleCoverage::is_consistent() const {
  std::uint64_t sum = 0;
  if (__builtin_add_overflow(accepted, rejected, &sum) || total != sum) return false;
  if (withheld > accepted) return false;
  const std::uint64_t usable = accepted - withheld;
  return placed <= usable && placed_a <= placed && placed_b <= placed && placed_c <= placed &&
         emitted <= usable;
}

Digest declarative_rules_digest(std::string_view text) {
  // The label of this digest has no version digit, so the labelled fingerprint builder does not take it;
  // the prefix is written out here instead.
  std::string framed("corvane-webkit-content-rules");
  framed.append({'\0', '\0', '\0', '\4'});
  framed.append(text);
  return corvane_base::fingerprint::sha256(framed);
}

std::optional<ContentRules> ContentRules::declarative(const Digest& identity,
                                                      const ContentRuleCoverage& coverage,
                                                      std::shared_ptr<const SharedRuleText> text) {
  if (!text || !accepts_text_length(text->len()) || !accepts_coverage(coverage)) return std::nullopt;
  const Digest digest = declarative_rules_digest(text->text());
  return ContentRules(std::make_shared<Body>(Body{.kind = ContentRulesKind::Declarative,
                                                  .digest = digest,
                                                  .text = std::move(text),
                                                  .identity = identity,
                                                  .coverage = coverage}));
}

std::optional<ContentRules> ContentRules::declarative_with_digest(
    const Digest& identity, const ContentRuleCoverage& coverage, const Digest& digest,
    std::shared_ptr<const DeclarativeRuleText> text) {
  if (!text || !accepts_coverage(coverage) || !accepts_text_length(text->len())) return std::nullopt;
  return ContentRules(std::make_shared<Body>(Body{.kind = ContentRulesKind::Declarative,
                                                  .digest = digest,
                                                  .text = std::move(text),
                                                  .identity = identity,
                                                  .coverage = coverage}));
}

std::optional<ContentRules> ContentRules::runtime(const Digest& identity, const ContentRuleCoverage& coverage,
                                                  std::shared_ptr<const NetworkRequestPolicy> policy) {
  if (!policy || !accepts_coverage(coverage)) return std::nullopt;
  return ContentRules(std::make_shared<Body>(Body{.kind = ContentRulesKind::Runtime,
                                                  .policy = std::move(policy),
                                                  .identity = identity,
                                                  .coverage = coverage}));
}

ContentRules ContentRules::allow_all(const Digest& identity) {
  return ContentRules(std::make_shared<Body>(Body{.kind = ContentRulesKind::AllowAll, .identity = identity}));
}

ContentRules::Body& ContentRules::unique_body() {
  // A handle held by value and alone cannot gain another holder while this runs, so the count is exact.
  if (body_.use_count() != 1) body_ = std::make_shared<Body>(*body_);
  return *body_;
}

ContentRules ContentRules::with_cosmetics(
    std::shared_ptr<const cosmetics::DocumentStyleProvider> provider) && {
  if (kind() != ContentRulesKind::AllowAll) unique_body().cosmetics = std::move(provider);
  return std::move(*this);
}

ContentRules ContentRules::with_navigation(std::shared_ptr<const NetworkRequestPolicy> policy) && {
  if (kind() != ContentRulesKind::AllowAll) unique_body().navigation = std::move(policy);
  return std::move(*this);
}

}  // namespace corvane_core::blocker
