#include "corvane_core/permissions/page/origin.hpp"

#include <string>
#include <unordered_set>

#include <gtest/gtest.h>

namespace corvane_core::permissions::page {
namespace {

using Error = PageOriginError;

Error too_long_error(std::size_t length) {
  return Error{Error::TooLong{length, kMaxPageOriginBytes}};
}

// The origin's text, or the error's display text in angle brackets.
std::string outcome(const corvane_base::Result<PageOrigin, PageOriginError>& result) {
  if (result) return std::string(result->as_str());
  return "<" + std::string(to_string(result.error())) + ">";
}

// A valid domain of exactly `bytes` bytes (at least 5), in labels of at most 63 bytes.
std::string host_of(std::size_t bytes) {
  std::string host;
  while (bytes - host.size() > 67) host.append(std::string(62, 'a')).append(".");
  host.append(std::string(bytes - host.size() - 4, 'b')).append(".com");
  return host;
}

TEST(PageOrigin, FromUrl) {
  struct Case {
    std::string url;
    std::string origin;
  };
  const Case cases[] = {
      {"https://Example.COM/path?q#f", "https://example.com"},
      {"http://127.0.0.1:8080/", "http://127.0.0.1:8080"},
      {"https://[0:0::1]:443/", "https://[::1]"},
      {"http://example.com:80/", "http://example.com"},
      {"https://example.com:80/", "https://example.com:80"},
      {"https://b\xc3\xbc"
       "cher.example/",
       "https://xn--bcher-kva.example"},
      {"http://user@example.com/", "<unsupported>"},
      {"https://asset.localhost/", "<unsupported>"},
      {"ftp://example.com/", "<unsupported>"},
      {"file:///tmp/a", "<unsupported>"},
      {"about:blank", "<unsupported>"},
      {"https://" + host_of(504) + "/", "https://" + host_of(504)},  // 512 bytes
      {"https://" + host_of(505) + "/", "<too long>"},
  };
  for (const auto& c : cases) {
    const auto url = Url::parse(c.url);
    ASSERT_TRUE(url.has_value()) << c.url;
    EXPECT_EQ(outcome(PageOrigin::from_url(*url)), c.origin) << c.url.substr(0, 60);
  }
  const auto too_long = PageOrigin::from_url(*Url::parse("https://" + host_of(505) + "/"));
  EXPECT_EQ(too_long.error(), too_long_error(513));
}

TEST(PageOrigin, ParseExact) {
  struct Case {
    std::string text;
    std::string origin;
  };
  const Case cases[] = {
      {"https://example.com", "https://example.com"},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
      {"https://[::1]", "https://[::1]"},
      {"https://xn--bcher-kva.example", "https://xn--bcher-kva.example"},
      {"https://b\xc3\xbc"
       "cher.example",
       "<not exact>"},
      {"https://example.com/", "<not exact>"},
      {"https://Example.com", "<not exact>"},
      {"https://example.com:443", "<not exact>"},
      {"https://example.com.", "https://example.com."},  // the trailing dot is part of the host
      {" https://example.com", "<not exact>"},
      {"https://[0::1]", "<not exact>"},
      {"file:///etc/passwd", "<unsupported>"},
      {"https://asset.localhost", "<unsupported>"},
      {"", "<empty>"},
      {"example.com", "<invalid>"},
      {"https://exa mple.com", "<invalid>"},
      {"https://" + host_of(504), "https://" + host_of(504)},
      {std::string(513, 'a'), "<too long>"},  // refused before parsing
  };
  for (const auto& c : cases)
    EXPECT_EQ(outcome(PageOrigin::parse_exact(c.text)), c.origin) << c.text.substr(0, 60);
  EXPECT_EQ(PageOrigin::parse_exact(std::string(513, 'a')).error(), too_long_error(513));
}

TEST(PageOrigin, FromNativeComponents) {
  struct Case {
    std::string scheme;
    std::string host;
    std::optional<std::uint16_t> port;
    std::string origin;
  };
  const Case cases[] = {
      {"https", "::1", 443, "https://[::1]"},
      {"https", "[::1]", 8443, "https://[::1]:8443"},
      {"https", "Example.COM", 8443, "https://example.com:8443"},
      {"http", "example.com", std::nullopt, "http://example.com"},
      {"http", "example.com", 80, "http://example.com"},
      {"http", "192.168.0.1", 8080, "http://192.168.0.1:8080"},
      {"http", "[192.168.0.1]", std::nullopt, "http://192.168.0.1"},
      {"http", "0x7f.1", std::nullopt, "http://127.0.0.1"},  // the URL host parser's IPv4 forms
      {"https",
       "B\xc3\xbc"
       "cher.example",
       std::nullopt, "https://xn--bcher-kva.example"},
      {"ftp", "example.com", 21, "<unsupported>"},
      {"HTTPS", "example.com", std::nullopt, "<unsupported>"},
      {"https", "asset.localhost", std::nullopt, "<unsupported>"},
      {"https", "", 443, "<empty>"},
      {"https", "exa mple.com", std::nullopt, "<invalid>"},
      {"https", "example.com:8080", std::nullopt, "<invalid>"},
      {"https", "example.com/path", std::nullopt, "<invalid>"},
      {"https", "user@example.com", std::nullopt, "<invalid>"},
      {"https", "[::1", std::nullopt, "<invalid>"},
      {"https", std::string(508, 'a'), std::nullopt, "<too long>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(PageOrigin::from_native_components(c.scheme, c.host, c.port)), c.origin)
        << c.scheme << " " << c.host.substr(0, 40);
  }
  EXPECT_EQ(PageOrigin::from_native_components("https", std::string(508, 'a'), std::nullopt).error(),
            too_long_error(513));
  // Within the sum's limit but longer once serialised: from_url's limit.
  EXPECT_EQ(outcome(PageOrigin::from_native_components("https", host_of(506), std::nullopt)), "<too long>");
}

TEST(PageOrigin, EqualityOrderAndHashFollowTheText) {
  const auto a = *PageOrigin::parse_exact("https://a.example");
  const auto a_again = *PageOrigin::from_native_components("https", "A.example", 443);
  const auto b = *PageOrigin::parse_exact("https://b.example");
  EXPECT_EQ(a, a_again);
  EXPECT_LT(a, b);
  const std::unordered_set<PageOrigin> set = {a, a_again, b};
  EXPECT_EQ(set.size(), 2u);
}

}  // namespace
}  // namespace corvane_core::permissions::page
