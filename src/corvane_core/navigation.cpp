#include "corvane_core/navigation.hpp"

#include <algorithm>
#include <string>

#include "corvane_base/text.hpp"
#include "corvane_core/certificates.hpp"
#include "corvane_url/form_urlencoded.hpp"
#include "corvane_url/ipv4.hpp"
#include "corvane_url/ipv6.hpp"

namespace corvane_core::navigation {
namespace {

namespace text = corvane_base::text;

// What typed text means.
struct Interpretation {
  enum class Kind { Address, Search, Refused };
  Kind kind = Kind::Refused;
  std::optional<Url> url;

  static Interpretation refused() { return {}; }
  static Interpretation address(Url u) { return {Kind::Address, std::move(u)}; }
  static Interpretation search(Url u) { return {Kind::Search, std::move(u)}; }
};

constexpr bool is_ascii_alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
constexpr bool is_scheme_char(char c) {
  return is_ascii_alpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

bool is_known_scheme(std::string_view scheme) {
  return std::find(kKnownSchemes.begin(), kKnownSchemes.end(), scheme) != kKnownSchemes.end();
}

// The application's own schemes: "corvane" and anything longer that begins with it.
bool is_product_scheme(std::string_view scheme) {
  return scheme.size() >= 7 && scheme.starts_with("corvane");
}

bool is_http_or_https(const Url& url) {
  return url.scheme() == "http" || url.scheme() == "https";
}

bool has_white_space(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = text::decode_char(s, i);
    if (text::is_white_space(c.value)) return true;
    i += c.size;
  }
  return false;
}

std::optional<Url> parse(std::string_view s) {
  auto url = Url::parse(s);
  if (!url) return std::nullopt;
  return std::move(*url);
}

// Local paths are neither loaded nor searched.
bool looks_like_path(std::string_view s) {
  if (s.starts_with('/') || s.starts_with('\\') || s.starts_with("~/") || s.starts_with("./") ||
      s.starts_with("../")) {
    return true;
  }
  return s.size() >= 3 && is_ascii_alpha(s[0]) && s[1] == ':' && (s[2] == '/' || s[2] == '\\');
}

// "scheme://" at the start, with a valid scheme.
bool has_scheme_prefix(std::string_view s) {
  const std::size_t pos = s.find("://");
  if (pos == std::string_view::npos || pos == 0 || !is_ascii_alpha(s[0])) return false;
  return std::all_of(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(pos), is_scheme_char);
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
         });
}

// Whether every URL written inside the text ("scheme://...") is an http or https URL a tab may load, so
// that the text may go to a search engine.
bool embedded_urls_allowed(std::string_view s) {
  static constexpr std::string_view kTrailing = "!\"'),.;]}";
  for (std::size_t pos = s.find("://"); pos != std::string_view::npos; pos = s.find("://", pos + 1)) {
    std::size_t start = pos;
    while (start > 0 && is_scheme_char(s[start - 1])) --start;
    if (start == pos || !is_ascii_alpha(s[start])) continue;
    std::size_t end = pos + 3;
    while (end < s.size()) {
      const auto c = text::decode_char(s, end);
      if (text::is_white_space(c.value)) break;
      end += c.size;
    }
    std::string_view embedded = s.substr(start, end - start);
    while (!embedded.empty() && kTrailing.find(embedded.back()) != std::string_view::npos)
      embedded.remove_suffix(1);
    const std::string_view scheme = s.substr(start, pos - start);
    if (!equals_ignoring_ascii_case(scheme, "http") && !equals_ignoring_ascii_case(scheme, "https"))
      return false;
    if (!allowed_url(embedded)) return false;
  }
  return true;
}

std::optional<Url> fallback_search_url(std::string_view s) {
  std::string href = "https://";
  href.append(kFallbackSearchHost);
  href.append("/?q=");
  corvane_url::form_urlencoded::append_encoded(href, s);
  if (href.size() > kMaxUrlBytes) return std::nullopt;
  return allowed_url(href);
}

// Whether the typed text (no white space, no "@" before its path) names a host: a bracketed IPv6 address,
// a dotted IPv4 address, or a name with two or more bytes after its last dot.
bool names_host(std::string_view authority) {
  if (authority.starts_with('[')) {
    const std::size_t close = authority.find(']');
    if (close != std::string_view::npos && corvane_url::ipv6::parse(authority.substr(1, close - 1))) {
      return true;
    }
  }
  const std::string_view host = authority.substr(0, authority.find(':'));
  if (corvane_url::ipv4::parse_dotted_decimal(host)) return true;
  const std::size_t dot = host.rfind('.');
  return dot != std::string_view::npos && dot != 0 && host.size() - dot - 1 >= 2;
}

Interpretation address_or_refused(std::optional<Url> url) {
  return url ? Interpretation::address(std::move(*url)) : Interpretation::refused();
}

