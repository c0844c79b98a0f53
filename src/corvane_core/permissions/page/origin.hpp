#pragma once
// The origin of a page as page permissions, downloads, site lists and the engine compare it: the ASCII
// serialisation of the origin of an http or https URL that a tab may load (navigation::is_allowed), so
// scheme, "://", the host (punycode for internationalised names, IPv6 in brackets) and ":" port when the
// port is not the scheme's default. Two origins are equal when their texts are. An origin that exists is
// valid: every way of making one checks it, and `parse_exact` accepts only the text that an origin writes,
// so stored texts never drift from what the rules produce.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "corvane_base/error.hpp"
#include "corvane_url/url.hpp"

namespace corvane_core::permissions::page {

using corvane_url::Url;

inline constexpr std::size_t kMaxPageOriginBytes = 512;

// Why a text, URL or set of parts gives no page origin.
struct PageOriginError {
  // The text or the host is empty.
  struct Empty {
    friend bool operator==(const Empty&, const Empty&) = default;
  };
  // Not a URL, or the parts did not form one.
  struct Invalid {
    friend bool operator==(const Invalid&, const Invalid&) = default;
  };
  // Not http or https, or not a URL a tab may load.
  struct Unsupported {
    friend bool operator==(const Unsupported&, const Unsupported&) = default;
  };
  // The URL's origin is opaque.
  struct Opaque {
    friend bool operator==(const Opaque&, const Opaque&) = default;
  };
  // The text is not already the origin's own serialisation.
  struct NotExact {
    friend bool operator==(const NotExact&, const NotExact&) = default;
  };
  // Longer than the limit, kMaxPageOriginBytes.
  struct TooLong {
    std::size_t length = 0;
    std::size_t limit = kMaxPageOriginBytes;
    friend bool operator==(const TooLong&, const TooLong&) = default;
  };

  std::variant<Empty, Invalid, Unsupported, Opaque, NotExact, TooLong> value;

  friend bool operator==(const PageOriginError&, const PageOriginError&) = default;
};
// "empty", "invalid", "unsupported", "opaque", "not exact", "too long".
std::string_view to_string(const PageOriginError& error);

class PageOrigin {
 public:
  // The origin of an http or https URL that navigation::is_allowed accepts (else Unsupported); Opaque for an
  // opaque origin; TooLong when the serialisation passes kMaxPageOriginBytes.
  static corvane_base::Result<PageOrigin, PageOriginError> from_url(const Url& url);
  // The origin whose serialisation is exactly the text: Empty for the empty text, TooLong beyond
  // kMaxPageOriginBytes (before parsing), Invalid when it does not parse, from_url's errors, and NotExact
  // when the serialisation differs in any byte (a trailing "/", capitals, the default port written out, an
  // internationalised host not in punycode).
  static corvane_base::Result<PageOrigin, PageOriginError> parse_exact(std::string_view text);
  // The origin of the parts the platform reports: the scheme exactly "http" or "https" (else Unsupported), a
  // non-empty host (else Empty) that is an IP address literal (brackets optional) or a domain (IDNA
  // processing applies), and the port, none for the scheme's default. Scheme and host of more than
  // kMaxPageOriginBytes together give TooLong with their sum; parts that form no URL give Invalid; then
  // from_url's rules.
  static corvane_base::Result<PageOrigin, PageOriginError> from_native_components(
      std::string_view scheme, std::string_view host, std::optional<std::uint16_t> port);

  std::string_view as_str() const { return text_; }

  friend bool operator==(const PageOrigin&, const PageOrigin&) = default;
  friend std::strong_ordering operator<=>(const PageOrigin& a, const PageOrigin& b) {
    return a.text_ <=> b.text_;
  }

 private:
  explicit PageOrigin(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

}  // namespace corvane_core::permissions::page

template <>
struct std::hash<corvane_core::permissions::page::PageOrigin> {
  std::size_t operator()(const corvane_core::permissions::page::PageOrigin& origin) const noexcept {
    return std::hash<std::string_view>{}(origin.as_str());
  }
};
