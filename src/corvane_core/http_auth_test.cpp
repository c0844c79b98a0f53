#include "corvane_core/http_auth.hpp"

#include <string>
#include <type_traits>

#include <gtest/gtest.h>

namespace corvane_core::http_auth {
namespace {

static_assert(!std::is_copy_constructible_v<HttpCredentials>);
static_assert(std::is_nothrow_move_constructible_v<HttpCredentials>);

Url url(std::string_view text) {
  auto parsed = Url::parse(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  return std::move(*parsed);
}

// "scheme host port" of an origin, or "<none>".
std::string describe(const std::optional<AuthOrigin>& origin) {
  if (!origin) return "<none>";
  return std::string(origin->scheme()) + " " + std::string(origin->host()) + " " +
         std::to_string(origin->port());
}

AuthOrigin origin_of(std::string_view scheme, std::string_view host, std::optional<std::uint16_t> port) {
  auto origin = AuthOrigin::create(scheme, host, port);
  EXPECT_TRUE(origin.has_value()) << scheme << " " << host;
  return *origin;
}

TEST(AuthOrigin, Normalisation) {
  struct Case {
    const char* scheme;
    std::string host;
    std::optional<std::uint16_t> port;
    std::string origin;   // "<none>" when refused
    std::string display;  // display_host when accepted
  };
  const std::string long_host(255, 'a');
  const Case cases[] = {
      {"HTTP", "[::1]", std::nullopt, "http ::1 80", "[::1]"},
      {"https", "Example.COM..", 0, "https example.com 443", "example.com"},
      {"https", "example.com", 8443, "https example.com 8443", "example.com:8443"},
      {"http", "[fe80::1]", 8080, "http fe80::1 8080", "[fe80::1]:8080"},
      {"ftp", "files.example", std::nullopt, "<none>", ""},
      {"ftp", "files.example", 21, "ftp files.example 21", "files.example:21"},
      {"FTP", "files.example", 0, "<none>", ""},
      {"https", long_host, std::nullopt, "https " + long_host + " 443", long_host},
      {"https", long_host + "a", std::nullopt, "<none>", ""},
      {"https", long_host + "...", std::nullopt, "https " + long_host + " 443", long_host},  // dots go first
      {"https", "", std::nullopt, "<none>", ""},
      {"https", ".", std::nullopt, "<none>", ""},
      {"https", "[]", std::nullopt, "<none>", ""},
      {"https", "[", std::nullopt, "https [ 443", "["},  // not a bracketed literal; kept as written
      {"https", "a b", std::nullopt, "<none>", ""},
      {"https", "a\tb", std::nullopt, "<none>", ""},
      {"https", "a\x7f", std::nullopt, "<none>", ""},
      {"https", "a\xc2\x85", std::nullopt, "<none>", ""},      // U+0085
      {"https", "a\xc2\xa0", std::nullopt, "<none>", ""},      // U+00A0
      {"https", "a\xe3\x80\x80", std::nullopt, "<none>", ""},  // U+3000
      {"https", "a\xe2\x80\xaf", std::nullopt, "<none>", ""},  // U+202F
      {"https", "a\xff", std::nullopt, "<none>", ""},          // not UTF-8
      {"https",
       "B\xc3\x9c"
       "CHER.example",
       std::nullopt,
       "https b\xc3\x9c"
       "cher.example 443",
       "b\xc3\x9c"
       "cher.example"},  // only ASCII letters are lower-cased
      {"hTtPs", "Host", 443, "https host 443", "host"},
  };
  for (const auto& c : cases) {
    const auto origin = AuthOrigin::create(c.scheme, c.host, c.port);
    EXPECT_EQ(describe(origin), c.origin) << c.scheme << " " << c.host;
    if (origin) {
      EXPECT_EQ(origin->display_host(), c.display) << c.host;
    }
  }
}

TEST(AuthOrigin, EqualityIsByNormalisedParts) {
  EXPECT_EQ(origin_of("HTTPS", "Example.COM.", std::nullopt), origin_of("https", "example.com", 443));
  EXPECT_NE(origin_of("https", "example.com", 443), origin_of("http", "example.com", 443));
  EXPECT_NE(origin_of("https", "example.com", 443), origin_of("https", "example.com", 8443));
  EXPECT_NE(origin_of("https", "example.com", 443), origin_of("https", "www.example.com", 443));
}

TEST(AuthOrigin, OfUrl) {
  struct Case {
    const char* url;
    const char* origin;
    const char* display;
  };
  const Case cases[] = {
      {"https://example.com:443/a", "https example.com 443", "example.com"},
      {"https://Example.com:8443/", "https example.com 8443", "example.com:8443"},
      {"http://192.168.1.1/", "http 192.168.1.1 80", "192.168.1.1"},
      {"http://[::1]:8080/", "http ::1 8080", "[::1]:8080"},
      {"http://b\xc3\xbc"
       "cher.example/",
       "http xn--bcher-kva.example 80", "xn--bcher-kva.example"},
      {"file:///etc/passwd", "<none>", ""},
      {"data:text/plain,hi", "<none>", ""},
      {"ftp://example.com/", "<none>", ""},
      {"wss://example.com/", "<none>", ""},
  };
  for (const auto& c : cases) {
    const auto origin = AuthOrigin::of_url(url(c.url));
    EXPECT_EQ(describe(origin), c.origin) << c.url;
    if (origin) {
      EXPECT_EQ(origin->display_host(), c.display) << c.url;
    }
  }
}

TEST(DefaultPort, OnlyHttpAndHttps) {
  EXPECT_EQ(default_port("http"), 80);
  EXPECT_EQ(default_port("https"), 443);
  EXPECT_EQ(default_port("HTTP"), std::nullopt);
  EXPECT_EQ(default_port("ftp"), std::nullopt);
  EXPECT_EQ(default_port("ws"), std::nullopt);
}

TEST(HttpCredentials, Limits) {
  struct Case {
    std::string username;
    std::string password;
    bool accepted;
  };
  const Case cases[] = {
      {"alice", "secret", true},
      {"alice", "", true},
      {"", "secret", false},
      {std::string(1024, 'u'), std::string(1024, 'p'), true},
      {std::string(1025, 'u'), "secret", false},
      {"alice", std::string(1025, 'p'), false},
      {std::string("al\0ice", 6), "secret", false},
      {"alice", std::string("sec\0ret", 7), false},
      {"\xc3\xa9l\xc3\xa8ve", "p\xc3\xa4ss", true},
  };
  for (const auto& c : cases) {
    std::string username = c.username;
    std::string password = c.password;
    const auto credentials = HttpCredentials::create(std::move(username), std::move(password));
    EXPECT_EQ(credentials.has_value(), c.accepted) << c.username.size() << " " << c.password.size();
    if (credentials) {
      EXPECT_EQ(credentials->username(), c.username);
      EXPECT_EQ(credentials->password(), c.password);
    }
    // Taken over whether accepted or not: nothing is left in the caller's strings.
    EXPECT_TRUE(username.empty());
    EXPECT_TRUE(password.empty());
  }
}

TEST(HttpCredentials, MovesKeepTheTexts) {
  auto credentials =
      HttpCredentials::create(std::string("alice"), std::string("a long password of many bytes"));
  ASSERT_TRUE(credentials.has_value());
  HttpCredentials moved = std::move(*credentials);
  EXPECT_EQ(moved.username(), "alice");
  EXPECT_EQ(moved.password(), "a long password of many bytes");
  EXPECT_TRUE(credentials->username().empty());  // NOLINT(bugprone-use-after-move): the source is wiped
  EXPECT_TRUE(credentials->password().empty());  // NOLINT(bugprone-use-after-move)
}

TEST(AuthChallenge, FailureCountAndScheme) {
  const auto https = origin_of("https", "example.com", std::nullopt);
  const auto http = origin_of("http", "example.com", std::nullopt);
  EXPECT_EQ(AuthChallenge::of(https, -3, false).previous_failure_count, 0u);
  EXPECT_EQ(AuthChallenge::of(https, 7, false).previous_failure_count, 7u);
  EXPECT_EQ(AuthChallenge::of(https, std::int64_t{1} << 40, false).previous_failure_count, 4294967295u);
  EXPECT_EQ(AuthChallenge::of(https, std::nullopt, false).previous_failure_count, std::nullopt);
  EXPECT_FALSE(AuthChallenge::of(https, std::nullopt, false).insecure);
  EXPECT_TRUE(AuthChallenge::of(http, std::nullopt, true).insecure);
  EXPECT_TRUE(AuthChallenge::of(http, std::nullopt, true).proxy);
}

TEST(MainFrame, Admits) {
  const auto page = origin_of("https", "example.com", std::nullopt);
  const auto other_port = origin_of("https", "example.com", 8443);
  const auto other_scheme = origin_of("http", "example.com", 443);
  const auto elsewhere = origin_of("https", "tracker.example", std::nullopt);
  const auto proxy = origin_of("http", "proxy.lan", 3128);

  const MainFrame empty{};
  const MainFrame first{{page, std::nullopt}};
  const MainFrame second{{std::nullopt, page}};
  const MainFrame both{{elsewhere, page}};

  struct Case {
    const MainFrame* frame;
    AuthChallenge challenge;
    bool admitted;
  };
  const Case cases[] = {
      {&empty, AuthChallenge::of(page, std::nullopt, false), false},
      {&empty, AuthChallenge::of(proxy, std::nullopt, true), false},
      {&first, AuthChallenge::of(page, std::nullopt, false), true},
      {&second, AuthChallenge::of(page, std::nullopt, false), true},
      {&both, AuthChallenge::of(page, std::nullopt, false), true},
      {&first, AuthChallenge::of(proxy, std::nullopt, true), true},
      {&second, AuthChallenge::of(proxy, std::nullopt, true), true},
      {&first, AuthChallenge::of(other_port, std::nullopt, false), false},
      {&first, AuthChallenge::of(other_scheme, std::nullopt, false), false},
      {&first, AuthChallenge::of(elsewhere, std::nullopt, false), false},
      {&first, AuthChallenge::of(proxy, std::nullopt, false), false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(cases[i].frame->admits(cases[i].challenge), cases[i].admitted) << "case " << i;
  }
}

}  // namespace
}  // namespace corvane_core::http_auth
