#pragma once
// The explicit proxy for web content: the two proxy preferences (the mode and the "host:port" address) turned
// into a validated configuration for the engine, or into none, which leaves the system's proxy settings in
// force. The preference check uses parse_address to refuse an address before it is stored.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvane_core::proxy {

// How the engine talks to the proxy: HTTP CONNECT or SOCKS version 5.
enum class ProxyKind : std::uint8_t { Http = 0, Socks5 = 1 };

// A proxy the engine applies to the web views.
struct ProxyConfig {
  // A domain name, a dotted IPv4 address or an IPv6 address without brackets; ASCII letters in lower case.
  std::string host;
  // 1 to 65535.
  std::uint16_t port = 0;
  ProxyKind kind = ProxyKind::Http;

  friend bool operator==(const ProxyConfig&, const ProxyConfig&) = default;
};

// A proxy address as parse_address reads it.
struct ProxyAddress {
  std::string host;
  std::uint16_t port = 0;

  friend bool operator==(const ProxyAddress&, const ProxyAddress&) = default;
};

// The configuration for the mode "http" or "socks5" (exactly so) and an address parse_address accepts; none
// for any other mode ("system" among them) and for an invalid address, so that the system's settings apply.
std::optional<ProxyConfig> from_settings(std::string_view mode, std::string_view address);

// Reads "host:port", split at the last ":". The port is the canonical decimal text of 1 to 65535; the host is
// an IPv6 address in brackets (given back without them), a dotted IPv4 address, or a domain name of 1 to 253
// bytes whose labels are 1 to 63 ASCII letters, digits and "-" (not at either end) and whose last label is
// not all digits. None when any of that fails; nothing is repaired.
std::optional<ProxyAddress> parse_address(std::string_view text);

}  // namespace corvane_core::proxy
