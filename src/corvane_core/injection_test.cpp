#include "corvane_core/injection.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace corvane_core::injection {
namespace {

using Kind = MatchPatternErrorKind;

std::string outcome(std::string_view text) {
  auto pattern = MatchPattern::parse(text);
  if (!pattern) return "error: " + std::string(to_string(pattern.error().kind));
  return std::string(pattern->canonical_text());
}

// The patterns of the web-extension documentation's "Match patterns" page (its tables of valid and invalid
// patterns and its examples), with what this grammar makes of each. Where our grammar departs from the page
// the comment says so.
TEST(MatchPatternParse, DocumentationExamples) {
  struct Case {
    std::string_view text;
    std::string_view expected;
  };
  const Case cases[] = {
      // Valid on the page.
      {"<all_urls>", "<all_urls>"},
      {"*://*/*", "*://*/*"},
      {"*://*.mozilla.org/*", "*://*.mozilla.org/*"},
      {"*://mozilla.org/", "*://mozilla.org/"},
      {"https://*/path", "https://*/path"},
      {"https://*/path/", "https://*/path/"},
      {"https://mozilla.org/*", "https://mozilla.org/*"},
      {"https://mozilla.org/a/b/c/", "https://mozilla.org/a/b/c/"},
      {"https://mozilla.org/*/b/*/", "https://mozilla.org/*/b/*/"},
      {"file:///blah/*", "file:///blah/*"},
      {"http://127.0.0.1/*", "http://127.0.0.1/*"},
      {"*://localhost/*", "*://localhost/*"},
      {"https://mozilla.org/?param=1", "https://mozilla.org/?param=1"},
      // The page's pair for "a path ending in foo.bar, with or without a query".
      {"*://*/*foo.bar", "*://*/*foo.bar"},
      {"*://*/*foo.bar?*", "*://*/*foo.bar?*"},
      // Valid on the page, but only http, https and file are injected into here.
      {"ftp://mozilla.org/", "error: unsupported scheme"},
      {"wss://mozilla.org/", "error: unsupported scheme"},
      // Invalid on the page.
      {"resource://path/", "error: unsupported scheme"},
      {"https://mozilla.org", "error: missing path"},
      {"https://mozilla.*.org/", "error: invalid wildcard"},
      {"https://*zilla.org/", "error: invalid wildcard"},
      {"http*://mozilla.org/", "error: unsupported scheme"},
      {"*://*", "error: missing path"},
      {"file://*", "error: missing path"},
      // The page refuses a port; this grammar keeps one (and "*" stands for any port).
      {"https://mozilla.org:80/", "https://mozilla.org:80/"},
      {"https://mozilla.org:*/", "https://mozilla.org/"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.text), c.expected) << c.text;
}

TEST(MatchPatternParse, Refusals) {
  struct Case {
    std::string text;
    MatchPatternError error;
  };
  const Case cases[] = {
      {"", {Kind::Empty}},
      {"<ALL_URLS>", {Kind::MissingSchemeSeparator}},
      {"HTTPS://example.com/", {Kind::UnsupportedScheme}},
      {"https://exa\x01mple.com/", {Kind::ControlCharacter}},
      {"https://example.com/\xC2\x85", {Kind::ControlCharacter}},
      {"https:///", {Kind::EmptyHost}},
      {"https://:80/", {Kind::EmptyHost}},
      {"https://*./", {Kind::EmptyHost}},
      {"https://a*.example.com/", {Kind::InvalidWildcard}},
      {"https://*.127.0.0.1/", {Kind::InvalidWildcard}},
      // The last ":" splits the port off before the host is looked at.
      {"https://*.[::1]/", {Kind::InvalidHost}},
      {"https://*.*.example.com/", {Kind::InvalidWildcard}},
      {"https://user@example.com/", {Kind::InvalidHost}},
      {"https://[::1]x/", {Kind::InvalidHost}},
      {"https://[::1/", {Kind::InvalidHost}},
      {"https://a:b:80/", {Kind::InvalidHost}},
      {"https://exa mple.com/", {Kind::InvalidHost}},
      {"file://host/*", {Kind::InvalidHost}},
      {"https://example.com:/", {Kind::InvalidPort}},
      {"https://example.com:70000/", {Kind::InvalidPort}},
      {"https://example.com:8a/", {Kind::InvalidPort}},
      {"https://example.com/a#b", {Kind::PathFragment}},
      {"https://example.com" + std::string(2000, 'a'), {Kind::MissingPath}},
      {std::string(2049, 'a'), {Kind::TooLong, 2049, 2048}},
      // The text fits, but the URL parser's percent-encoding makes the path too long.
      {"https://e.com/" + std::string(700, ' ') + "x", {Kind::TooLong, 2102, 2048}},
      {"https://example.com/" + std::string(65, '*'), {Kind::TooManyWildcards, 65, 64}},
  };
  for (const auto& c : cases) {
    auto pattern = MatchPattern::parse(c.text);
    ASSERT_FALSE(pattern) << c.text;
    EXPECT_EQ(pattern.error(), c.error) << c.text;
  }
  EXPECT_EQ(MatchPatternError{Kind::TooManyWildcards}.code(), 12);
}

TEST(MatchPatternParse, CanonicalForms) {
  struct Case {
    std::string_view text;
    std::string_view canonical;
  };
  const Case cases[] = {
      {"https://EXAMPLE.com:443/a", "https://example.com:443/a"},
      {"https://example.com/", "https://example.com/"},
      {"https://[0:0:0:0:0:0:0:1]:8080/*", "https://[::1]:8080/*"},
      {"https://bücher.example/*", "https://xn--bcher-kva.example/*"},
      {"https://*.EXAMPLE.com/*", "https://*.example.com/*"},
      {"http://example.com:0080/", "http://example.com:80/"},
      {"https://example.com/a b/%7e?q=1 2", "https://example.com/a%20b/%7e?q=1%202"},
      {"https://example.com/a/../b/*", "https://example.com/b/*"},
      {"https://example.com/*?", "https://example.com/*?"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.text), c.canonical) << c.text;
  EXPECT_TRUE(MatchPattern::parse("https://example.com/" + std::string(64, '*')));
}

TEST(MatchPatternParse, Parts) {
  auto all = MatchPattern::parse("*://*/*");
  ASSERT_TRUE(all);
  EXPECT_EQ(all->scheme(), PatternScheme::Any);
  EXPECT_EQ(tag_of(all->host()), 3);
  EXPECT_TRUE(all->matches_all_paths());

  auto sub = MatchPattern::parse("https://*.example.com/docs/*");
  ASSERT_TRUE(sub);
  EXPECT_EQ(sub->host(), (PatternHost{PatternHost::Subdomains{"example.com"}}));
  EXPECT_EQ(tag_of(sub->host()), 5);
  EXPECT_EQ(sub->path().prefix, "/docs");
  EXPECT_FALSE(sub->matches_all_paths());

  auto ipv6 = MatchPattern::parse("https://[::1]/");
  ASSERT_TRUE(ipv6);
  PatternHost::Ipv6 loopback{};
  loopback.bytes[15] = 1;
  EXPECT_EQ(ipv6->host(), PatternHost{loopback});
  EXPECT_EQ(ipv6->canonical_text(), "https://[::1]/");

  auto ipv4 = MatchPattern::parse("http://127.0.0.1/*");
  ASSERT_TRUE(ipv4);
  EXPECT_EQ(ipv4->host(), (PatternHost{PatternHost::Ipv4{{127, 0, 0, 1}}}));

  auto file = MatchPattern::parse("file:///*");
  ASSERT_TRUE(file);
  EXPECT_EQ(tag_of(file->host()), 6);
  EXPECT_EQ(file->scheme(), PatternScheme::File);
  EXPECT_TRUE(file->matches_all_paths());

  auto runs = MatchPattern::parse("https://example.com/a*b*");
  ASSERT_TRUE(runs);
  const PatternPath& path = runs->path();
  ASSERT_EQ(path.segments.size(), 2u);
  EXPECT_EQ(path.segments[0].literal, "/a");
  EXPECT_EQ(path.segments[1].literal, "b");
  EXPECT_FALSE(path.starts_with_wildcard);
  EXPECT_TRUE(path.ends_with_wildcard);
  EXPECT_TRUE(path.has_wildcard);
  EXPECT_FALSE(path.prefix);

  auto kmp = MatchPattern::parse("https://example.com/*abab*");
  ASSERT_TRUE(kmp);
  ASSERT_EQ(kmp->path().segments.size(), 2u);
  EXPECT_EQ(kmp->path().segments[1].failure_table, (std::vector<std::uint16_t>{0, 0, 1, 2}));

  auto port = MatchPattern::parse("https://example.com:8080/");
  ASSERT_TRUE(port);
  auto components = port->components();
  const auto* structured = std::get_if<MatchPatternComponents::Structured>(&components.value);
  ASSERT_NE(structured, nullptr);
  EXPECT_EQ(structured->port, 8080);
  EXPECT_EQ(structured->path, "/");
  EXPECT_EQ(structured->scheme, PatternScheme::Https);
  EXPECT_TRUE(std::holds_alternative<MatchPatternComponents::AllUrls>(
      MatchPattern::parse("<all_urls>")->components().value));
}

TEST(MatchPatternBudget, FromStoredLengths) {
  EXPECT_EQ(MatchPattern::parse("<all_urls>")->retained_budget_bytes(), 170u);
  EXPECT_EQ(MatchSet::all_urls().retained_budget_bytes(), 226u);
  // "https://example.com/a*b*": 24 + 160, host 11 + 16, path 5 + 16, 16 + 2 * 32, "/a" 2 + 16 and
  // 4 + 16, "b" 1 + 16 and 2 + 16.
  EXPECT_EQ(MatchPattern::parse("https://example.com/a*b*")->retained_budget_bytes(),
            184u + 27 + 21 + 80 + 18 + 20 + 17 + 18);
  // "*://*/*": 7 + 160, no host text, path 2 + 16, 16 + 32, "/" 1 + 16 and 2 + 16, no prefix.
  EXPECT_EQ(MatchPattern::parse("*://*/*")->retained_budget_bytes(), 167u + 18 + 48 + 17 + 18);
}

std::vector<std::string> repeat(std::string_view text, std::size_t n) {
  return std::vector<std::string>(n, std::string(text));
}

TEST(MatchSet, Building) {
  const std::vector<std::string> none;
  EXPECT_EQ(MatchSet::parse(none, none, false, false).error().kind, MatchSetErrorKind::NoIncludes);

  auto too_many =
      MatchSet::parse(repeat("https://a.example/*", 100), repeat("https://b.example/*", 29), false, false);
  ASSERT_FALSE(too_many);
  EXPECT_EQ(too_many.error().kind, MatchSetErrorKind::TooManyPatterns);
  EXPECT_EQ(too_many.error().count, 129u);
  EXPECT_EQ(too_many.error().limit, 128u);
  EXPECT_TRUE(
      MatchSet::parse(repeat("https://a.example/*", 100), repeat("https://b.example/*", 28), false, false));

  const std::vector<std::string> includes = {"https://a.example/*"};
  const std::vector<std::string> bad_exclude = {"https://b.example/", "nope"};
  auto bad = MatchSet::parse(includes, bad_exclude, false, false);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, MatchSetErrorKind::Pattern);
  EXPECT_EQ(bad.error().index, 1u);
  EXPECT_EQ(bad.error().list, PatternList::Excludes);
  EXPECT_EQ(bad.error().pattern, MatchPatternError{Kind::MissingSchemeSeparator});

