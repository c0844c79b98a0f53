#include "corvane_core/search/shortcuts.hpp"

#include <algorithm>
#include <cstdlib>
#include <set>

#include "corvane_base/text.hpp"
#include "corvane_core/navigation.hpp"
#include "corvane_json/record.hpp"
#include "corvane_url/form_urlencoded.hpp"

namespace corvane_core::search::shortcuts {

// Pretty-printed, with "suggestions" spelled out as null where there are none, so that the list reads as a
// table. The hosts are each site's public web host; the four with suggestions are the search engines' hosts.
const std::string_view kBuiltInShortcutsJson = R"json([
  {
    "id": "google",
    "name": "Google",
    "keywords": [
      "g",
      "google"
    ],
    "search_url": "https://www.google.com/search?q={query}",
    "home_url": "https://www.google.com/",
    "domain": "www.google.com",
    "suggestions": "google",
    "enabled": true
  },
  {
    "id": "duckduckgo",
    "name": "DuckDuckGo",
    "keywords": [
      "d",
      "ddg",
      "duckduckgo"
    ],
    "search_url": "https://duckduckgo.com/?q={query}",
    "home_url": "https://duckduckgo.com/",
    "domain": "duckduckgo.com",
    "suggestions": "duckduckgo",
    "enabled": true
  },
  {
    "id": "bing",
    "name": "Bing",
    "keywords": [
      "b",
      "bing"
    ],
    "search_url": "https://www.bing.com/search?q={query}",
    "home_url": "https://www.bing.com/",
    "domain": "www.bing.com",
    "suggestions": "bing",
    "enabled": true
  },
  {
    "id": "brave",
    "name": "Brave",
    "keywords": [
      "br",
      "brave"
    ],
    "search_url": "https://search.brave.com/search?q={query}",
    "home_url": "https://search.brave.com/",
    "domain": "search.brave.com",
    "suggestions": "brave",
    "enabled": true
  },
  {
    "id": "kagi",
    "name": "Kagi",
    "keywords": [
      "k",
      "kagi"
    ],
    "search_url": "https://kagi.com/search?q={query}",
    "home_url": "https://kagi.com/",
    "domain": "kagi.com",
    "suggestions": null,
    "enabled": true
  },
  {
    "id": "perplexity",
    "name": "Perplexity",
    "keywords": [
      "pplx",
      "perplexity"
    ],
    "search_url": "https://www.perplexity.ai/search?q={query}",
    "home_url": "https://www.perplexity.ai/",
    "domain": "www.perplexity.ai",
    "suggestions": null,
    "enabled": true
  },
  {
    "id": "chatgpt",
    "name": "ChatGPT",
    "keywords": [
      "gpt",
      "chatgpt"
    ],
    "search_url": "https://chatgpt.com/?q={query}",
    "home_url": "https://chatgpt.com/",
    "domain": "chatgpt.com",
    "suggestions": null,
    "enabled": true
  },
  {
    "id": "claude",
    "name": "Claude",
    "keywords": [
      "cl",
      "claude"
    ],
    "search_url": "https://claude.ai/new?q={query}",
    "home_url": "https://claude.ai/",
    "domain": "claude.ai",
    "suggestions": null,
    "enabled": true
  },
  {
    "id": "wikipedia",
    "name": "Wikipedia",
    "keywords": [
      "w",
      "wiki",
      "wikipedia"
    ],
    "search_url": "https://en.wikipedia.org/w/index.php?search={query}",
    "home_url": "https://en.wikipedia.org/",
    "domain": "en.wikipedia.org",
    "suggestions": null,
    "enabled": true
  },
  {
    "id": "youtube",
    "name": "YouTube",
    "keywords": [
      "yt",
      "youtube"
    ],
    "search_url": "https://www.youtube.com/results?search_query={query}",
    "home_url": "https://www.youtube.com/",
    "domain": "www.youtube.com",
    "suggestions": null,
    "enabled": true
  },
  {
    "id": "google-images",
    "name": "Google Images",
    "keywords": [
      "gi",
      "images"
    ],
    "search_url": "https://www.google.com/search?tbm=isch&q={query}",
    "home_url": "https://images.google.com/",
    "domain": "images.google.com",
    "suggestions": null,
    "enabled": true
  },
  {
    "id": "google-maps",
    "name": "Google Maps",
    "keywords": [
      "gm",
      "maps"
    ],
    "search_url": "https://www.google.com/maps/search/{query}",
    "home_url": "https://maps.google.com/",
    "domain": "maps.google.com",
    "suggestions": null,
    "enabled": true
  },
  {
    "id": "github",
    "name": "GitHub",
    "keywords": [
      "gh",
      "github"
    ],
    "search_url": "https://github.com/search?q={query}",
    "home_url": "https://github.com/",
    "domain": "github.com",
    "suggestions": null,
    "enabled": true
  },
  {
    "id": "reddit",
    "name": "Reddit",
    "keywords": [
      "r",
      "reddit"
    ],
    "search_url": "https://www.reddit.com/search/?q={query}",
    "home_url": "https://www.reddit.com/",
    "domain": "www.reddit.com",
    "suggestions": null,
    "enabled": true
  },
  {
    "id": "x",
    "name": "X",
    "keywords": [
      "x",
      "twitter"
    ],
    "search_url": "https://x.com/search?q={query}",
    "home_url": "https://x.com/",
    "domain": "x.com",
    "suggestions": null,
    "enabled": true
  },
  {
    "id": "amazon",
    "name": "Amazon",
    "keywords": [
      "a",
      "amazon"
    ],
    "search_url": "https://www.amazon.com/s?k={query}",
    "home_url": "https://www.amazon.com/",
    "domain": "www.amazon.com",
    "suggestions": null,
    "enabled": true
  },
  {
    "id": "mdn",
    "name": "MDN",
    "keywords": [
      "mdn"
    ],
    "search_url": "https://developer.mozilla.org/en-US/search?q={query}",
    "home_url": "https://developer.mozilla.org/",
    "domain": "developer.mozilla.org",
    "suggestions": null,
    "enabled": true
  },
  {
    "id": "stackoverflow",
    "name": "Stack Overflow",
    "keywords": [
      "so",
      "stackoverflow"
    ],
    "search_url": "https://stackoverflow.com/search?q={query}",
    "home_url": "https://stackoverflow.com/",
    "domain": "stackoverflow.com",
    "suggestions": null,
    "enabled": true
  },
  {
    "id": "hackernews",
    "name": "Hacker News",
    "keywords": [
      "hn",
      "hackernews"
    ],
    "search_url": "https://hn.algolia.com/?q={query}",
    "home_url": "https://news.ycombinator.com/",
    "domain": "news.ycombinator.com",
    "suggestions": null,
    "enabled": true
  },
  {
    "id": "translate",
    "name": "Translate",
    "keywords": [
      "tr",
      "translate"
    ],
    "search_url": "https://translate.google.com/?sl=auto&tl=en&text={query}",
    "home_url": "https://translate.google.com/",
    "domain": "translate.google.com",
    "suggestions": null,
    "enabled": true
  },
  {
    "id": "ebay",
    "name": "eBay",
    "keywords": [
      "e",
      "ebay"
    ],
    "search_url": "https://www.ebay.com/sch/i.html?_nkw={query}",
    "home_url": "https://www.ebay.com/",
    "domain": "www.ebay.com",
    "suggestions": null,
    "enabled": true
  },
  {
    "id": "wolframalpha",
    "name": "Wolfram Alpha",
    "keywords": [
      "wa",
      "wolfram"
    ],
    "search_url": "https://www.wolframalpha.com/input?i={query}",
    "home_url": "https://www.wolframalpha.com/",
    "domain": "www.wolframalpha.com",
    "suggestions": null,
    "enabled": true
  },
  {
    "id": "archwiki",
    "name": "ArchWiki",
    "keywords": [
      "aw",
      "archwiki"
    ],
    "search_url": "https://wiki.archlinux.org/index.php?search={query}",
    "home_url": "https://wiki.archlinux.org/",
    "domain": "wiki.archlinux.org",
    "suggestions": null,
    "enabled": true
  },
  {
    "id": "docs-rs",
    "name": "docs.rs",
    "keywords": [
      "docsrs"
    ],
    "search_url": "https://docs.rs/releases/search?query={query}",
    "home_url": "https://docs.rs/",
    "domain": "docs.rs",
    "suggestions": null,
    "enabled": true
  },
  {
    "id": "twitch",
    "name": "Twitch",
    "keywords": [
      "tw",
      "twitch"
    ],
    "search_url": "https://www.twitch.tv/search?term={query}",
    "home_url": "https://www.twitch.tv/",
    "domain": "www.twitch.tv",
    "suggestions": null,
    "enabled": true
  },
  {
    "id": "spotify",
    "name": "Spotify",
    "keywords": [
      "sp",
      "spotify"
    ],
    "search_url": "https://open.spotify.com/search/{query}",
    "home_url": "https://open.spotify.com/",
    "domain": "open.spotify.com",
    "suggestions": null,
    "enabled": true
  },
  {
    "id": "startpage",
    "name": "Startpage",
    "keywords": [
      "startpage"
    ],
    "search_url": "https://www.startpage.com/sp/search?query={query}",
    "home_url": "https://www.startpage.com/",
    "domain": "www.startpage.com",
    "suggestions": null,
    "enabled": true
  },
  {
    "id": "internet-archive",
    "name": "Internet Archive",
    "keywords": [
      "ia",
      "archive"
    ],
    "search_url": "https://archive.org/search?query={query}",
    "home_url": "https://archive.org/",
    "domain": "archive.org",
    "suggestions": null,
    "enabled": true
  }
]
)json";

