#include "corvane_core/certificates.hpp"

#include <string>

#include <gtest/gtest.h>

namespace corvane_core::certificates {
namespace {

Url url(std::string_view text) {
  auto parsed = Url::parse(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  return std::move(*parsed);
}

Digest digest_of(std::uint8_t fill) {
  Digest d{};
  d.fill(fill);
  return d;
}

CertificateException exception_for(std::string_view text, std::uint8_t fill) {
  auto exception = CertificateException::create(url(text), digest_of(fill));
  EXPECT_TRUE(exception.has_value()) << text;
  return *exception;
}

// The list holds at most its limit and never two equal entries.
void expect_invariants(const CertificateExceptions& list) {
  const auto entries = list.entries();
  EXPECT_LE(entries.size(), CertificateExceptions::kMaxEntries);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    for (std::size_t j = i + 1; j < entries.size(); ++j)
      EXPECT_FALSE(entries[i] == entries[j]) << i << " " << j;
  }
}

TEST(IsLocalHost, Table) {
  struct Case {
    const char* host;
    bool local;
  };
  const Case cases[] = {
      {"LOCALHOST.", true},
      {"[::1]", true},
      {"printer.LOCAL", true},
      {"nas.home.arpa", true},
      {"100.64.0.1", true},
      {"100.128.0.1", false},
      {"example.com", false},
      {"1.2.3", false},
      {"my_host", false},
      {"intranet", true},
      {"10.1.2.3", true},
      {"127.0.0.1", true},
      {"172.16.0.1", true},
      {"172.31.255.255", true},
      {"172.32.0.1", false},
      {"169.254.10.1", true},
      {"192.168.1.1", true},
      {"192.169.1.1", false},
      {"8.8.8.8", false},
      {"100.127.255.255", true},
      {"100.63.255.255", false},
      {"fd00::1", true},
      {"[FE80::1]", true},
      {"fec0::1", false},
      {"[::ffff:192.168.1.1]", true},
      {"::ffff:8.8.8.8", false},
      {"2001:db8::1", false},
      {"", false},
      {".", false},
      {"a..b", false},
      {"foo.test", true},
      {"app.localhost", true},
      {"corp.internal", true},
      {"office.lan", true},
      {"home.arpa", true},
      {"localhost.example.com", false},
      {"examplelocal", true},
      {"notlocal.com", false},
      {"xlocal.com", false},
      {"010.1.1.1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_local_host(c.host), c.local) << c.host;
}

TEST(MayContinue, OnlyHttpsOnLocalHosts) {
  struct Case {
    const char* url;
    bool may;
  };
  const Case cases[] = {
      {"https://192.168.1.10/", true},       {"https://[::1]:8443/admin", true},
      {"https://printer.local/", true},      {"https://router/", true},
      {"https://dev.localhost:3000/", true}, {"https://example.com/", false},
      {"https://8.8.8.8/", false},           {"http://192.168.1.10/", false},
      {"wss://192.168.1.10/", false},        {"ftp://192.168.1.10/", false},
      {"file:///etc/ssl/cert.pem", false},
  };
  for (const auto& c : cases) EXPECT_EQ(may_continue(url(c.url)), c.may) << c.url;
}

TEST(CertificateException, CreateTakesTheNormalisedOrigin) {
  const auto exception = exception_for("https://NAS.Local.:8443/setup", 1);
  EXPECT_EQ(exception.origin(), *AuthOrigin::create("https", "nas.local", 8443));
  EXPECT_EQ(exception.certificate_sha256(), digest_of(1));
  EXPECT_EQ(exception_for("https://[::1]/", 2).origin(), *AuthOrigin::create("https", "::1", 443));
  EXPECT_FALSE(CertificateException::create(url("https://example.com/"), digest_of(1)).has_value());
  EXPECT_FALSE(CertificateException::create(url("http://192.168.1.10/"), digest_of(1)).has_value());
}

TEST(CertificateExceptions, InsertDropsDuplicatesAndTheOldest) {
  CertificateExceptions list;
  EXPECT_TRUE(list.entries().empty());

  list.insert(exception_for("https://router.lan/", 1));
  list.insert(exception_for("https://router.lan/", 2));       // another certificate of the same origin
  list.insert(exception_for("https://ROUTER.lan.:443/", 1));  // equal to the first once normalised
  expect_invariants(list);
  ASSERT_EQ(list.entries().size(), 2u);
  EXPECT_EQ(list.entries()[0], exception_for("https://router.lan/", 1));
  EXPECT_EQ(list.entries()[1], exception_for("https://router.lan/", 2));

  list.clear();
  for (std::uint16_t port = 1; port <= CertificateExceptions::kMaxEntries + 1; ++port) {
    list.insert(exception_for("https://10.0.0.1:" + std::to_string(port) + "/", 9));
    expect_invariants(list);
  }
  ASSERT_EQ(list.entries().size(), CertificateExceptions::kMaxEntries);
  EXPECT_EQ(list.entries().front().origin().port(), 2);  // the first one inserted went
  EXPECT_EQ(list.entries().back().origin().port(), 65);
  EXPECT_FALSE(list.covers("https", "10.0.0.1", 1));
  EXPECT_TRUE(list.covers("https", "10.0.0.1", 2));

  list.clear();
  EXPECT_TRUE(list.entries().empty());
  EXPECT_FALSE(list.covers("https", "10.0.0.1", 2));
}

TEST(CertificateExceptions, AllowsAndCovers) {
  CertificateExceptions list;
  list.insert(exception_for("https://printer.local/", 0xA));
  struct Case {
    const char* scheme;
    const char* host;
    std::uint16_t port;
    std::uint8_t certificate;
    bool allows;
    bool covers;
  };
  const Case cases[] = {
      {"https", "printer.local", 443, 0xA, true, true},
      {"https", "printer.local", 443, 0xB, false, true},
      {"HTTPS", "Printer.LOCAL.", 443, 0xA, true, true},
      {"https", "printer.local", 0, 0xA, true, true},  // 0 stands for the default port
      {"https", "[printer.local]", 443, 0xA, true, true},
      {"https", "printer.local", 8443, 0xA, false, false},
      {"http", "printer.local", 443, 0xA, false, false},
      {"https", "scanner.local", 443, 0xA, false, false},
      {"https", "", 443, 0xA, false, false},
      {"ftp", "printer.local", 0, 0xA, false, false},  // no default port: refused
  };
  for (const auto& c : cases) {
    EXPECT_EQ(list.allows(c.scheme, c.host, c.port, digest_of(c.certificate)), c.allows)
        << c.scheme << " " << c.host;
    EXPECT_EQ(list.covers(c.scheme, c.host, c.port), c.covers) << c.scheme << " " << c.host;
  }
}

}  // namespace
}  // namespace corvane_core::certificates
