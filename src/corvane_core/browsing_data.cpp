#include "corvane_core/browsing_data.hpp"

#include <algorithm>

#include "corvane_url/ipv6.hpp"
#include "corvane_url/url.hpp"

namespace corvane_core::browsing_data {
namespace {

char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

std::string_view trim_dots(std::string_view text) {
  while (!text.empty() && text.front() == '.') text.remove_prefix(1);
  while (!text.empty() && text.back() == '.') text.remove_suffix(1);
  return text;
}

bool is_site_name_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_';
}

bool is_web_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https";
}

// Appends the origin unless it is already held; false when it is new and the list is full.
bool append_unique(GatheredOrigins& gathered, const std::string& origin) {
  if (std::ranges::find(gathered.origins, origin) != gathered.origins.end()) return true;
  if (gathered.origins.size() >= kMaxSiteOrigins) return false;
  gathered.origins.push_back(origin);
  return true;
}

}  // namespace

bool is_site_name(std::string_view text) {
  if (text.empty() || text.size() > kMaxSiteNameBytes) return false;
  if (!std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) return false;
  if (text.size() >= 3 && text.front() == '[' && text.back() == ']') {
    return corvane_url::ipv6::parse(text.substr(1, text.size() - 2)).has_value();
  }
  if (text.front() == '.' || text.back() == '.' || text.front() == '-' || text.back() == '-') return false;
  if (text.find("..") != std::string_view::npos) return false;
  return std::ranges::all_of(text, is_site_name_byte);
}

bool host_is_on_site(std::string_view host, std::string_view site) {
  host = trim_dots(host);
  site = trim_dots(site);
  if (site.empty()) return false;
  if (equal_ignoring_ascii_case(host, site)) return true;
  return host.size() >= site.size() + 2 && host[host.size() - site.size() - 1] == '.' &&
         equal_ignoring_ascii_case(host.substr(host.size() - site.size()), site);
}

std::optional<std::string> site_origin(std::string_view url_text, std::string_view site) {
  auto url = corvane_url::Url::parse(url_text);
  if (!url || !url->has_host() || !is_web_scheme(url->scheme())) return std::nullopt;
  if (!host_is_on_site(url->hostname(), site)) return std::nullopt;
  return url->origin().serialize();
}

std::optional<std::string> page_origin_host(std::string_view text) {
  if (text.size() > kMaxPageOriginBytes) return std::nullopt;
  auto url = corvane_url::Url::parse(text);
  if (!url || !url->has_host() || !is_web_scheme(url->scheme())) return std::nullopt;
  if (url->origin().serialize() != text) return std::nullopt;
  return std::string(url->hostname());
}

GatheredOrigins tab_origins(std::span<const std::string> urls, std::string_view site) {
  GatheredOrigins gathered;
  for (const std::string& url : urls) {
    const std::optional<std::string> origin = site_origin(url, site);
    if (origin && !append_unique(gathered, *origin)) {
      gathered.complete = false;
      break;
    }
  }
  return gathered;
}

std::optional<GatheredOrigins> merge_history_origins(OriginGathering& gathering,
                                                     std::span<const std::string> history_origins,
                                                     bool history_complete) {
  std::optional<GatheredOrigins> gathered = gathering.take();
  if (!gathered) return std::nullopt;
  bool complete = gathered->complete && history_complete;
  for (const std::string& origin : history_origins) {
    if (!append_unique(*gathered, origin)) {
      complete = false;
      break;
    }
  }
  gathered->complete = complete;
  return gathered;
}

}  // namespace corvane_core::browsing_data
