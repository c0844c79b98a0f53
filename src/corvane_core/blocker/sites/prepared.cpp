#include "corvane_core/blocker/sites/prepared.hpp"

#include "corvane_base/fingerprint.hpp"

namespace corvane_core::blocker::sites {

std::shared_ptr<const PreparedBlockerSites> PreparedBlockerSites::create(
    std::uint64_t revision, const std::map<std::string, SiteEntry>& entries) {
  if (revision == 0 || revision > (std::uint64_t{1} << 63) - 1) return nullptr;
  if (entries.size() > kMaxPreparedSites) return nullptr;
  std::shared_ptr<PreparedBlockerSites> prepared(new PreparedBlockerSites());
  prepared->revision_ = revision;
  std::size_t total = 0;
  for (const auto& [site, entry] : entries) {
    auto css = std::make_shared<std::string>();
    for (const std::string& selector : entry.selectors) {
      css->append(selector);
      css->append("{display:none!important}\n");
    }
    total += site.size() + css->size();
    if (total > kMaxPreparedBytes) return nullptr;
    const auto digest =
        corvane_base::fingerprint::Fingerprint::without_label_terminator("corvane-personal-site-policy-v1")
            .bytes(*css)
            .finish();
    prepared->sites_.emplace(site, PreparedSite{std::move(css), digest, entry.paused});
  }
  return prepared;
}

bool PreparedBlockerSites::same_content(const PreparedBlockerSites& a, const PreparedBlockerSites& b) {
  if (a.sites_.size() != b.sites_.size()) return false;
  for (const auto& [site, prepared] : a.sites_) {
    auto other = b.sites_.find(site);
    if (other == b.sites_.end() || other->second.paused != prepared.paused ||
        other->second.digest != prepared.digest) {
      return false;
    }
  }
  return true;
}

}  // namespace corvane_core::blocker::sites