namespace {

namespace text = corvane_base::text;

constexpr bool is_ascii_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
constexpr char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

std::string ascii_lowered(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), ascii_lower);
  return out;
}

bool is_stop_word(std::string_view word) {
  return std::any_of(kStopWords.begin(), kStopWords.end(),
                     [word](std::string_view stop) { return equals_ignoring_ascii_case(stop, word); });
}

bool is_retired(std::string_view id) {
  return std::find(kRetiredIds.begin(), kRetiredIds.end(), id) != kRetiredIds.end();
}

std::optional<Url> parse_url(std::string_view s) {
  auto url = Url::parse(s);
  if (!url) return std::nullopt;
  return std::move(*url);
}

bool valid_id(std::string_view id) {
  return id.size() <= kMaxIdBytes &&
         std::all_of(id.begin(), id.end(), [](char c) { return is_ascii_alnum(c) || c == '-' || c == ':'; });
}

bool valid_name(std::string_view name) {
  return !text::trim_white_space(name).empty() && name.size() <= kMaxNameBytes && !text::has_control(name);
}

bool valid_keyword(std::string_view keyword) {
  return !keyword.empty() && keyword.size() <= kMaxKeywordBytes &&
         std::all_of(keyword.begin(), keyword.end(),
                     [](char c) { return is_ascii_alnum(c) || c == '-' || c == '_'; });
}

