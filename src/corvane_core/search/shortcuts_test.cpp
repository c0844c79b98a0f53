#include "corvane_core/search/shortcuts.hpp"

#include <algorithm>
#include <cctype>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "corvane_json/record.hpp"

namespace corvane_core::search::shortcuts {
namespace {

std::string href_or_none(const std::optional<Url>& url) {
  return url ? std::string(url->href()) : "<none>";
}

const ShortcutRegistry& built_in() {
  return ShortcutRegistry::built_in();
}

SearchShortcut custom(std::string id, std::vector<std::string> keywords) {
  return {std::move(id),          "Example",     std::move(keywords), "https://example.com/find?q={query}",
          "https://example.com/", "example.com", std::nullopt,        true};
}

std::string json_of(const std::vector<SearchShortcut>& shortcuts) {
  return corvane_json::to_json(shortcuts);
}

// The built-in entry with this id, to change a copy of it.
SearchShortcut built_in_entry(std::string_view id) {
  for (const auto& shortcut : built_in().shortcuts()) {
    if (shortcut.id == id) return shortcut;
  }
  ADD_FAILURE() << id;
  return {};
}

// A registry holds these after every read: ids unique, keywords unique ignoring ASCII case, 1 to 8 of them.
void expect_registry_invariants(const ShortcutRegistry& registry) {
  std::set<std::string> ids;
  std::set<std::string> keywords;
  for (const auto& shortcut : registry.shortcuts()) {
    EXPECT_TRUE(ids.insert(shortcut.id).second) << shortcut.id;
    EXPECT_GE(shortcut.keywords.size(), 1u) << shortcut.id;
    EXPECT_LE(shortcut.keywords.size(), kMaxKeywords) << shortcut.id;
    for (std::string keyword : shortcut.keywords) {
      for (char& c : keyword) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      EXPECT_TRUE(keywords.insert(keyword).second) << keyword;
    }
  }
}

TEST(ShortcutBuiltIns, TheConstantTextReads) {
  EXPECT_EQ(kBuiltInShortcutsJson.size(), 8154u);
  auto read = corvane_json::from_text<std::vector<SearchShortcut>>(kBuiltInShortcutsJson);
  ASSERT_TRUE(read.has_value()) << read.error().display();
  EXPECT_EQ(*read, built_in().shortcuts());
  // Pretty-printed: two-space indentation, one value a line.
  EXPECT_TRUE(
      kBuiltInShortcutsJson.starts_with("[\n  {\n    \"id\": \"google\",\n    \"name\": \"Google\",\n"));
  EXPECT_TRUE(kBuiltInShortcutsJson.ends_with("    \"enabled\": true\n  }\n]\n"));
}

TEST(ShortcutBuiltIns, TheListInOrder) {
  const std::vector<std::string_view> ids = {
      "google",
      "duckduckgo",
      "bing",
      "brave",
      "kagi",
      "perplexity",
      "chatgpt",
      "claude",
      "wikipedia",
      "youtube",
      "google-images",
      "google-maps",
      "github",
      "reddit",
      "x",
      "amazon",
      "mdn",
      "stackoverflow",
      "hackernews",
      "translate",
      "ebay",
      "wolframalpha",
      "archwiki",
      "docs-rs",
      "twitch",
      "spotify",
      "startpage",
      "internet-archive",
  };
  const auto& shortcuts = built_in().shortcuts();
  ASSERT_EQ(shortcuts.size(), 28u);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const SearchShortcut& s = shortcuts[i];
    EXPECT_EQ(s.id, ids[i]);
    EXPECT_TRUE(s.enabled) << s.id;
    EXPECT_TRUE(valid_shortcut_template(s.search_url)) << s.id;
    EXPECT_EQ(Url::parse(s.home_url)->hostname(), s.domain) << s.id;
    EXPECT_EQ(Url::parse(s.home_url)->pathname(), "/") << s.id;
    // The four with suggestions are the built-in engines, on the engines' own hosts.
    if (s.suggestions) {
      EXPECT_EQ(to_string(*s.suggestions), s.id);
      EXPECT_EQ(search_host(*s.suggestions), s.domain);
    }
  }
  EXPECT_EQ(shortcuts[3].keywords, (std::vector<std::string>{"br", "brave"}));
  EXPECT_EQ(shortcuts[23].name, "docs.rs");
  EXPECT_EQ(shortcuts[10].search_url, "https://www.google.com/search?tbm=isch&q={query}");
  EXPECT_EQ(shortcuts[10].domain, "images.google.com");
  EXPECT_EQ(shortcuts[18].search_url, "https://hn.algolia.com/?q={query}");
  EXPECT_EQ(shortcuts[18].home_url, "https://news.ycombinator.com/");
  EXPECT_EQ(std::count_if(shortcuts.begin(), shortcuts.end(), [](const auto& s) { return s.suggestions; }),
            4);
  expect_registry_invariants(built_in());
  EXPECT_EQ(kStopWords.size(), 65u);
}

TEST(ShortcutJson, RecordForm) {
  const SearchShortcut with = built_in_entry("google");
  EXPECT_EQ(corvane_json::to_json(with),
            R"({"id":"google","name":"Google","keywords":["g","google"],)"
            R"("search_url":"https://www.google.com/search?q={query}","home_url":"https://www.google.com/",)"
            R"("domain":"www.google.com","suggestions":"google","enabled":true})");
  const SearchShortcut without = custom("custom:a", {"ab"});
  const std::string written = corvane_json::to_json(without);
  EXPECT_EQ(
      written,
      R"({"id":"custom:a","name":"Example","keywords":["ab"],"search_url":"https://example.com/find?q={query}",)"
      R"("home_url":"https://example.com/","domain":"example.com","enabled":true})");
  EXPECT_EQ(corvane_json::from_text<SearchShortcut>(written), without);

  struct Case {
    std::string text;
    std::string want;  // "ok" or the message
  };
  const std::string fields =
      R"("id":"custom:a","name":"Example","keywords":["ab"],"search_url":"https://example.com/find?q={query}",)"
      R"("home_url":"https://example.com/","domain":"example.com")";
  const Case cases[] = {
      {"{" + fields + R"(,"suggestions":null,"enabled":true})", "ok"},
      {"{" + fields + R"(,"enabled":true,"extra":1})",
       "unknown field `extra`, expected one of `id`, `name`, `keywords`, `search_url`, `home_url`, `domain`, "
       "`suggestions`, `enabled` at line 1 column 181"},
      {"{" + fields + R"(,"enabled":true,"enabled":false})",
       "duplicate field `enabled` at line 1 column 183"},
      {"{" + fields + "}", "missing field `enabled` at line 1 column 159"},
      {"{" + fields + R"(,"suggestions":"Google","enabled":true})",
       "unknown variant `Google`, expected one of `google`, `duckduckgo`, `bing`, `brave`, `custom` at line "
       "1 "
       "column 181"},
      {R"(["custom:a","Example",["ab"],"https://example.com/find?q={query}","https://example.com/","example.com",)"
       R"(null,true])",
       "ok"},
  };
  for (const auto& c : cases) {
    const auto read = corvane_json::from_text<SearchShortcut>(c.text);
    EXPECT_EQ(read ? "ok" : read.error().display(), c.want) << c.text;
    if (read) {
      EXPECT_EQ(*read, without);
    }
  }
}

TEST(ShortcutSetting, FromSettingTable) {
  SearchShortcut renamed = built_in_entry("youtube");
  renamed.name = "Tube";
  SearchShortcut rekeyed = built_in_entry("youtube");
  rekeyed.keywords = {"tube"};
  rekeyed.enabled = false;
  SearchShortcut suggesting = custom("custom:a", {"ab"});
  suggesting.suggestions = SearchEngine::Google;
  SearchShortcut retired = custom("npm", {"npm"});
  SearchShortcut bad_home = custom("custom:a", {"ab"});
  bad_home.domain = "www.example.com";
  SearchShortcut http_home = custom("custom:a", {"ab"});
  http_home.home_url = "http://example.com/";
  http_home.domain = "example.com";
  SearchShortcut bad_name = custom("custom:a", {"ab"});
  bad_name.name = "  ";
  SearchShortcut control_name = custom("custom:a", {"ab"});
  control_name.name = "a\u0085b";
  SearchShortcut long_name = custom("custom:a", {"ab"});
  long_name.name = std::string(81, 'n');
  SearchShortcut fragment = custom("custom:a", {"ab"});
  fragment.search_url = "https://example.com/find?q={query}#top";
  std::vector<SearchShortcut> sixty_five;
  for (int i = 0; i < 65; ++i) sixty_five.push_back(custom("npm", {"npm"}));
  std::vector<SearchShortcut> sixty_four;
  for (int i = 0; i < 64; ++i)
    sixty_four.push_back(custom("custom:" + std::to_string(i), {"k" + std::to_string(i)}));

  struct Case {
    std::string name;
    std::string text;
    std::optional<std::vector<SearchShortcut>> want;
  };
  const Case cases[] = {
      {"empty text", "", built_in().shortcuts()},
      {"empty array", "[]", std::vector<SearchShortcut>{}},
      {"retired dropped", json_of({retired, custom("custom:a", {"ab"})}),
       std::vector<SearchShortcut>{custom("custom:a", {"ab"})}},
      {"65 entries, retired or not", json_of(sixty_five), std::nullopt},
      {"64 entries", json_of(sixty_four), sixty_four},
      {"built-in, keywords and flag changed", json_of({rekeyed}), std::vector<SearchShortcut>{rekeyed}},
      {"built-in, name changed", json_of({renamed}), std::nullopt},
      {"custom id without prefix", json_of({custom("mine", {"ab"})}), std::nullopt},
      {"custom with suggestions", json_of({suggesting}), std::nullopt},
      {"duplicate id", json_of({custom("custom:a", {"ab"}), custom("custom:a", {"cd"})}), std::nullopt},
      {"keywords equal ignoring case", json_of({custom("custom:a", {"Foo"}), custom("custom:b", {"foo"})}),
       std::nullopt},
      {"keyword repeated in one entry", json_of({custom("custom:a", {"ab", "AB"})}), std::nullopt},
      {"no keyword", json_of({custom("custom:a", {})}), std::nullopt},
      {"nine keywords", json_of({custom("custom:a", {"k1", "k2", "k3", "k4", "k5", "k6", "k7", "k8", "k9"})}),
       std::nullopt},
      {"keyword of 33 bytes", json_of({custom("custom:a", {std::string(33, 'k')})}), std::nullopt},
      {"keyword with a dot", json_of({custom("custom:a", {"a.b"})}), std::nullopt},
      {"id with a slash", json_of({custom("custom:a/b", {"ab"})}), std::nullopt},
      {"id of 81 bytes", json_of({custom("custom:" + std::string(74, 'i'), {"ab"})}), std::nullopt},
      {"blank name", json_of({bad_name}), std::nullopt},
      {"control character in name", json_of({control_name}), std::nullopt},
      {"name of 81 bytes", json_of({long_name}), std::nullopt},
      {"domain not the home host", json_of({bad_home}), std::nullopt},
      {"http home", json_of({http_home}), std::nullopt},
      {"template with a fragment", json_of({fragment}), std::nullopt},
      {"unknown field", R"([{"id":"custom:a","extra":1}])", std::nullopt},
      {"not an array", R"({})", std::nullopt},
      {"not JSON", "[", std::nullopt},
      {"32,768 bytes", "[" + std::string(32766, ' ') + "]", std::vector<SearchShortcut>{}},
      {"over 32,768 bytes", "[" + std::string(32767, ' ') + "]", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto registry = ShortcutRegistry::from_setting(c.text);
    ASSERT_EQ(registry.has_value(), c.want.has_value()) << c.name;
    if (!registry) continue;
    EXPECT_EQ(registry->shortcuts(), *c.want) << c.name;
    expect_registry_invariants(*registry);
  }
}

TEST(ShortcutSetting, ToSettingRoundTripsAndRefusesBrokenRegistries) {
  const auto text = built_in().to_setting();
  ASSERT_TRUE(text.has_value());
  EXPECT_TRUE(text->starts_with(R"([{"id":"google","name":"Google","keywords":["g","google"],)"));
  // Compact: the only blanks are inside names ("Google Images").
  EXPECT_EQ(text->find_first_of("\n\t"), std::string::npos);
  EXPECT_EQ(text->find(": "), std::string::npos);
  EXPECT_EQ(text->find(", "), std::string::npos);
  EXPECT_EQ(text->find("null"), std::string::npos);  // absent suggestions are left out
  EXPECT_EQ(ShortcutRegistry::from_setting(*text), built_in());
  EXPECT_EQ(ShortcutRegistry().to_setting(), "[]");
  EXPECT_EQ(ShortcutRegistry({custom("custom:a", {"ab"}), custom("custom:b", {"AB"})}).to_setting(),
            std::nullopt);
  EXPECT_EQ(ShortcutRegistry({custom("plain", {"ab"})}).to_setting(), std::nullopt);
}

TEST(ShortcutTemplates, ValidShortcutTemplate) {
  struct Case {
    std::string text;
    bool valid;
  };
  const std::string padded = "https://example.com/find?q={query}&pad=";
  const Case cases[] = {
      {"https://example.com/search/{query}", true},
      {"https://example.com/find?q={query}", true},
      {"https://example.com/find?q=x#{query}", false},
      {"https://example.com/find?q={query}#", false},
      {"https://example.com/find?q={query}#top", false},
      {"https://example.com/find?q={query}&r={query}", false},
      {"http://example.com/find?q={query}", false},
      {"https://example.com/find?q={query}\n", false},
      {"https://example.com/\rfind?q={query}", false},
      {"https://{query}.example.com/", false},
      {"https://example.com/find", false},
      {"https://user@example.com/find?q={query}", false},
      {padded + std::string(2048 - padded.size(), 'a'), true},
      {padded + std::string(2049 - padded.size(), 'a'), false},
  };
  for (const auto& c : cases) EXPECT_EQ(valid_shortcut_template(c.text), c.valid) << c.text.substr(0, 80);
}

TEST(ShortcutParse, Table) {
  struct Case {
    std::string_view typed;
    ShortcutForm form;
    std::optional<std::string> id;
    std::string_view query;
  };
  const Case cases[] = {
      {"yt cats", ShortcutForm::Keyword, "youtube", "cats"},
      {"YT cats", ShortcutForm::Keyword, "youtube", "cats"},
      {"yt   cats and dogs  ", ShortcutForm::Keyword, "youtube", "cats and dogs"},
      {"yt ", ShortcutForm::Keyword, "youtube", ""},
      {"yt", ShortcutForm::Plain, std::nullopt, "yt"},
      {"yt\tcats", ShortcutForm::Plain, std::nullopt, "yt\tcats"},  // only a space ends a leading keyword
      {"cats !yt", ShortcutForm::Bang, "youtube", "cats"},
      {"!yt cats", ShortcutForm::Bang, "youtube", "cats"},
      {"!yt", ShortcutForm::Bang, "youtube", ""},
      {"best !w cats", ShortcutForm::Bang, "wikipedia", "best cats"},
      {"so question", ShortcutForm::Plain, std::nullopt, "so question"},
      {"SO question", ShortcutForm::Plain, std::nullopt, "SO question"},
      {"!so question", ShortcutForm::Bang, "stackoverflow", "question"},
      {"g cats", ShortcutForm::Plain, std::nullopt, "g cats"},
      {"!g cats", ShortcutForm::Bang, "google", "cats"},
      {"!nosuch cats", ShortcutForm::Plain, std::nullopt, "!nosuch cats"},
      {"a !nosuch b !gh c", ShortcutForm::Bang, "github", "a !nosuch b c"},
      {"cats\t!yt\u00a0dogs", ShortcutForm::Bang, "youtube", "cats dogs"},
      {"! cats", ShortcutForm::Plain, std::nullopt, "! cats"},
      {"  spaced  ", ShortcutForm::Plain, std::nullopt, "spaced"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(built_in().parse(c.typed), (ShortcutMatch{std::string(c.query), c.id, c.form})) << c.typed;
  }
}

TEST(ShortcutResolve, ThroughTheRegistry) {
  struct Case {
    std::string_view typed;
    std::string_view want;
  };
  const Case cases[] = {
      {"yt cats", "https://www.youtube.com/results?search_query=cats"},
      {"cats !yt", "https://www.youtube.com/results?search_query=cats"},
      {"!yt cats", "https://www.youtube.com/results?search_query=cats"},
      {"yt ", "https://www.youtube.com/"},
      {"!yt", "https://www.youtube.com/"},
      {"best !w cats", "https://en.wikipedia.org/w/index.php?search=best%20cats"},
      {"!sp a b", "https://open.spotify.com/search/a%20b"},
      {"!gm coffee near me", "https://www.google.com/maps/search/coffee%20near%20me"},
      {"gm coffee", "https://www.bing.com/search?q=gm+coffee"},  // a stop word,
      {"!gh /etc/passwd", "<none>"},                             // a local path is never searched
      // No shortcut: the configured engine, or the address as typed.
      {"so question", "https://www.bing.com/search?q=so+question"},
      {"example.com", "https://example.com/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(href_or_none(built_in().resolve(c.typed, SearchEngine::Bing, "")), c.want) << c.typed;
  }
}

TEST(ShortcutResolve, DisabledShortcutsNeverMatch) {
  SearchShortcut youtube = built_in_entry("youtube");
  youtube.enabled = false;
  const ShortcutRegistry registry({youtube, built_in_entry("github")});
  EXPECT_EQ(registry.get("youtube"), nullptr);
  ASSERT_NE(registry.get("github"), nullptr);
  EXPECT_EQ(registry.get("github")->id, "github");
  EXPECT_EQ(find_by_keyword(registry, "yt"), nullptr);
  EXPECT_EQ(find_by_keyword(registry, "GH")->id, "github");
  EXPECT_EQ(registry.parse("yt cats").form, ShortcutForm::Plain);
  EXPECT_EQ(registry.parse("cats !yt").form, ShortcutForm::Plain);
  EXPECT_EQ(href_or_none(registry.resolve("yt cats", SearchEngine::Google, "")),
            "https://www.google.com/search?q=yt+cats");
}

TEST(ShortcutResolve, OneShortcut) {
  const SearchShortcut youtube = built_in_entry("youtube");
  EXPECT_EQ(href_or_none(resolve(youtube, "a b+c")),
            "https://www.youtube.com/results?search_query=a%20b%2Bc");
  EXPECT_EQ(href_or_none(resolve(youtube, " \t")), "https://www.youtube.com/");
  EXPECT_EQ(href_or_none(resolve(youtube, "caf\u00e9")),
            "https://www.youtube.com/results?search_query=caf%C3%A9");
  SearchShortcut broken = youtube;
  broken.home_url = "https://asset.localhost/";
  EXPECT_EQ(href_or_none(resolve(broken, "")), "<none>");
}

}  // namespace
}  // namespace corvane_core::search::shortcuts