  const std::vector<std::string> mixed = {"https://a.example/*", "https://b.example/x"};
  auto fallback = MatchSet::parse(mixed, none, false, true);
  ASSERT_FALSE(fallback);
  EXPECT_EQ(fallback.error().kind, MatchSetErrorKind::PathNotWildcard);
  EXPECT_EQ(fallback.error().index, 1u);
  EXPECT_TRUE(MatchSet::parse(mixed, none, false, false));
}

TEST(MatchSet, UnconditionalAllUrls) {
  EXPECT_TRUE(MatchSet::all_urls().is_unconditional_all_urls());
  const std::vector<std::string> all = {"<all_urls>"};
  const std::vector<std::string> two = {"<all_urls>", "https://example.com/*"};
  const std::vector<std::string> exclude = {"https://example.com/*"};
  const std::vector<std::string> none;
  EXPECT_TRUE(MatchSet::parse(all, none, false, false)->is_unconditional_all_urls());
  EXPECT_FALSE(MatchSet::parse(all, exclude, false, false)->is_unconditional_all_urls());
  EXPECT_FALSE(MatchSet::parse(two, none, false, false)->is_unconditional_all_urls());
  EXPECT_FALSE(MatchSet::parse(all, none, true, false)->is_unconditional_all_urls());
  EXPECT_FALSE(MatchSet::parse(all, none, false, true)->is_unconditional_all_urls());
  // Two lists, each priced with its own 16 bytes.
  EXPECT_EQ(MatchSet::parse(all, all, false, false)->retained_budget_bytes(), 40u + 32 + 340);
}

}  // namespace
}  // namespace corvane_core::injection