bool valid_home(const SearchShortcut& shortcut) {
  if (shortcut.home_url.size() > kMaxUrlBytes) return false;
  const auto url = parse_url(shortcut.home_url);
  return url && url->scheme() == "https" && navigation::is_allowed(*url) &&
         url->hostname() == shortcut.domain;
}

// What a stored entry of a built-in shortcut may not change: everything but its keywords and enabled flag.
bool keeps_built_in_values(const SearchShortcut& stored, const SearchShortcut& built_in) {
  return stored.name == built_in.name && stored.search_url == built_in.search_url &&
         stored.home_url == built_in.home_url && stored.domain == built_in.domain &&
         stored.suggestions == built_in.suggestions;
}

const SearchShortcut* built_in_with_id(std::string_view id) {
  for (const SearchShortcut& shortcut : ShortcutRegistry::built_in().shortcuts()) {
    if (shortcut.id == id) return &shortcut;
  }
  return nullptr;
}

// The rules every stored entry keeps, given the ids and lower-cased keywords of the entries before it.
bool valid_entry(const SearchShortcut& shortcut, std::set<std::string, std::less<>>& ids,
                 std::set<std::string, std::less<>>& keywords) {
  if (!valid_id(shortcut.id) || !ids.insert(shortcut.id).second) return false;
  if (!valid_name(shortcut.name)) return false;
  if (shortcut.keywords.empty() || shortcut.keywords.size() > kMaxKeywords) return false;
  for (const std::string& keyword : shortcut.keywords) {
    if (!valid_keyword(keyword) || !keywords.insert(ascii_lowered(keyword)).second) return false;
  }
  if (!valid_shortcut_template(shortcut.search_url) || !valid_home(shortcut)) return false;
  if (const SearchShortcut* built_in = built_in_with_id(shortcut.id)) {
    return keeps_built_in_values(shortcut, *built_in);
  }
  return shortcut.id.starts_with(kCustomIdPrefix) && !shortcut.suggestions;
}

}  // namespace

const ShortcutRegistry& ShortcutRegistry::built_in() {
  static const ShortcutRegistry registry = [] {
    auto shortcuts = corvane_json::from_text<std::vector<SearchShortcut>>(kBuiltInShortcutsJson);
    // The text is a constant that the tests read; failing here is a defect of the build, not of input.
    if (!shortcuts) std::abort();
    return ShortcutRegistry(std::move(*shortcuts));
  }();
  return registry;
}