// Typed text, trimmed and not empty.
Interpretation interpret(std::string_view s) {
  if (looks_like_path(s)) return Interpretation::refused();
  if (!has_white_space(s)) {
    bool web = s == "localhost" || s.starts_with("localhost:") || s.starts_with("localhost/");
    if (!web) {
      const std::string_view authority = s.substr(0, s.find_first_of("/?#"));
      web = authority.find('@') == std::string_view::npos && names_host(authority);
    }
    if (web) {
      // Web addresses typed without a scheme always get https.
      std::string href = "https://";
      href.append(s);
      return address_or_refused(allowed_url(href));
    }
  }
  // Text that names a scheme, or parses as a URL of any scheme, is loaded or refused, never searched.
  auto url = parse(s);
  if (!url && !has_scheme_prefix(s)) {
    if (!embedded_urls_allowed(s)) return Interpretation::refused();
    if (auto search = fallback_search_url(s)) return Interpretation::search(std::move(*search));
    return Interpretation::refused();
  }
  if (!url || !is_allowed(*url)) return Interpretation::refused();
  return Interpretation::address(std::move(*url));
}

}  // namespace

bool is_allowed(const Url& url) {
  if (url.href() == "about:blank") return true;
  if (!is_http_or_https(url)) return false;
  if (url.href().size() > kMaxUrlBytes) return false;
  if (!url.username().empty() || !url.password().empty()) return false;
  if (!url.has_host()) return false;
  return std::find(kInternalHosts.begin(), kInternalHosts.end(), url.hostname()) == kInternalHosts.end();
}

bool is_allowed_str(std::string_view s) {
  const auto url = parse(s);
  return url && is_allowed(*url);
}

std::optional<Url> allowed_url(std::string_view s) {
  auto url = parse(s);
  if (!url || !is_allowed(*url)) return std::nullopt;
  return url;
}

bool is_browser_target_str(std::string_view s) {
  return is_allowed_str(s);
}

std::optional<Url> classify(std::string_view s) {
  s = text::trim_white_space(s);
  if (s.empty()) return parse("about:blank");
  return interpret(s).url;
}

bool is_query(std::string_view s) {
  s = text::trim_white_space(s);
  return !s.empty() && interpret(s).kind == Interpretation::Kind::Search;
}

std::optional<Url> web_address(std::string_view s) {
  s = text::trim_white_space(s);
  if (s.empty() || s.size() > kMaxUrlBytes) return std::nullopt;
  auto result = interpret(s);
  if (result.kind != Interpretation::Kind::Address || !is_http_or_https(*result.url) ||
      !is_allowed(*result.url)) {
    return std::nullopt;
  }
  return std::move(result.url);
}

std::optional<Url> search_query(std::string_view s) {
  s = text::trim_white_space(s);
  if (s.empty() || looks_like_path(s)) return std::nullopt;
  const auto url = parse(s);
  if (!url && !has_scheme_prefix(s)) return embedded_urls_allowed(s) ? fallback_search_url(s) : std::nullopt;
  // A text that is itself a URL may be searched for only when a tab could load it.
  return url && is_allowed(*url) ? fallback_search_url(s) : std::nullopt;
}

std::optional<Url> https_upgrade(const Url& url) {
  if (url.scheme() != "http" || url.port() || !url.username().empty()) return std::nullopt;
  if (url.host_kind() != corvane_url::HostKind::Domain) return std::nullopt;
  const std::string_view domain = url.hostname();
  if (domain.find('.') == std::string_view::npos || certificates::is_local_host(domain)) return std::nullopt;
  Url upgraded = url;
  upgraded.set_protocol("https");
  if (upgraded.scheme() != "https" || upgraded.href().size() > kMaxUrlBytes) return std::nullopt;
  return upgraded;
}

bool app_link_scheme(std::string_view scheme) {
  if (scheme.empty() || scheme.size() > 64) return false;
  if (!(scheme[0] >= 'a' && scheme[0] <= 'z')) return false;
  for (char c : scheme) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')) return false;
  }
  return !is_known_scheme(scheme) && !is_product_scheme(scheme);
}

std::optional<Url> external_app_link(std::string_view s) {
  if (s.size() > kMaxUrlBytes) return std::nullopt;
  auto url = parse(s);
  if (!url) return std::nullopt;
  const std::string_view scheme = url->scheme();
  if (scheme.size() > 64 || is_known_scheme(scheme) || is_product_scheme(scheme)) return std::nullopt;
  if (!url->username().empty() || !url->password().empty()) return std::nullopt;
  return url;
}

std::optional<Url> external_target(std::string_view s) {
  if (s.size() > kMaxUrlBytes) return std::nullopt;
  auto url = parse(text::trim_white_space(s));
  if (!url || !is_http_or_https(*url) || !is_allowed(*url)) return std::nullopt;
  return url;
}

bool is_subframe_document(std::string_view s) {
  if (s.size() > kMaxUrlBytes) return false;
  const auto url = parse(s);
  if (!url) return false;
  const std::string_view scheme = url->scheme();
  if (scheme == "data" || scheme == "blob") return true;
  return scheme == "about" && (url->pathname() == "blank" || url->pathname() == "srcdoc");
}

}  // namespace corvane_core::navigation
