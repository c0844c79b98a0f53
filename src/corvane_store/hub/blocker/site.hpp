#pragma once
// A content-blocker site as the store reads it back: the core's BlockerSite, read only from its canonical
// text. A refused text ends the reading with the refusal's name ("InvalidSite"), the message the store's
// readers of the site preferences give, rather than the core's own wording.

#include <string>
#include <string_view>

#include "corvane_base/error.hpp"
#include "corvane_core/blocker/sites/site.hpp"
#include "corvane_json/record.hpp"

namespace corvane_store::hub::blocker {

struct StoredSite {
  corvane_core::blocker::sites::BlockerSite site;

  bool operator==(const StoredSite&) const = default;
};

// The name of a refusal of the core's site rules, as the stored readers report it: "InvalidSite",
// "InvalidRule", "UnknownRule", "ResourceLimit" or "RevisionExhausted".
std::string_view refusal_name(corvane_core::blocker::sites::BlockerSiteError error);

}  // namespace corvane_store::hub::blocker

template <>
struct corvane_json::Codec<corvane_store::hub::blocker::StoredSite> {
  using Stored = corvane_store::hub::blocker::StoredSite;
  static constexpr CodecKind kind = CodecKind::StringScalar;
  static corvane_base::Result<Stored, std::string> parse(std::string_view text) {
    auto site = corvane_core::blocker::sites::BlockerSite::try_from(text);
    if (!site) return std::unexpected(std::string(corvane_store::hub::blocker::refusal_name(site.error())));
    return Stored{std::move(*site)};
  }
  static std::string format(const Stored& stored) { return stored.site.text(); }
};