std::optional<ShortcutRegistry> ShortcutRegistry::from_setting(std::string_view text) {
  if (text.empty()) return built_in();
  if (text.size() > kMaxSettingBytes) return std::nullopt;
  auto stored = corvane_json::from_text<std::vector<SearchShortcut>>(text);
  if (!stored || stored->size() > kMaxShortcuts) return std::nullopt;
  std::erase_if(*stored, [](const SearchShortcut& shortcut) { return is_retired(shortcut.id); });
  std::set<std::string, std::less<>> ids;
  std::set<std::string, std::less<>> keywords;
  for (const SearchShortcut& shortcut : *stored) {
    if (!valid_entry(shortcut, ids, keywords)) return std::nullopt;
  }
  return ShortcutRegistry(std::move(*stored));
}

std::optional<std::string> ShortcutRegistry::to_setting() const {
  std::string text = corvane_json::to_json(shortcuts_);
  if (!from_setting(text)) return std::nullopt;
  return text;
}

const SearchShortcut* ShortcutRegistry::get(std::string_view id) const {
  for (const SearchShortcut& shortcut : shortcuts_) {
    if (shortcut.enabled && shortcut.id == id) return &shortcut;
  }
  return nullptr;
}

const SearchShortcut* find_by_keyword(const ShortcutRegistry& registry, std::string_view word) {
  for (const SearchShortcut& shortcut : registry.shortcuts()) {
    if (!shortcut.enabled) continue;
    for (const std::string& keyword : shortcut.keywords) {
      if (equals_ignoring_ascii_case(keyword, word)) return &shortcut;
    }
  }
  return nullptr;
}

ShortcutMatch ShortcutRegistry::parse(std::string_view typed) const {
  // Only a plain space ends a leading keyword; any white space separates bang words.
  if (const std::size_t space = typed.find(' '); space != std::string_view::npos) {
    const std::string_view first = typed.substr(0, space);
    if (first.size() >= 2 && !is_stop_word(first)) {
      if (const SearchShortcut* shortcut = find_by_keyword(*this, first)) {
        return {std::string(text::trim_white_space(typed.substr(space + 1))), shortcut->id,
                ShortcutForm::Keyword};
      }
    }
  }
  for (std::string_view word : white_space_words(typed)) {
    if (!word.starts_with('!')) continue;
    const SearchShortcut* shortcut = find_by_keyword(*this, word.substr(1));
    if (!shortcut) continue;
    const auto at = static_cast<std::size_t>(word.data() - typed.data());
    const std::string_view before = text::trim_white_space(typed.substr(0, at));
    const std::string_view after = text::trim_white_space(typed.substr(at + word.size()));
    std::string query(before);
    if (!before.empty() && !after.empty()) query.push_back(' ');
    query.append(after);
    return {std::move(query), shortcut->id, ShortcutForm::Bang};
  }
  return {std::string(text::trim_white_space(typed)), std::nullopt, ShortcutForm::Plain};
}

std::optional<Url> ShortcutRegistry::resolve(std::string_view typed, SearchEngine engine,
                                             std::string_view custom_template) const {
  const ShortcutMatch match = parse(typed);
  if (match.shortcut_id) {
    if (const SearchShortcut* shortcut = get(*match.shortcut_id))
      return shortcuts::resolve(*shortcut, match.query);
  }
  return configured_classify(engine, typed, custom_template);
}

std::optional<Url> resolve(const SearchShortcut& shortcut, std::string_view query) {
  const std::string_view trimmed = text::trim_white_space(query);
  if (trimmed.empty()) return navigation::allowed_url(shortcut.home_url);
  if (!navigation::search_query(query)) return std::nullopt;
  std::string form_encoded;
  corvane_url::form_urlencoded::append_encoded(form_encoded, trimmed);
  // A literal "+" is already "%2B", so every "+" left stands for a space; a path would read "+" literally.
  std::string encoded;
  for (char c : form_encoded) {
    if (c == '+') {
      encoded.append("%20");
    } else {
      encoded.push_back(c);
    }
  }
  return navigation::allowed_url(fill_template(shortcut.search_url, kQueryPlaceholder, encoded));
}

bool valid_shortcut_template(std::string_view search_url) {
  if (search_url.size() > kMaxUrlBytes) return false;
  // The URL parser drops line breaks, so they are refused before it sees them.
  if (search_url.find_first_of("\r\n") != std::string_view::npos) return false;
  const auto url = parse_template(search_url, kQueryPlaceholder);
  if (!url || url->scheme() != "https" || !navigation::is_allowed(*url)) return false;
  if (url->hostname().find(kTemplateMarker) != std::string_view::npos || url->fragment()) return false;
  if (url->pathname().find(kTemplateMarker) != std::string_view::npos) return true;
  const auto query = url->query();
  return query && query->find(kTemplateMarker) != std::string_view::npos;
}

}  // namespace corvane_core::search::shortcuts
