#pragma once
// Hosts of URLs: domains (IDNA-processed through ICU's UTS #46, lower-cased ASCII), IPv4 and IPv6
// addresses, opaque hosts of non-special URLs, and the empty host.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvane_url {

enum class HostKind : std::uint8_t {
  None,    // the URL has no host (mailto:, data:, sc:path)
  Domain,  // an ASCII domain
  Ipv4,    // written in dotted decimal
  Ipv6,    // written in brackets
  Opaque,  // the percent-encoded host of a non-special URL
  Empty,   // file:///path and sc:///path
};

std::string_view to_string(HostKind kind);

namespace host {

// Parses a host text of a URL and appends its serialisation to `out` (IPv6 with brackets). `special` is
// whether the URL's scheme is special; other schemes get opaque hosts, and the empty text is their empty
// host. Gives none, and leaves `out` unspecified, when the host is invalid.
std::optional<HostKind> parse(std::string_view input, bool special, std::string& out);

// Domain to ASCII with the web's relaxed options (hyphens, label and name lengths unchecked; Bidi and
// joiner rules checked; non-transitional). `domain` is UTF-8. Gives none on failure, also when the result
// is empty or holds a forbidden domain code point.
std::optional<std::string> domain_to_ascii(std::string_view domain);

// Domain to Unicode with the same options; labels that fail to decode stay as they are.
std::string domain_to_unicode(std::string_view domain);

constexpr bool is_forbidden_host_code_point(char c) {
  switch (c) {
    case '\0':
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}
constexpr bool is_forbidden_domain_code_point(char c) {
  const auto b = static_cast<unsigned char>(c);
  return is_forbidden_host_code_point(c) || b <= 0x1F || c == '%' || b == 0x7F;
}

}  // namespace host
}  // namespace corvane_url
