#include "corvane_core/permissions/page/origin.hpp"

#include <string>

#include "corvane_core/navigation.hpp"
#include "corvane_url/host.hpp"
#include "corvane_url/ipv4.hpp"
#include "corvane_url/ipv6.hpp"

namespace corvane_core::permissions::page {
namespace {

PageOriginError origin_error(auto kind) {
  return PageOriginError{kind};
}

// The host serialisation for the parts the platform reports. The platform writes an IPv6 address with or
// without brackets, so an address literal is recognised first; anything else is a domain and goes through
// the URL host parser (IDNA, and the dotted forms of IPv4 that the parser reads).
std::optional<std::string> native_host(std::string_view host) {
  std::string_view literal = host;
  if (literal.size() >= 2 && literal.front() == '[' && literal.back() == ']') {
    literal = literal.substr(1, literal.size() - 2);
  }
  std::string out;
  if (const auto v4 = corvane_url::ipv4::parse_dotted_decimal(literal)) {
    corvane_url::ipv4::serialize(*v4, out);
    return out;
  }
  if (const auto v6 = corvane_url::ipv6::parse(literal)) {
    out.push_back('[');
    corvane_url::ipv6::serialize(*v6, out);
    out.push_back(']');
    return out;
  }
  if (!corvane_url::host::parse(host, /*special=*/true, out)) return std::nullopt;
  return out;
}

}  // namespace

std::string_view to_string(const PageOriginError& error) {
  static constexpr std::string_view kTexts[] = {"empty",  "invalid",   "unsupported",
                                                "opaque", "not exact", "too long"};
  return kTexts[error.value.index()];
}

corvane_base::Result<PageOrigin, PageOriginError> PageOrigin::from_url(const Url& url) {
  if ((url.scheme() != "http" && url.scheme() != "https") || !navigation::is_allowed(url)) {
    return std::unexpected(origin_error(PageOriginError::Unsupported{}));
  }
  const auto origin = url.origin();
  if (origin.is_opaque()) return std::unexpected(origin_error(PageOriginError::Opaque{}));
  std::string text = origin.serialize();
  if (text.size() > kMaxPageOriginBytes)
    return std::unexpected(origin_error(PageOriginError::TooLong{text.size()}));
  return PageOrigin(std::move(text));
}

corvane_base::Result<PageOrigin, PageOriginError> PageOrigin::parse_exact(std::string_view text) {
  if (text.empty()) return std::unexpected(origin_error(PageOriginError::Empty{}));
  if (text.size() > kMaxPageOriginBytes)
    return std::unexpected(origin_error(PageOriginError::TooLong{text.size()}));
  const auto url = Url::parse(text);
  if (!url) return std::unexpected(origin_error(PageOriginError::Invalid{}));
  auto origin = TRY(from_url(*url));
  if (origin.as_str() != text) return std::unexpected(origin_error(PageOriginError::NotExact{}));
  return origin;
}

corvane_base::Result<PageOrigin, PageOriginError> PageOrigin::from_native_components(
    std::string_view scheme, std::string_view host, std::optional<std::uint16_t> port) {
  if (scheme != "http" && scheme != "https")
    return std::unexpected(origin_error(PageOriginError::Unsupported{}));
  if (host.empty()) return std::unexpected(origin_error(PageOriginError::Empty{}));
  if (const std::size_t length = scheme.size() + host.size(); length > kMaxPageOriginBytes) {
    return std::unexpected(origin_error(PageOriginError::TooLong{length}));
  }
  const auto serialised_host = native_host(host);
  if (!serialised_host) return std::unexpected(origin_error(PageOriginError::Invalid{}));
  std::string text(scheme);
  text.append("://");
  text.append(*serialised_host);
  if (port) {
    text.push_back(':');
    text.append(std::to_string(*port));
  }
  text.push_back('/');
  const auto url = Url::parse(text);
  if (!url) return std::unexpected(origin_error(PageOriginError::Invalid{}));
  return from_url(*url);
}

}  // namespace corvane_core::permissions::page
