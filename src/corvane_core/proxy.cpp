#include "corvane_core/proxy.hpp"

#include <algorithm>
#include <charconv>
#include <string>

#include "corvane_url/ipv4.hpp"
#include "corvane_url/ipv6.hpp"

namespace corvane_core::proxy {
namespace {

constexpr std::size_t kMaxDomainBytes = 253;
constexpr std::size_t kMaxLabelBytes = 63;

constexpr bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}
constexpr bool is_label_char(char c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// The canonical decimal text of 1 to 65535: digits only, no sign, no leading zero.
std::optional<std::uint16_t> parse_port(std::string_view text) {
  if (text.empty() || text.size() > 5 || !std::all_of(text.begin(), text.end(), is_ascii_digit)) {
    return std::nullopt;
  }
  if (text.size() > 1 && text.front() == '0') return std::nullopt;
  unsigned value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  if (value == 0 || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

bool is_valid_label(std::string_view label) {
  return !label.empty() && label.size() <= kMaxLabelBytes && label.front() != '-' && label.back() != '-' &&
         std::all_of(label.begin(), label.end(), is_label_char);
}

bool is_valid_domain(std::string_view host) {
  if (host.empty() || host.size() > kMaxDomainBytes) return false;
  // The last label must not be a number, so that "1.2.3.999" is not taken for a name.
  const std::string_view last = host.substr(host.rfind('.') + 1);
  if (last.empty() || std::all_of(last.begin(), last.end(), is_ascii_digit)) return false;
  for (std::size_t start = 0;;) {
    const std::size_t dot = host.find('.', start);
    if (!is_valid_label(host.substr(start, dot - start))) return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

std::optional<ProxyConfig> from_settings(std::string_view mode, std::string_view address) {
  ProxyKind kind;
  if (mode == "http") {
    kind = ProxyKind::Http;
  } else if (mode == "socks5") {
    kind = ProxyKind::Socks5;
  } else {
    return std::nullopt;
  }
  auto parsed = parse_address(address);
  if (!parsed) return std::nullopt;
  return ProxyConfig{std::move(parsed->host), parsed->port, kind};
}

std::optional<ProxyAddress> parse_address(std::string_view text) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto port = parse_port(text.substr(colon + 1));
  if (!port) return std::nullopt;
  std::string_view host = text.substr(0, colon);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
    if (!corvane_url::ipv6::parse(host)) return std::nullopt;
  } else if (!corvane_url::ipv4::parse_dotted_decimal(host) && !is_valid_domain(host)) {
    return std::nullopt;
  }
  return ProxyAddress{ascii_lower(host), *port};
}

}  // namespace corvane_core::proxy
