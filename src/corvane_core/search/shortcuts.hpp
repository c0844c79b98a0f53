#pragma once
// Keyword shortcuts: typed text that names a site by a leading keyword ("yt cats") or by a bang anywhere
// ("cats !yt") opens that site's result page, or its home page when nothing else is typed. The registry is
// an ordered list read from and written to one setting, "search.shortcuts"; the built-in list stands for
// the empty setting. Pure functions; the URL rules are the navigation rules, and text that names no
// shortcut goes to the configured search engine.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvane_core/search.hpp"
#include "corvane_core/search/shortcuts.records.hpp"
#include "corvane_url/url.hpp"

namespace corvane_core::search::shortcuts {

using corvane_url::Url;

inline constexpr std::string_view kSettingKey = "search.shortcuts";
inline constexpr std::size_t kMaxSettingBytes = 32768;
inline constexpr std::size_t kMaxShortcuts = 64;
inline constexpr std::size_t kMaxIdBytes = 80;
inline constexpr std::size_t kMaxNameBytes = 80;
inline constexpr std::size_t kMaxKeywords = 8;
inline constexpr std::size_t kMaxKeywordBytes = 32;
inline constexpr std::size_t kMaxUrlBytes = 2048;
inline constexpr std::string_view kQueryPlaceholder = "{query}";
inline constexpr std::string_view kCustomIdPrefix = "custom:";

// Words that never act as a leading keyword, compared ignoring ASCII case: they begin ordinary searches
// too often. They still work as bangs.
inline constexpr std::array<std::string_view, 65> kStopWords = {
    "a",     "i",         "e",      "x",      "r",          "b",    "d",      "g",    "k",       "w",
    "so",    "aw",        "gm",     "gl",     "gr",         "tw",   "wa",     "ia",   "tr",      "sp",
    "ok",    "hi",        "no",     "yo",     "go",         "to",   "in",     "on",   "at",      "it",
    "is",    "me",        "my",     "we",     "us",         "or",   "an",     "as",   "be",      "do",
    "he",    "if",        "of",     "up",     "ya",         "lol",  "omg",    "idk",  "brb",     "btw",
    "hey",   "yes",       "google", "brave",  "perplexity", "wiki", "images", "maps", "twitter", "crates",
    "crate", "translate", "rust",   "twitch", "archive",
};

// Ids of built-in shortcuts that were withdrawn; a stored entry with one of them is dropped on reading.
inline constexpr std::array<std::string_view, 8> kRetiredIds = {
    "rust-docs", "npm", "pypi", "gitlab", "crates", "imdb", "goodreads", "openstreetmap",
};

// The built-in list as a JSON text, fixed at build time (a pretty-printed array of 28 shortcut objects).
extern const std::string_view kBuiltInShortcutsJson;

// How typed text names a shortcut.
enum class ShortcutForm : std::uint8_t {
  Keyword,  // the text begins with a keyword and a space
  Bang,     // a word of "!" and a keyword stands somewhere in the text
  Plain,    // no shortcut is named
};

struct ShortcutMatch {
  // The text to search for: what follows the keyword, or the rest of the text around the bang, trimmed.
  std::string query;
  // The id of the named shortcut.
  std::optional<std::string> shortcut_id;
  ShortcutForm form = ShortcutForm::Plain;

  friend bool operator==(const ShortcutMatch&, const ShortcutMatch&) = default;
};

// An ordered list of shortcuts; lookups take the first match in list order.
class ShortcutRegistry {
 public:
  // The empty registry.
  ShortcutRegistry() = default;
  explicit ShortcutRegistry(std::vector<SearchShortcut> shortcuts) : shortcuts_(std::move(shortcuts)) {}

  // The 28 built-in shortcuts, all enabled, read from kBuiltInShortcutsJson (unchecked: the text is fixed).
  static const ShortcutRegistry& built_in();

  // The registry a setting text holds: the built-in list for the empty text; otherwise a compact JSON array
  // of at most kMaxShortcuts entries in at most kMaxSettingBytes, retired ids dropped, every entry valid,
  // ids and keywords (ignoring ASCII case) unique, built-in entries changed only in keywords and enabled
  // flag, other ids beginning with "custom:" and without suggestions. None when any of that fails.
  static std::optional<ShortcutRegistry> from_setting(std::string_view text);
  // The compact JSON text of the registry, when from_setting reads it back; none otherwise, so a registry
  // that breaks a rule is never stored.
  std::optional<std::string> to_setting() const;

  // The first enabled shortcut with this id.
  const SearchShortcut* get(std::string_view id) const;
  // Reads typed text (untrimmed): a leading keyword of 2 or more bytes that is not a stop word and is
  // followed by a space, else the first bang word, else a plain query.
  ShortcutMatch parse(std::string_view text) const;
  // The URL to open for typed text: the named shortcut's page, or what the configured engine gives.
  std::optional<Url> resolve(std::string_view text, SearchEngine engine,
                             std::string_view custom_template) const;

  const std::vector<SearchShortcut>& shortcuts() const { return shortcuts_; }

  friend bool operator==(const ShortcutRegistry&, const ShortcutRegistry&) = default;

 private:
  std::vector<SearchShortcut> shortcuts_;
};

// The first enabled shortcut with this keyword (equal ignoring ASCII case), or null.
const SearchShortcut* find_by_keyword(const ShortcutRegistry& registry, std::string_view word);

// The shortcut's result page for a query (form-encoded with spaces as "%20"), or its home page for an empty
// (trimmed) query; none when the navigation rules would not search for the query or a tab may not load the
// page.
std::optional<Url> resolve(const SearchShortcut& shortcut, std::string_view query);

// Whether a shortcut's search URL template is usable: at most kMaxUrlBytes, "{query}" exactly once, no line
// break, and with the marker in its place an https URL a tab may load, without a fragment, the marker in its
// path or query and not in its host.
bool valid_shortcut_template(std::string_view search_url);

}  // namespace corvane_core::search::shortcuts
