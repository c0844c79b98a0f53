#pragma once
// The cosmetic side of the content blocker as the engine sees it: a DocumentStyleProvider (implemented by
// the blocker compiler's cosmetic policy) answers, for one document, the DocumentStylePlan of style sheets
// and selector lists the engine injects. Plans are immutable and their texts shared, so the engine can hand
// one to every frame of a document without copying.

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corvane_base/fingerprint.hpp"

namespace corvane_core::blocker::cosmetics {

// Immutable shared text; a null pointer reads as empty.
using SharedText = std::shared_ptr<const std::string>;

// The styles of one document.
struct DocumentStylePlan {
  // The document's element-hiding style sheet.
  SharedText css;
  // A JSON array of the generic hiding selectors that apply ("[]" when generic hiding is off).
  SharedText generic;
  // A JSON array of selectors that must not be hidden on the document.
  SharedText exceptions;
  // SHA-256 of the generic text.
  corvane_base::fingerprint::Digest generic_digest{};

  // No style sheet, "[]" for both selector lists.
  static DocumentStylePlan empty();
  // A plan over the given texts, with the digest of `generic` computed here.
  static DocumentStylePlan create(std::string css, std::string generic, std::string exceptions);

  std::string_view css_text() const;
  std::string_view generic_text() const;
  std::string_view exceptions_text() const;

  // SHA-256 over "corvane-document-style-v2" and a zero byte, the css with its 64-bit little-endian length,
  // the generic digest, and the exceptions with their length.
  corvane_base::fingerprint::Digest fingerprint() const;
};

// Implemented by the compiler's cosmetic policy; shared between threads, so every operation is const and safe
// to call concurrently.
class DocumentStyleProvider {
 public:
  virtual ~DocumentStyleProvider() = default;

  // A short description for debug output.
  virtual std::string fmt() const = 0;
  // 32 bytes identifying the policy: equal fingerprints give equal plans.
  virtual corvane_base::fingerprint::Digest fingerprint() const = 0;
  // The plan of the document at `document_url`.
  virtual DocumentStylePlan document_plan(std::string_view document_url) const = 0;
  // Of a page's class and id selectors (".name", "#name"), those the generic rules of the document at
  // `document_url` hide, in the order given.
  virtual std::vector<std::string> generic_selectors(std::string_view document_url,
                                                     std::span<const std::string> selectors) const = 0;
  // The scriptlet program injected into pages, when the policy has one.
  virtual std::optional<SharedText> scriptlet_program() const = 0;
};

}  // namespace corvane_core::blocker::cosmetics
