#include "corvane_core/blocker/cosmetics.hpp"

#include <utility>

namespace corvane_core::blocker::cosmetics {
namespace {

std::string_view view_of(const SharedText& text) {
  return text ? std::string_view(*text) : std::string_view();
}

}  // namespace

DocumentStylePlan DocumentStylePlan::empty() {
  return create("", "[]", "[]");
}

DocumentStylePlan DocumentStylePlan::create(std::string css, std::string generic, std::string exceptions) {
  const corvane_base::fingerprint::Digest digest = corvane_base::fingerprint::sha256(generic);
  return DocumentStylePlan{
      .css = std::make_shared<const std::string>(std::move(css)),
      .generic = std::make_shared<const std::string>(std::move(generic)),
      .exceptions = std::make_shared<const std::string>(std::move(exceptions)),
      .generic_digest = digest,
  };
}

std::string_view DocumentStylePlan::css_text() const {
  return view_of(css);
}
std::string_view DocumentStylePlan::generic_text() const {
  return view_of(generic);
}
std::string_view DocumentStylePlan::exceptions_text() const {
  return view_of(exceptions);
}

corvane_base::fingerprint::Digest DocumentStylePlan::fingerprint() const {
  return corvane_base::fingerprint::Fingerprint("corvane-document-style-v2")
      .text_le(css_text())
      .digest(generic_digest)
      .text_le(exceptions_text())
      .finish();
}

}  // namespace corvane_core::blocker::cosmetics
