#include "corvane_core/navigation.hpp"

#include <string>

#include <gtest/gtest.h>

namespace corvane_core::navigation {
namespace {

std::string href_or_none(const std::optional<Url>& url) {
  return url ? std::string(url->href()) : "<none>";
}

// An https URL of exactly `bytes` bytes.
std::string https_url_of(std::size_t bytes) {
  std::string s = "https://example.com/";
  s.append(bytes - s.size(), 'a');
  return s;
}

TEST(NavigationIsAllowed, Table) {
  struct Case {
    std::string text;
    bool allowed;
  };
  const Case cases[] = {
      {"about:blank", true},
      {"about:blank#top", false},
      {"about:srcdoc", false},
      {"about:config", false},
      {"https://example.com/", true},
      {"HTTP://Example.COM/a", true},
      {"http://user@localhost/", false},
      {"http://:secret@localhost/", false},
      {"https://localhost/", true},
      {"file:///etc/passwd", false},
      {"data:text/plain,hi", false},
      {"blob:https://example.com/1", false},
      {"javascript:alert(1)", false},
      {"ftp://example.com/", false},
      {"https://asset.localhost/index.html", false},
      {"http://ipc.localhost/cmd", false},
      {"https://corvane.localhost/", false},
      {"https://onboarding.localhost/", false},
      {"https://ASSET.localhost./", true},  // the host text differs from the internal one (trailing dot)
      {"not a url", false},
      {"example.com", false},  // needs a base
      {https_url_of(8192), true},
      {https_url_of(8193), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_allowed_str(c.text), c.allowed) << c.text.substr(0, 60);
    EXPECT_EQ(is_browser_target_str(c.text), c.allowed) << c.text.substr(0, 60);
  }
}

TEST(NavigationClassify, TypedText) {
  struct Case {
    const char* typed;
    const char* opens;  // "<none>" when refused
    bool query;
  };
  const Case cases[] = {
      {"example.com", "https://example.com/", false},
      {"x.io", "https://x.io/", false},
      {"example.com/path?q=1#f", "https://example.com/path?q=1#f", false},
      {"localhost", "https://localhost/", false},
      {"localhost:8080", "https://localhost:8080/", false},
      {"localhost/app", "https://localhost/app", false},
      {"192.168.1.1", "https://192.168.1.1/", false},
      {"[::1]:8080", "https://[::1]:8080/", false},
      {"http://example.com", "http://example.com/", false},
      {"about:blank", "about:blank", false},
      {"\xe3\x80\x80 example.com\xc2\xa0", "https://example.com/", false},
      {"hello world", "https://duckduckgo.com/?q=hello+world", true},
      {"hello", "https://duckduckgo.com/?q=hello", true},
      {"example.c", "https://duckduckgo.com/?q=example.c", true},
      {"example.", "https://duckduckgo.com/?q=example.", true},
      {".com", "https://duckduckgo.com/?q=.com", true},
      {"user@example.com", "https://duckduckgo.com/?q=user%40example.com", true},
      {"c++ & rust?", "https://duckduckgo.com/?q=c%2B%2B+%26+rust%3F", true},
      {"see http://example.com, then more",
       "https://duckduckgo.com/?q=see+http%3A%2F%2Fexample.com%2C+then+more", true},
      {"see javascript://alert(1)", "<none>", false},
      {"see http://user@example.com now", "<none>", false},
      {"see ftp://example.com", "<none>", false},
      {"mailto:someone@example.com", "<none>", false},
      {"foo:bar", "<none>", false},
      {"javascript:alert(1)", "<none>", false},
      {"file:///etc/passwd", "<none>", false},
      {"https://asset.localhost/", "<none>", false},
      {"asset.localhost", "<none>", false},
      {"/etc/passwd", "<none>", false},
      {"~/notes.txt", "<none>", false},
      {"C:\\Users\\me", "<none>", false},
      {"../up", "<none>", false},
      {"./here", "<none>", false},
      {"", "about:blank", false},
      {" \t\n", "about:blank", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(href_or_none(classify(c.typed)), c.opens) << '"' << c.typed << '"';
    EXPECT_EQ(is_query(c.typed), c.query) << '"' << c.typed << '"';
  }
}

TEST(NavigationWebAddress, OnlyWebAddresses) {
  struct Case {
    std::string typed;
    std::string address;
  };
  const Case cases[] = {
      {"example.com", "https://example.com/"},
      {"  http://example.com/a  ", "http://example.com/a"},
      {"[2001:db8::1]", "https://[2001:db8::1]/"},
      {"about:blank", "<none>"},
      {"hello world", "<none>"},
      {"", "<none>"},
      {"   ", "<none>"},
      {"http://user@example.com/", "<none>"},
      {https_url_of(8192), https_url_of(8192)},
      {https_url_of(8193), "<none>"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(href_or_none(web_address(c.typed)), c.address) << c.typed.substr(0, 60);
}

TEST(NavigationSearchQuery, Admission) {
  struct Case {
    std::string text;
    const char* url;
  };
  const Case cases[] = {
      {"hello world", "https://duckduckgo.com/?q=hello+world"},
      {"  caf\xc3\xa9  ", "https://duckduckgo.com/?q=caf%C3%A9"},
      {"https://example.com", "https://duckduckgo.com/?q=https%3A%2F%2Fexample.com"},
      {"example.com", "https://duckduckgo.com/?q=example.com"},
      {"", "<none>"},
      {"/etc/passwd", "<none>"},
      {"C:/Windows", "<none>"},
      {"javascript:alert(1)", "<none>"},
      {"file:///etc/passwd", "<none>"},
      {"https://user@example.com", "<none>"},
      {"read javascript://x", "<none>"},
      {std::string(8200, 'a'), "<none>"},  // the search URL would pass 8,192 bytes
  };
  for (const auto& c : cases) EXPECT_EQ(href_or_none(search_query(c.text)), c.url) << c.text.substr(0, 60);
}

TEST(NavigationHttpsUpgrade, Table) {
  struct Case {
    const char* url;
    const char* upgraded;
  };
  const Case cases[] = {
      {"http://example.com/a/b?x=1&y=2#frag", "https://example.com/a/b?x=1&y=2#frag"},
      {"http://www.example.co.uk/", "https://www.example.co.uk/"},
      {"http://example.com:8080/", "<none>"},
      {"http://example.com:80/", "https://example.com/"},  // the default port is no explicit port
      {"http://printer.local/", "<none>"},
      {"http://localhost/", "<none>"},
      {"http://192.168.0.1/", "<none>"},
      {"http://8.8.8.8/", "<none>"},
      {"http://[2001:db8::1]/", "<none>"},
      {"http://intranet/", "<none>"},
      {"http://user@example.com/", "<none>"},
      {"https://example.com/", "<none>"},
      {"ws://example.com/", "<none>"},
  };
  for (const auto& c : cases) {
    const auto url = Url::parse(c.url);
    ASSERT_TRUE(url) << c.url;
    EXPECT_EQ(href_or_none(https_upgrade(*url)), c.upgraded) << c.url;
  }
}

TEST(NavigationAppLinks, SchemeRule) {
  struct Case {
    std::string scheme;
    bool app_link;
  };
  const Case cases[] = {
      {"zoommtg", true},
      {"Zoommtg", false},
      {"corvane-preview", false},
      {"corvane", false},
      {"corvanex", false},
      {"corvan", true},
      {"javascript", false},
      {"mailto", true},
      {"ms-settings", false},
      {"vnd.ms.radio", false},
      {"web+demo", true},
      {"a1.b-c+d", true},
      {"", false},
      {"1password", false},
      {"ssh", true},
      {"has space", false},
      {std::string(64, 'a'), true},
      {std::string(65, 'a'), false},
  };
  for (const auto& c : cases) EXPECT_EQ(app_link_scheme(c.scheme), c.app_link) << c.scheme;
}

TEST(NavigationAppLinks, ExternalAppLink) {
  struct Case {
    std::string text;
    const char* url;
  };
  const Case cases[] = {
      {"zoommtg://zoom.us/join?confno=1", "zoommtg://zoom.us/join?confno=1"},
      {"mailto:someone@example.com", "mailto:someone@example.com"},
      {"ssh://host.example", "ssh://host.example"},
      {"ssh://me@host.example", "<none>"},
      {"ssh://:pw@host.example", "<none>"},
      {"https://example.com/", "<none>"},
      {"javascript:alert(1)", "<none>"},
      {"corvane-preview:doc", "<none>"},
      {"Zoommtg:x", "zoommtg:x"},  // the parser lower-cases the scheme before the rule looks at it
      {"no scheme", "<none>"},
      {std::string(65, 'a') + ":x", "<none>"},
      {"zoommtg:" + std::string(8192, 'x'), "<none>"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(href_or_none(external_app_link(c.text)), c.url) << c.text.substr(0, 60);
}

TEST(NavigationExternalTarget, Table) {
  struct Case {
    std::string text;
    std::string url;
  };
  const Case cases[] = {
      {"  https://example.com/page  ", "https://example.com/page"},
      {"http://example.com", "http://example.com/"},
      {"http://user@example.com/", "<none>"},
      {"ftp://example.com/", "<none>"},
      {"about:blank", "<none>"},
      {"file:///tmp/x.html", "<none>"},
      {"https://ipc.localhost/", "<none>"},
      {https_url_of(8192), https_url_of(8192)},
      {https_url_of(8193), "<none>"},
      {"https://example.com/" + std::string(8192, ' '), "<none>"},  // too long before trimming
  };
  for (const auto& c : cases) EXPECT_EQ(href_or_none(external_target(c.text)), c.url) << c.text.substr(0, 60);
}

TEST(NavigationSubframeDocument, Table) {
  struct Case {
    std::string text;
    bool subframe;
  };
  const Case cases[] = {
      {"about:blank", true},
      {"about:blank#frag", true},
      {"about:srcdoc", true},
      {"about:srcdoc?x=1", true},
      {"about:config", false},
      {"about:blankx", false},
      {"data:text/html,<p>hi</p>", true},
      {"blob:https://example.com/5b8e", true},
      {"https://example.com/", false},
      {"javascript:void(0)", false},
      {"not a url", false},
      {"data:," + std::string(8192, 'x'), false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_subframe_document(c.text), c.subframe) << c.text.substr(0, 60);
}

}  // namespace
}  // namespace corvane_core::navigation
