#include "corvane_url/site.hpp"

#include <filesystem>

#include <gtest/gtest.h>

#include "corvane_url/url.hpp"

namespace corvane_url {
namespace {

TEST(Site, RegistrableDomain) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"www.example.co.uk", "example.co.uk"},
      {"EXAMPLE.com.", "example.com"},
      {"a.b.c.example.com", "example.com"},
      {"user.github.io", "user.github.io"},
      {"deep.user.github.io", "user.github.io"},
      {"www.xn--bcher-kva.de", "xn--bcher-kva.de"},
      {"shop.example.xn--p1ai", "example.xn--p1ai"},  // under an internationalised suffix
      {"a.b.example.ck", "b.example.ck"},             // "*.ck": every name under ck is a suffix
      {"www.ck", "www.ck"},                           // except www.ck
      {"example.unknowntld", "example.unknowntld"},   // an unlisted top-level name is a suffix
      {"co.uk", std::nullopt},
      {"com", std::nullopt},
      {"localhost", std::nullopt},
      {"192.168.1.1", std::nullopt},
      {"[::1]", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [host, domain] : cases) EXPECT_EQ(registrable_domain(host), domain) << host;
}

TEST(Site, RegistrableSiteFallsBackToTheHost) {
  EXPECT_EQ(registrable_site("news.example.org"), "example.org");
  EXPECT_EQ(registrable_site("LOCALHOST."), "localhost");
  EXPECT_EQ(registrable_site("10.0.0.1"), "10.0.0.1");
  EXPECT_EQ(registrable_site("co.uk"), "co.uk");
  EXPECT_EQ(registrable_site("..."), std::nullopt);
  EXPECT_EQ(registrable_site(*Url::parse("https://www.b\xc3\xbc"
                                         "cher.de/x")),
            "xn--bcher-kva.de");
  EXPECT_EQ(registrable_site(*Url::parse("http://[2001:db8::1]/")), "[2001:db8::1]");
  EXPECT_EQ(registrable_site(*Url::parse("file:///etc/hosts")), std::nullopt);
  EXPECT_EQ(registrable_site(*Url::parse("mailto:a@b.com")), std::nullopt);
}

TEST(Site, PublicSuffixes) {
  EXPECT_TRUE(is_public_suffix("com"));
  EXPECT_TRUE(is_public_suffix("co.uk"));
  EXPECT_TRUE(is_public_suffix("github.io"));
  EXPECT_FALSE(is_public_suffix("example.com"));
}

TEST(Site, UsesTheSystemListWhenInstalled) {
  if (!std::filesystem::exists("/usr/share/publicsuffix/public_suffix_list.dafsa")) {
    GTEST_SKIP() << "the system's public suffix list is not installed";
  }
  EXPECT_EQ(public_suffix_list_source(), "system");
}

}  // namespace
}  // namespace corvane_url
