#include "corvane_core/blocker/sites/site.hpp"

#include "corvane_url/url.hpp"

namespace corvane_core::blocker::sites {

std::string_view to_string(BlockerSiteError error) {
  switch (error) {
    case BlockerSiteError::InvalidSite:
      return "invalid site";
    case BlockerSiteError::InvalidRule:
      return "invalid rule";
    case BlockerSiteError::UnknownRule:
      return "unknown rule";
    case BlockerSiteError::ResourceLimit:
      return "resource limit";
    case BlockerSiteError::RevisionExhausted:
      return "revision exhausted";
  }
  return "invalid";
}

std::optional<BlockerSite> BlockerSite::from_url(std::string_view url) {
  if (url.size() > 32'768) return std::nullopt;
  auto parsed = corvane_url::Url::parse(url);
  if (!parsed || (parsed->scheme() != "http" && parsed->scheme() != "https") || !parsed->has_host()) {
    return std::nullopt;
  }
  std::string_view host = parsed->hostname();
  while (host.ends_with('.')) host.remove_suffix(1);
  if (host.empty() || host.size() > kMaxSiteBytes) return std::nullopt;
  return BlockerSite(std::string(host));
}

corvane_base::Result<BlockerSite, BlockerSiteError> BlockerSite::try_from(std::string_view text) {
  std::string address = "https://";
  address.append(text);
  address.push_back('/');
  auto site = from_url(address);
  if (!site || site->text_ != text) return std::unexpected(BlockerSiteError::InvalidSite);
  return *std::move(site);
}

}  // namespace corvane_core::blocker::sites
