#pragma once
// The compiled rule set of one profile as the app hands it to the engine, with the interfaces through which
// the engine reads it. The blocker compiler implements the interfaces and builds the sets; the engine only
// holds and reads them.
//
// A ContentRules is a cheap handle on an immutable, shared body, so any thread may hold and read it. The two
// with_ steps change a set only when the caller holds the sole handle; otherwise they copy, and every other
// holder keeps what it had.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "corvane_base/fingerprint.hpp"
#include "corvane_core/blocker/cosmetics.hpp"

namespace corvane_core::blocker {

using Digest = corvane_base::fingerprint::Digest;

// The largest WebKit content-rule list the engine is handed: 32 MiB.
inline constexpr std::uint64_t kMaxDeclarativeRuleBytes = 33'554'432;

class SharedRuleText;

// The text of a compiled WebKit content-rule list, in memory or in the compiled cache.
class DeclarativeRuleText {
 public:
  virtual ~DeclarativeRuleText() = default;
  // The bytes of the text.
  virtual std::uint64_t len() const = 0;
  bool is_empty() const { return len() == 0; }
  // The text, or null when it can no longer be read (a cache file that went away or no longer proves its
  // digest).
  virtual std::shared_ptr<const SharedRuleText> load() const = 0;
};

// A rule text held in memory; loading it gives another reference to itself.
class SharedRuleText final : public DeclarativeRuleText, public std::enable_shared_from_this<SharedRuleText> {
 public:
  static std::shared_ptr<const SharedRuleText> create(std::string text);

  std::uint64_t len() const override { return text_.size(); }
  std::shared_ptr<const SharedRuleText> load() const override { return shared_from_this(); }
  std::string_view text() const { return text_; }

 private:
  struct Key {};

 public:
  SharedRuleText(Key, std::string text) : text_(std::move(text)) {}

 private:
  std::string text_;
};

// One network request as the engine asks about it.
struct NetworkRequest {
  // The requested address.
  std::string_view url;
  // The address of the document that makes the request (empty for a top-level navigation).
  std::string_view document_url;
  // The engine's resource type name ("document", "script", "image", ...).
  std::string_view resource_type;
};

enum class RequestDecision : std::uint8_t { Allow, Block };

// Decides single network requests at run time.
class NetworkRequestPolicy {
 public:
  virtual ~NetworkRequestPolicy() = default;
  virtual RequestDecision decide(const NetworkRequest& request) const = 0;
  // A description of the policy for diagnostics pages and logs.
  virtual std::string diagnostics() const = 0;
};

// Counters the compiler reports for a rule set; what each counts is the compiler's. Only their relations are
// checked here, so a set whose reports do not add up is never installed.
struct ContentRuleCoverage {
  std::uint64_t total = 0;
  std::uint64_t accepted = 0;
  std::uint64_t rejected = 0;
  std::uint64_t withheld = 0;
  std::uint64_t placed = 0;
  std::uint64_t placed_a = 0;
  std::uint64_t placed_b = 0;
  std::uint64_t placed_c = 0;
  std::uint64_t emitted = 0;

  // total = accepted + rejected (without overflow); withheld <= accepted; placed and emitted each at most
  // accepted - withheld; each of placed_a, placed_b, placed_c at most placed.
  bool is_consistent() const;

  friend bool operator==(const ContentRuleCoverage&, const ContentRuleCoverage&) = default;
};

enum class ContentRulesKind : std::uint8_t { AllowAll = 0, Runtime = 1, Declarative = 2 };

// SHA-256 over "corvane-webkit-content-rules", the bytes 00 00 00 04 and the text.
Digest declarative_rules_digest(std::string_view text);

class ContentRules {
 public:
  // Refused unless the text is 1 byte to 32 MiB, the coverage is consistent and something was emitted.
  static std::optional<ContentRules> declarative(const Digest& identity, const ContentRuleCoverage& coverage,
                                                 std::shared_ptr<const SharedRuleText> text);
  // A list read back from the compiled cache, whose digest the cache already proved; the digest is taken as
  // given. Refused on the same rules as declarative.
  static std::optional<ContentRules> declarative_with_digest(const Digest& identity,
                                                             const ContentRuleCoverage& coverage,
                                                             const Digest& digest,
                                                             std::shared_ptr<const DeclarativeRuleText> text);
  // Refused unless the coverage is consistent and something was emitted.
  static std::optional<ContentRules> runtime(const Digest& identity, const ContentRuleCoverage& coverage,
                                             std::shared_ptr<const NetworkRequestPolicy> policy);
  // Nothing is blocked; zero coverage.
  static ContentRules allow_all(const Digest& identity);

  // The set with these cosmetics (an AllowAll set is returned unchanged and the provider released).
  ContentRules with_cosmetics(std::shared_ptr<const cosmetics::DocumentStyleProvider> provider) &&;
  // The set with this policy for navigations (an AllowAll set is returned unchanged).
  ContentRules with_navigation(std::shared_ptr<const NetworkRequestPolicy> policy) &&;

  ContentRulesKind kind() const { return body_->kind; }
  // Declarative sets only.
  const std::optional<Digest>& digest() const { return body_->digest; }
  const std::shared_ptr<const DeclarativeRuleText>& text() const { return body_->text; }
  // Runtime sets only.
  const std::shared_ptr<const NetworkRequestPolicy>& policy() const { return body_->policy; }
  const Digest& identity() const { return body_->identity; }
  const ContentRuleCoverage& coverage() const { return body_->coverage; }
  const std::shared_ptr<const cosmetics::DocumentStyleProvider>& cosmetics() const {
    return body_->cosmetics;
  }
  const std::shared_ptr<const NetworkRequestPolicy>& navigation() const { return body_->navigation; }

 private:
  struct Body {
    ContentRulesKind kind = ContentRulesKind::AllowAll;
    std::optional<Digest> digest = std::nullopt;
    std::shared_ptr<const DeclarativeRuleText> text = nullptr;
    std::shared_ptr<const NetworkRequestPolicy> policy = nullptr;
    Digest identity{};
    ContentRuleCoverage coverage = {};
    std::shared_ptr<const cosmetics::DocumentStyleProvider> cosmetics = nullptr;
    std::shared_ptr<const NetworkRequestPolicy> navigation = nullptr;
  };

  explicit ContentRules(std::shared_ptr<Body> body) : body_(std::move(body)) {}
  // The body, copied first when another handle shares it.
  Body& unique_body();

  std::shared_ptr<Body> body_;
};

}  // namespace corvane_core::blocker
