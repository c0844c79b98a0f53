#include "corvane_core/proxy.hpp"

#include <string>

#include <gtest/gtest.h>

namespace corvane_core::proxy {
namespace {

// "host port" for an accepted address, "<none>" for a refused one.
std::string outcome(std::string_view text) {
  const auto address = parse_address(text);
  return address ? address->host + " " + std::to_string(address->port) : "<none>";
}

std::string label_of(std::size_t bytes) {
  return std::string(bytes, 'a');
}

TEST(ProxyParseAddress, Table) {
  // A 253-byte name: four 63-byte labels joined by dots is 255, so take 63 + 63 + 63 + 61.
  const std::string longest = label_of(63) + "." + label_of(63) + "." + label_of(63) + "." + label_of(61);
  ASSERT_EQ(longest.size(), 253u);
  struct Case {
    std::string text;
    std::string want;
  };
  const Case cases[] = {
      {"proxy.example.com:3128", "proxy.example.com 3128"},
      {"Proxy.Example.COM:3128", "proxy.example.com 3128"},
      {"localhost:1080", "localhost 1080"},
      {"a-b.example:1", "a-b.example 1"},
      {"proxy.example.com:65535", "proxy.example.com 65535"},
      {"[::1]:8080", "::1 8080"},
      {"[FE80::1]:8080", "fe80::1 8080"},
      {"[not-ipv6]:8080", "<none>"},
      {"[]:8080", "<none>"},
      {"::1:8080", "<none>"},  // cut at its last ":", the rest is no name
      {"127.0.0.1:8080", "127.0.0.1 8080"},
      {"127.0.0.1:0", "<none>"},
      {"127.0.0.1:", "<none>"},
      {"127.0.0.1", "<none>"},
      {":8080", "<none>"},
      {"proxy.example.com:65536", "<none>"},
      {"proxy.example.com:+80", "<none>"},
      {"proxy.example.com:080", "<none>"},
      {"proxy.example.com: 80", "<none>"},
      {"proxy.example.com:80 ", "<none>"},
      {"proxy.example.com:99999999999999999999", "<none>"},
      {"proxy_1.example.com:80", "<none>"},
      {"-proxy.example.com:80", "<none>"},
      {"proxy-.example.com:80", "<none>"},
      {"proxy..example.com:80", "<none>"},
      {"proxy.example.com.:80", "<none>"},  // ends in "."
      {"1.2.3.999:80", "<none>"},           // numbers, but not an IPv4 address
      {"1.2.3:80", "<none>"},
      {"host.123a:80", "host.123a 80"},
      {label_of(63) + ".example:80", label_of(63) + ".example 80"},
      {label_of(64) + ".example:80", "<none>"},
      {longest + ":80", longest + " 80"},
      {"a" + longest + ":80", "<none>"},
      {"proxy.exämple.com:80", "<none>"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.text), c.want) << c.text;
}

TEST(ProxyFromSettings, ModesAndFallback) {
  EXPECT_EQ(from_settings("socks5", "127.0.0.1:9050"), (ProxyConfig{"127.0.0.1", 9050, ProxyKind::Socks5}));
  EXPECT_EQ(from_settings("http", "Proxy.Example.com:3128"),
            (ProxyConfig{"proxy.example.com", 3128, ProxyKind::Http}));
  EXPECT_EQ(from_settings("SOCKS5", "127.0.0.1:9050"), std::nullopt);
  EXPECT_EQ(from_settings("system", "127.0.0.1:9050"), std::nullopt);
  EXPECT_EQ(from_settings("", "127.0.0.1:9050"), std::nullopt);
  EXPECT_EQ(from_settings("http", "127.0.0.1"), std::nullopt);  // an invalid address falls back too
  EXPECT_EQ(from_settings("http", ""), std::nullopt);
}

}  // namespace
}  // namespace corvane_core::proxy
