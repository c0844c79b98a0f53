#include "corvane_core/search.hpp"

#include <string>

#include <gtest/gtest.h>

#include "corvane_json/description.hpp"
#include "corvane_json/record.hpp"

namespace corvane_core::search {
namespace {

std::string href_or_none(const std::optional<Url>& url) {
  return url ? std::string(url->href()) : "<none>";
}

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out.append(piece);
  return out;
}

constexpr std::string_view kCustom = "https://search.example/find?q={searchTerms}&lang=en";

TEST(SearchEngineIds, FromIdTakesExactlyTheFiveIds) {
  EXPECT_EQ(from_id("google"), SearchEngine::Google);
  EXPECT_EQ(from_id("duckduckgo"), SearchEngine::DuckDuckGo);
  EXPECT_EQ(from_id("bing"), SearchEngine::Bing);
  EXPECT_EQ(from_id("brave"), SearchEngine::Brave);
  EXPECT_EQ(from_id("custom"), SearchEngine::Custom);
  for (std::string_view refused : {"Google", "duck", "", " google", "DuckDuckGo"}) {
    EXPECT_EQ(from_id(refused), std::nullopt) << refused;
  }
  // The values are the engines' stored numbers.
  EXPECT_EQ(static_cast<int>(SearchEngine::Google), 0);
  EXPECT_EQ(static_cast<int>(SearchEngine::Custom), 4);
}

TEST(SearchEngineIds, JsonForm) {
  EXPECT_EQ(corvane_json::to_json(SearchEngine::DuckDuckGo), R"("duckduckgo")");
  EXPECT_EQ(corvane_json::from_text<SearchEngine>(R"("custom")"), SearchEngine::Custom);
  EXPECT_EQ(corvane_json::from_text<SearchEngine>(R"({"brave":null})"), SearchEngine::Brave);
  const auto refused = corvane_json::from_text<SearchEngine>(R"("Google")");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(
      refused.error().display(),
      "unknown variant `Google`, expected one of `google`, `duckduckgo`, `bing`, `brave`, `custom` at line 1 "
      "column 8");
}

TEST(SearchEngineIds, Description) {
  corvane_json::DescriptionCollection collection;
  corvane_json::describe<SearchEngine>(collection);
  const corvane_json::NamedDescription* description = collection.find("corvane_core::search::SearchEngine");
  ASSERT_NE(description, nullptr);
  EXPECT_EQ(description->name, "SearchEngine");
  EXPECT_EQ(description->module_path, "corvane_core::search");
  ASSERT_TRUE(description->body.has_value());
  const auto& body = std::get<corvane_json::UnionShape>(description->body->value);
  const corvane_json::AttributeSet lowercase = {{corvane_json::attr::kOutputCase, std::string("lowercase")},
                                                {corvane_json::attr::kInputCase, std::string("lowercase")}};
  EXPECT_EQ(body.attributes, lowercase);
  std::vector<std::string_view> names;
  for (const auto& variant : body.variants) names.push_back(variant.name);
  EXPECT_EQ(names, (std::vector<std::string_view>{"Google", "DuckDuckGo", "Bing", "Brave", "Custom"}));
}

TEST(SearchEngineUrls, ResultPages) {
  struct Case {
    SearchEngine engine;
    std::string_view typed;
    std::string_view want;
  };
  const Case cases[] = {
      {SearchEngine::Google, "  garden tools \t", "https://www.google.com/search?q=garden+tools"},
      {SearchEngine::DuckDuckGo, "a&b", "https://duckduckgo.com/?q=a%26b"},
      {SearchEngine::Bing, "café", "https://www.bing.com/search?q=caf%C3%A9"},
      {SearchEngine::Brave, "x*y-z._", "https://search.brave.com/search?q=x*y-z._"},
      {SearchEngine::Custom, "cats", "<none>"},
      {SearchEngine::Google, "", "<none>"},             // nothing to search for
      {SearchEngine::Google, "/etc/passwd", "<none>"},  // a local path is never searched
  };
  for (const auto& c : cases) EXPECT_EQ(href_or_none(search(c.engine, c.typed)), c.want) << c.typed;
  // The DuckDuckGo result page is the navigation rules' fallback search.
  EXPECT_EQ(href_or_none(search(SearchEngine::DuckDuckGo, "two words")),
            href_or_none(navigation::search_query("two words")));
}

TEST(SearchEngineUrls, SuggestionEndpoints) {
  EXPECT_EQ(href_or_none(suggestions(SearchEngine::Google, " a b ")),
            "https://www.google.com/complete/search?q=a+b&client=firefox&ie=utf-8&oe=utf-8");
  EXPECT_EQ(href_or_none(suggestions(SearchEngine::DuckDuckGo, "a")),
            "https://duckduckgo.com/ac/?q=a&type=list");
  EXPECT_EQ(href_or_none(suggestions(SearchEngine::Bing, "x")), "https://www.bing.com/osjson.aspx?query=x");
  EXPECT_EQ(href_or_none(suggestions(SearchEngine::Brave, "x")), "https://search.brave.com/api/suggest?q=x");
  EXPECT_EQ(href_or_none(suggestions(SearchEngine::Custom, "x")), "<none>");
  // Nothing is checked here: that is remote_query_allowed's question.
  EXPECT_EQ(href_or_none(suggestions(SearchEngine::Google, "/etc")),
            "https://www.google.com/complete/search?q=%2Fetc&client=firefox&ie=utf-8&oe=utf-8");
}

TEST(SearchEngineUrls, ValidTemplate) {
  const std::string padded = "https://search.example/find?q={searchTerms}&pad=";
  struct Case {
    std::string text;
    bool valid;
  };
  const Case cases[] = {
      {std::string(kCustom), true},
      {"https://search.example/?q={searchTerms}", true},
      {"http://search.example/?q={searchTerms}", false},
      {"https://search.example/{searchTerms}", false},
      {"https://search.example/{searchTerms}?fixed=1", false},
      {"https://{searchTerms}.example/?q=1", false},
      {"https://search.example/?q=x#{searchTerms}", false},
      {"https://search.example/?q={searchTerms}&r={searchTerms}", false},
      {"https://search.example/?q=", false},
      {"https://user@search.example/?q={searchTerms}", false},
      {"https://asset.localhost/?q={searchTerms}", false},
      {"not a url {searchTerms}", false},
      {padded + std::string(2048 - padded.size(), 'a'), true},
      {padded + std::string(2049 - padded.size(), 'a'), false},
  };
  for (const auto& c : cases) EXPECT_EQ(valid_template(c.text), c.valid) << c.text.substr(0, 80);
}

TEST(SearchEngineUrls, ConfiguredSearchAndClassify) {
  EXPECT_EQ(href_or_none(configured_search(SearchEngine::Custom, "a&b", kCustom)),
            "https://search.example/find?q=a%26b&lang=en");
  EXPECT_EQ(href_or_none(configured_search(SearchEngine::Custom, " two words ", kCustom)),
            "https://search.example/find?q=two+words&lang=en");
  EXPECT_EQ(
      href_or_none(configured_search(SearchEngine::Custom, "cats", "http://search.example/?q={searchTerms}")),
      "<none>");
  EXPECT_EQ(href_or_none(configured_search(SearchEngine::Custom, "", kCustom)), "<none>");
  // A built-in engine ignores the template.
  EXPECT_EQ(href_or_none(configured_search(SearchEngine::Bing, "cats", "")),
            "https://www.bing.com/search?q=cats");
  // A search goes to the chosen engine; a web address is opened as typed.
  EXPECT_EQ(href_or_none(configured_classify(SearchEngine::Custom, "garden tools", kCustom)),
            "https://search.example/find?q=garden+tools&lang=en");
  EXPECT_EQ(href_or_none(configured_classify(SearchEngine::Custom, "example.com/a", kCustom)),
            "https://example.com/a");
  EXPECT_EQ(href_or_none(configured_classify(SearchEngine::Google, "", "")), "about:blank");
  EXPECT_EQ(href_or_none(configured_classify(SearchEngine::Custom, "cats", "")), "<none>");
}

TEST(SearchScopes, ScopedQuery) {
  struct Case {
    std::string_view typed;
    SearchScope scope;
    std::string_view text;
  };
  const Case cases[] = {
      {"@tabs", SearchScope::Tabs, ""},
      {"  @tabs  ", SearchScope::Tabs, ""},
      {"@tabsfoo", SearchScope::All, "@tabsfoo"},
      {"@tabs\u00a0news", SearchScope::Tabs, "news"},
      {">  settings", SearchScope::Commands, "settings"},
      {">settings", SearchScope::All, ">settings"},
      {"@history cats and dogs", SearchScope::History, "cats and dogs"},
      {"@notes x", SearchScope::Notes, "x"},
      {"@Notes x", SearchScope::All, "@Notes x"},
      {" plain text ", SearchScope::All, "plain text"},
  };
  for (const auto& c : cases) EXPECT_EQ(scoped_query(c.typed), (ScopedQuery{c.scope, c.text})) << c.typed;
}

TEST(SearchSuggestions, RemoteQueryAllowed) {
  struct Case {
    std::string text;
    bool allowed;
  };
  const Case cases[] = {
      {"cats", true},
      {"  cats and dogs ", true},
      {"ab", true},
      {"a", false},
      {"!w cats", false},
      {"cats !w", false},
      {"@history cats", false},
      {"user@example.com", false},
      {"a:b", false},
      {"a/b c", false},
      {"a\\b c", false},
      {"example.com", false},  // an address, not a search
      {"tab\there", false},    // a control character
      {std::string(256, 'a'), true},
      {std::string(257, 'a'), false},
      {repeat("\u20ac", 256), true},       // 768 bytes
      {repeat("\U0001F600", 257), false},  // 1,028 bytes (and 257 characters)
  };
  for (const auto& c : cases) EXPECT_EQ(remote_query_allowed(c.text), c.allowed) << c.text.substr(0, 40);
}

TEST(SearchSuggestions, IsSearchUrl) {
  struct Case {
    std::string_view url;
    bool is_search;
  };
  const Case cases[] = {
      {"https://www.google.com/search?q=", true},
      {"https://www.google.com/search?query=x", false},
      {"https://www.google.com/anything?a=1&q=x", true},
      {"https://duckduckgo.com/?q=cats", true},
      {"https://www.bing.com/search?%71=cats", true},  // the key after form decoding
      {"https://search.brave.com/search?q=x", true},
      {"https://www.google.com.evil.example/search?q=x", false},
      {"https://google.com/search?q=x", false},
      {"https://www.google.com/search", false},
      {"not a url", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_search_url(c.url), c.is_search) << c.url;
}

TEST(SearchSuggestions, KindCapacityAndSection) {
  struct Case {
    std::string_view kind;
    std::size_t capacity;
    std::uint8_t section;
  };
  const Case cases[] = {
      {"url", 1, 0},      {"tab", 3, 1},        {"note", 2, 3},
      {"search", 1, 0},   {"history", 4, 2},    {"command", 2, 4},
      {"bookmark", 4, 2}, {"suggestion", 3, 0}, {"search_history", 1, 2},
      {"unknown", 1, 0},  {"", 1, 0},           {"Tab", 1, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kind_capacity(c.kind), c.capacity) << c.kind;
    EXPECT_EQ(result_section(c.kind), c.section) << c.kind;
  }
}

TEST(SearchSuggestions, MatchQuality) {
  struct Case {
    std::string_view query;
    std::string_view title;
    std::string_view url;
    std::uint8_t quality;
  };
  const Case cases[] = {
      {"  GitHub ", "GitHub", "https://github.com/", 100},
      {"example.com", "Something", "https://example.com//", 100},
      {"example.com", "Something", "http://EXAMPLE.com/", 100},
      {"exam", "Example", "https://other.test/", 80},
      {"exam", "Other", "https://example.com/", 80},
      {"garden book", "My garden", "https://shop.test/book", 40},
      {"https", "Other", "https://shop.test/", 40},  // words are looked for in the whole URL
      {"garden book", "My garden", "https://shop.test/", 0},
      {"ÉCOLE", "école", "https://a.test/", 100},
      {"", "anything", "https://a.test/", 1},
      {" \t", "anything", "https://a.test/", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(match_quality(c.query, c.title, c.url), c.quality) << c.query;
}

TEST(SearchSuggestions, HostCompletion) {
  struct Case {
    std::string_view typed;
    std::string_view url;
    std::string_view want;
  };
  const Case cases[] = {
      {"exa", "https://www.example.com/page", "example.com"},
      {"EXA", "https://www.example.com/page", "example.com"},
      {"www.ex", "https://www.example.com/page", "www.example.com"},
      {"example.com", "https://www.example.com/", "<none>"},
      {"www.example.com", "https://www.example.com/", "<none>"},
      {"e", "https://www.example.com/", "<none>"},
      {"ex/a", "https://www.example.com/", "<none>"},
      {"ex a", "https://www.example.com/", "<none>"},
      {"ex", "file:///home/example", "<none>"},
      {"ex", "https://user@example.com/", "<none>"},
      {"ex", "not a url", "<none>"},
      {"ex", "http://example.com/", "example.com"},
      {"ww", "https://www.example.com/", "www.example.com"},
      {"zz", "https://www.example.com/", "<none>"},
  };
  for (const auto& c : cases) {
    const auto got = host_completion(c.typed, c.url);
    EXPECT_EQ(got.value_or("<none>"), c.want) << c.typed << " " << c.url;
  }
}

TEST(SearchSuggestions, InterleaveBookmarks) {
  using Entries = std::vector<Scored<std::string>>;
  EXPECT_EQ(interleave_bookmarks(Entries{{80, "bookmark 80"}, {100, "bookmark 100"}},
                                 Entries{{100, "entry 100"}, {40, "entry 40"}}),
            (std::vector<std::string>{"bookmark 100", "entry 100", "bookmark 80", "entry 40"}));
  EXPECT_EQ(interleave_bookmarks(Entries{{5, "b5 first"}, {9, "b9"}, {5, "b5 second"}}, Entries{}),
            (std::vector<std::string>{"b9", "b5 first", "b5 second"}));
  EXPECT_EQ(interleave_bookmarks(Entries{{1, "b1"}}, Entries{{50, "e50"}, {60, "e60"}, {0, "e0"}}),
            (std::vector<std::string>{"e50", "e60", "b1", "e0"}));
}

TEST(SearchWords, SplitAtWhiteSpace) {
  EXPECT_EQ(white_space_words("  a \u3000bc\td  "), (std::vector<std::string_view>{"a", "bc", "d"}));
  EXPECT_TRUE(white_space_words(" \n ").empty());
}

}  // namespace
}  // namespace corvane_core::search
