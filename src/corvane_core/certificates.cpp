#include "corvane_core/certificates.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "corvane_url/ipv4.hpp"
#include "corvane_url/ipv6.hpp"

namespace corvane_core::certificates {
namespace {

bool is_local_ipv4(std::uint32_t a) {
  const auto in = [a](std::uint32_t network, int prefix) {
    const std::uint32_t mask = prefix == 0 ? 0 : ~std::uint32_t{0} << (32 - prefix);
    return (a & mask) == network;
  };
  return in(0x0A000000, 8) || in(0x7F000000, 8) || in(0xA9FE0000, 16) || in(0xAC100000, 12) ||
         in(0xC0A80000, 16) || in(0x64400000, 10);
}

bool is_local_ipv6(const corvane_url::ipv6::Address& a) {
  static constexpr corvane_url::ipv6::Address kLoopback = {0, 0, 0, 0, 0, 0, 0, 1};
  if (a == kLoopback) return true;
  if ((a[0] & 0xFE00) == 0xFC00) return true;  // fc00::/7
  if ((a[0] & 0xFFC0) == 0xFE80) return true;  // fe80::/10
  const bool mapped = a[0] == 0 && a[1] == 0 && a[2] == 0 && a[3] == 0 && a[4] == 0 && a[5] == 0xFFFF;
  return mapped && is_local_ipv4((std::uint32_t{a[6]} << 16) | a[7]);
}

constexpr std::array<std::string_view, 6> kLocalSuffixes = {"local",     "lan",  "internal",
                                                            "home.arpa", "test", "localhost"};

}  // namespace

bool is_local_host(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  while (!host.empty() && host.back() == '.') host.remove_suffix(1);
  if (host.empty()) return false;
  std::string name(host);
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
  if (const auto v4 = corvane_url::ipv4::parse_dotted_decimal(name)) return is_local_ipv4(*v4);
  if (const auto v6 = corvane_url::ipv6::parse(name)) return is_local_ipv6(*v6);

  // A name: labels of letters, digits and "-", not all digits.
  bool only_digits_and_dots = true;
  std::size_t label_length = 0;
  for (char c : name) {
    if (c == '.') {
      if (label_length == 0) return false;
      label_length = 0;
      continue;
    }
    const bool digit = c >= '0' && c <= '9';
    if (!digit && !(c >= 'a' && c <= 'z') && c != '-') return false;
    only_digits_and_dots = only_digits_and_dots && digit;
    ++label_length;
  }
  if (label_length == 0 || only_digits_and_dots) return false;
  if (name.find('.') == std::string::npos) return true;
  for (std::string_view suffix : kLocalSuffixes) {
    const std::string_view n = name;
    if (n == suffix) return true;
    if (n.size() > suffix.size() && n.ends_with(suffix) && n[n.size() - suffix.size() - 1] == '.')
      return true;
  }
  return false;
}

bool may_continue(const Url& url) {
  return url.scheme() == "https" && url.has_host() && is_local_host(url.hostname());
}

std::optional<CertificateException> CertificateException::create(const Url& url,
                                                                 const Digest& certificate_sha256) {
  if (!may_continue(url)) return std::nullopt;
  auto origin = AuthOrigin::of_url(url);
  if (!origin) return std::nullopt;
  return CertificateException(std::move(*origin), certificate_sha256);
}

void CertificateExceptions::insert(CertificateException exception) {
  if (std::find(entries_.begin(), entries_.end(), exception) != entries_.end()) return;
  if (entries_.size() >= kMaxEntries) entries_.erase(entries_.begin());
  entries_.push_back(std::move(exception));
}

bool CertificateExceptions::allows(std::string_view scheme, std::string_view host, std::uint16_t port,
                                   const Digest& digest) const {
  const auto origin = AuthOrigin::create(scheme, host, port);
  if (!origin) return false;
  return std::any_of(entries_.begin(), entries_.end(), [&](const CertificateException& entry) {
    return entry.origin() == *origin && entry.certificate_sha256() == digest;
  });
}

bool CertificateExceptions::covers(std::string_view scheme, std::string_view host, std::uint16_t port) const {
  const auto origin = AuthOrigin::create(scheme, host, port);
  if (!origin) return false;
  return std::any_of(entries_.begin(), entries_.end(),
                     [&](const CertificateException& entry) { return entry.origin() == *origin; });
}

}  // namespace corvane_core::certificates
