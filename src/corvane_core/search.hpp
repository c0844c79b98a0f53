#pragma once
// The address field's searches and suggestions: the result-page and suggestion URLs of the built-in search
// engines and of a custom URL template, the scope prefixes typed in front of a query, and the rules that fill
// and order the suggestion list. Pure functions; typed text is read by the navigation rules.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvane_core/navigation.hpp"
#include "corvane_core/search.records.hpp"
#include "corvane_url/url.hpp"

namespace corvane_core::search {

using corvane_url::Url;

// The one host of each built-in engine, serving both its result page and its suggestions over https, in the
// order of SearchEngine. DuckDuckGo's is the navigation rules' fallback search host.
inline constexpr std::array<std::string_view, 4> kSearchHosts = {
    "www.google.com",
    navigation::kFallbackSearchHost,
    "www.bing.com",
    "search.brave.com",
};

// The placeholder a custom template holds once, and what stands in for it while the template is checked,
// so that the parsed URL shows where the query would go.
inline constexpr std::string_view kSearchTermsPlaceholder = "{searchTerms}";
inline constexpr std::string_view kTemplateMarker = "corvane-query";
inline constexpr std::size_t kMaxTemplateBytes = 2048;

// The engine with exactly this id (case-sensitive; "custom" included), or none.
std::optional<SearchEngine> from_id(std::string_view id);
// The search host of a built-in engine; none for the custom engine.
std::optional<std::string_view> search_host(SearchEngine engine);

// The engine's result page for the trimmed text, when the navigation rules would search for the text and a
// tab may load the page; none for the custom engine.
std::optional<Url> search(SearchEngine engine, std::string_view text);
// The engine's suggestion endpoint for the trimmed text; none for the custom engine. Checks nothing else:
// callers ask remote_query_allowed before anything is sent.
std::optional<Url> suggestions(SearchEngine engine, std::string_view text);
// search() for a built-in engine; for the custom engine, the template with the form-encoded trimmed text in
// place of the placeholder, when the text may be searched for and the template is valid.
std::optional<Url> configured_search(SearchEngine engine, std::string_view text,
                                     std::string_view custom_template);
// configured_search() for text the navigation rules would search for, their classify() for anything else.
std::optional<Url> configured_classify(SearchEngine engine, std::string_view text,
                                       std::string_view custom_template);
// Whether a custom template is usable: at most kMaxTemplateBytes, the placeholder exactly once, and with the
// marker in its place an https URL a tab may load that carries the marker in its query and not in its host.
bool valid_template(std::string_view custom_template);

// Which source a scoped query searches.
enum class SearchScope : std::uint8_t { All, Tabs, History, Notes, Commands };

struct ScopedQuery {
  SearchScope scope = SearchScope::All;
  // A view into the typed text.
  std::string_view text;

  friend bool operator==(const ScopedQuery&, const ScopedQuery&) = default;
};
// The scope named by a prefix ("@tabs", "@history", "@notes", ">") at the start of the trimmed text and
// followed by white space or the end, with the rest of the text; All and the whole trimmed text otherwise.
ScopedQuery scoped_query(std::string_view text);

// Whether typed text may be sent to a remote suggestion endpoint: an unscoped search of 2 to 256 characters
// and at most 1,024 bytes, no keyword-shortcut bang, nothing that looks like an address or credentials
// ("@", "/", "\", ":"), no control character.
bool remote_query_allowed(std::string_view text);
// Whether the URL is on one of the built-in engines' hosts and has a form-decoded query pair named "q".
bool is_search_url(std::string_view url);

// How many entries of a kind ("url", "tab", "history", ...) the suggestion list takes; 1 for an unknown kind.
std::size_t kind_capacity(std::string_view kind);
// The section of a kind in the suggestion list, 0 to 4; the list is sorted by section with a stable sort.
std::uint8_t result_section(std::string_view kind);

// How well a title and URL match a query, after Unicode lower-casing.
inline constexpr std::uint8_t kMatchExact = 100;
inline constexpr std::uint8_t kMatchPrefix = 80;
inline constexpr std::uint8_t kMatchWords = 40;
inline constexpr std::uint8_t kMatchNone = 0;
inline constexpr std::uint8_t kMatchEmptyQuery = 1;
std::uint8_t match_quality(std::string_view query, std::string_view title, std::string_view url);

// The host (without a leading "www." when that one matches) that the typed text is a proper beginning of,
// for an http or https URL a tab may load; none when it is no such beginning.
std::optional<std::string> host_completion(std::string_view typed, std::string_view url);

// A URL template with its placeholder exactly once (non-overlapping occurrences), parsed with the template
// marker in the placeholder's place, so that a check sees where the query would go; none otherwise.
std::optional<Url> parse_template(std::string_view url_template, std::string_view placeholder);
// The template with every occurrence of the placeholder replaced by the (already encoded) value.
std::string fill_template(std::string_view url_template, std::string_view placeholder,
                          std::string_view value);

// The words of a text, split at white space.
std::vector<std::string_view> white_space_words(std::string_view text);

// A suggestion entry with its score.
template <class Entry>
using Scored = std::pair<std::uint16_t, Entry>;

// Merges scored bookmark entries into the other entries: the others keep their order, and each bookmark, by
// descending score (equal scores in input order), goes in front of the first entry scored strictly lower;
// the rest follow at the end.
template <class Entry>
std::vector<Entry> interleave_bookmarks(std::vector<Scored<Entry>> bookmarks,
                                        std::vector<Scored<Entry>> entries) {
  std::stable_sort(bookmarks.begin(), bookmarks.end(),
                   [](const Scored<Entry>& a, const Scored<Entry>& b) { return a.first > b.first; });
  std::vector<Entry> merged;
  merged.reserve(bookmarks.size() + entries.size());
  auto next = bookmarks.begin();
  for (auto& [score, entry] : entries) {
    for (; next != bookmarks.end() && next->first >= score; ++next) merged.push_back(std::move(next->second));
    merged.push_back(std::move(entry));
  }
  for (; next != bookmarks.end(); ++next) merged.push_back(std::move(next->second));
  return merged;
}

}  // namespace corvane_core::search
