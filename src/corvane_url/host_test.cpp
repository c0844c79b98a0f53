#include "corvane_url/host.hpp"

#include <gtest/gtest.h>

#include "corvane_url/ipv4.hpp"
#include "corvane_url/ipv6.hpp"

namespace corvane_url {
namespace {

std::string parsed_host(std::string_view input, bool special = true) {
  std::string out;
  const auto kind = host::parse(input, special, out);
  return kind ? std::string(to_string(*kind)) + " " + out : "failure";
}

TEST(Host, Ipv4NumberForms) {
  const std::pair<const char*, const char*> cases[] = {
      {"127.0.0.1", "ipv4 127.0.0.1"},
      {"0x7f.1", "ipv4 127.0.0.1"},
      {"0177.0.0.1", "ipv4 127.0.0.1"},
      {"2130706433", "ipv4 127.0.0.1"},
      {"127.1", "ipv4 127.0.0.1"},
      {"1.2.3.4.", "ipv4 1.2.3.4"},
      {"0x", "ipv4 0.0.0.0"},
      {"4294967295", "ipv4 255.255.255.255"},
      {"4294967296", "failure"},
      {"1.2.3.4.5", "failure"},
      {"1.256.3.4", "failure"},
      {"1.2.65536", "failure"},
      {"09", "failure"},
      {"1.2.3.09", "failure"},
      {"foo.09", "failure"},
      {"1.2.3.foo", "domain 1.2.3.foo"},
      {"foo.0x", "failure"},
      {"0X7F.0.0.1", "ipv4 127.0.0.1"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(parsed_host(input), expected) << input;
}

TEST(Host, StrictDottedDecimal) {
  EXPECT_EQ(ipv4::parse_dotted_decimal("192.168.0.1"), 0xC0A80001u);
  EXPECT_EQ(ipv4::parse_dotted_decimal("0.0.0.0"), 0u);
  for (const char* bad :
       {"1.2.3", "01.2.3.4", "1.2.3.256", "1.2.3.4.", "1..3.4", "0x1.2.3.4", "1.2.3.4 ", ""}) {
    EXPECT_FALSE(ipv4::parse_dotted_decimal(bad)) << bad;
  }
}

TEST(Host, Ipv6) {
  const std::pair<const char*, const char*> cases[] = {
      {"[::]", "ipv6 [::]"},
      {"[::1]", "ipv6 [::1]"},
      {"[1:0:0:2:0:0:3:4]", "ipv6 [1::2:0:0:3:4]"},
      {"[1:0:0:2::3]", "ipv6 [1:0:0:2::3]"},
      {"[1:0:0:0:1:0:0:0]", "ipv6 [1::1:0:0:0]"},
      {"[0:0:1:0:0:0:0:0]", "ipv6 [0:0:1::]"},
      {"[1:2:3:4:5:6:7:8]", "ipv6 [1:2:3:4:5:6:7:8]"},
      {"[::FFFF:192.168.1.1]", "ipv6 [::ffff:c0a8:101]"},
      {"[1:0::]", "ipv6 [1::]"},
      {"[1::2::3]", "failure"},
      {"[1:2:3:4:5:6:7:8:9]", "failure"},
      {"[1:2:3:4:5:6:7]", "failure"},
      {"[::1.2.3]", "failure"},
      {"[::1.2.3.04]", "failure"},
      {"[fe80::1%eth0]", "failure"},
      {"[12345::]", "failure"},
      {"[::1", "failure"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(parsed_host(input), expected) << input;
}

TEST(Host, DomainsAndOpaqueHosts) {
  const std::tuple<const char*, bool, const char*> cases[] = {
      {"EXAMPLE.com", true, "domain example.com"},
      {"b\xc3\xbc"
       "cher.de",
       true, "domain xn--bcher-kva.de"},
      {"%62%C3%BCcher.de", true, "domain xn--bcher-kva.de"},
      {"\xef\xbc\xa1.com", true, "domain a.com"},  // full-width A
      {"a\xe2\x80\x8c"
       "b",
       true, "failure"},  // zero-width non-joiner between Latin letters
      {"ex ample", true, "failure"},
      {"a%25b", true, "failure"},
      {"a%b", false, "opaque a%b"},
      {"a<b", false, "failure"},
      {"\xc3\xbc", false, "opaque %C3%BC"},
      {"", false, "empty "},
  };
  for (const auto& [input, special, expected] : cases)
    EXPECT_EQ(parsed_host(input, special), expected) << input;
  EXPECT_EQ(host::domain_to_unicode("xn--bcher-kva.de"),
            "b\xc3\xbc"
            "cher.de");
}

}  // namespace
}  // namespace corvane_url
