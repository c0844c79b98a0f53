#include "corvane_core/browsing_data.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace corvane_core::browsing_data {
namespace {

TEST(BrowsingData, SiteNames) {
  struct Case {
    std::string name;
    bool valid;
  };
  const Case cases[] = {
      {"example.com", true},
      {"my_host.example.com", true},
      {"[::1]", true},
      {"localhost", true},
      {std::string(253, 'a'), true},
      {"", false},
      {".example.com", false},
      {"example.com.", false},
      {"-example.com", false},
      {"example.com-", false},
      {"example..com", false},
      {"bücher.example", false},
      {"[example]", false},
      {"[]", false},
      {"exa mple.com", false},
      {std::string(254, 'a'), false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_site_name(c.name), c.valid) << c.name;
}

TEST(BrowsingData, HostsOnSite) {
  struct Case {
    std::string_view host;
    std::string_view site;
    bool on_site;
  };
  const Case cases[] = {
      {"example.com", "example.com", true},
      {"a.b.example.com", "example.com", true},
      {"EXAMPLE.COM.", "example.com", true},
      {"www.example.com", ".example.com.", true},
      {"example.com", "www.example.com", false},
      {"notexample.com", "example.com", false},
      {"com", "example.com", false},
      {"example.com", "", false},
      {"example.com", "...", false},
      {"", "", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(host_is_on_site(c.host, c.site), c.on_site) << c.host << " " << c.site;
}

TEST(BrowsingData, SiteOrigins) {
  struct Case {
    std::string_view url;
    std::optional<std::string> origin;
  };
  const Case cases[] = {
      {"https://news.example.com/a/b?q=1#f", "https://news.example.com"},
      {"http://Example.COM:8080/", "http://example.com:8080"},
      {"https://example.com:443/", "https://example.com"},
      {"ftp://news.example.com/file", std::nullopt},
      {"https://example.org/", std::nullopt},
      {"about:blank", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(site_origin(c.url, "example.com"), c.origin) << c.url;
}

TEST(BrowsingData, PageOriginHosts) {
  struct Case {
    std::string text;
    std::optional<std::string> host;
  };
  const Case cases[] = {
      {"https://example.com", "example.com"},     {"https://[2001:db8::1]:8443", "[2001:db8::1]"},
      {"http://127.0.0.1:8080", "127.0.0.1"},     {"https://example.com/", std::nullopt},
      {"HTTPS://example.com", std::nullopt},      {"https://Example.com", std::nullopt},
      {"https://example.com:443", std::nullopt},  {"ftp://example.com", std::nullopt},
      {"https://example.com/path", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(page_origin_host(c.text), c.host) << c.text;

  const std::string head = "https://";
  const std::string at_limit = head + std::string(300 - head.size() - 4, 'a') + ".com";
  ASSERT_EQ(at_limit.size(), 300u);
  EXPECT_TRUE(page_origin_host(at_limit).has_value());
  EXPECT_FALSE(page_origin_host(head + std::string(301 - head.size() - 4, 'a') + ".com").has_value());
}

TEST(BrowsingData, TabOriginsAreUniqueAndOnTheSite) {
  const std::vector<std::string> urls = {"https://a.example.com/x", "https://a.example.com/y",
                                         "https://other.org/", "http://example.com/", "file:///tmp/a"};
  const GatheredOrigins gathered = tab_origins(urls, "example.com");
  EXPECT_EQ(gathered, (GatheredOrigins{{"https://a.example.com", "http://example.com"}, true}));
}

std::vector<std::string> numbered_origins(int from, int to) {
  std::vector<std::string> origins;
  for (int i = from; i < to; ++i) origins.push_back("https://h" + std::to_string(i) + ".example.com");
  return origins;
}

TEST(BrowsingData, MergeWithHistory) {
  {
    OriginGathering gathering(GatheredOrigins{{"https://h1.example.com", "https://tab.example.com"}, true});
    const std::optional<GatheredOrigins> merged =
        merge_history_origins(gathering, numbered_origins(0, 3), true);
    ASSERT_TRUE(merged.has_value());
    EXPECT_EQ(*merged, (GatheredOrigins{{"https://h1.example.com", "https://tab.example.com",
                                         "https://h0.example.com", "https://h2.example.com"},
                                        true}));
    // The list was taken: a second answer finds nothing.
    EXPECT_FALSE(merge_history_origins(gathering, numbered_origins(5, 6), true).has_value());
  }
  {
    OriginGathering gathering(GatheredOrigins{});
    const std::optional<GatheredOrigins> merged =
        merge_history_origins(gathering, numbered_origins(0, 300), true);
    ASSERT_TRUE(merged.has_value());
    EXPECT_EQ(merged->origins.size(), kMaxSiteOrigins);
    EXPECT_EQ(merged->origins.back(), "https://h255.example.com");
    EXPECT_FALSE(merged->complete);
  }
  {
    OriginGathering gathering(GatheredOrigins{});
    const std::optional<GatheredOrigins> merged =
        merge_history_origins(gathering, numbered_origins(0, 256), false);
    ASSERT_TRUE(merged.has_value());
    EXPECT_EQ(merged->origins.size(), 256u);
    EXPECT_FALSE(merged->complete);  // the store said so
  }
  {
    // The shell went on without the store's answer.
    OriginGathering gathering(GatheredOrigins{{"https://tab.example.com"}, true});
    ASSERT_TRUE(gathering.take().has_value());
    EXPECT_FALSE(merge_history_origins(gathering, numbered_origins(0, 2), true).has_value());
  }
}

TEST(BrowsingData, CompletionAnswersOnce) {
  std::vector<EngineDataOutcome> answers;
  auto record = [&answers](EngineDataOutcome outcome) { answers.push_back(std::move(outcome)); };
  {
    EngineDataCompletion completion = EngineDataCompletion::for_site(record, false);
    EXPECT_EQ(completion.kind(), EngineDataCompletion::Kind::Site);
    EXPECT_FALSE(completion.origins_complete());
    EXPECT_TRUE(completion.is_pending());
    std::move(completion).finish(EngineDataOutcome{EngineDataOutcome::Cleared{}});
    EXPECT_FALSE(completion.is_pending());
  }
  { EngineDataCompletion dropped = EngineDataCompletion::for_page_origin(record); }
  {
    EngineDataCompletion moved = EngineDataCompletion::for_all_data(record);
    EXPECT_TRUE(moved.origins_complete());
    EngineDataCompletion target = std::move(moved);
    std::move(target).finish(EngineDataOutcome{EngineDataOutcome::Refused{3}});
  }
  const std::vector<EngineDataOutcome> expected = {
      EngineDataOutcome{EngineDataOutcome::Cleared{}},
      EngineDataOutcome{EngineDataOutcome::Refused{0}},
      EngineDataOutcome{EngineDataOutcome::Refused{3}},
  };
  EXPECT_EQ(answers, expected);
}

}  // namespace
}  // namespace corvane_core::browsing_data
