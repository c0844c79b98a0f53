#include "corvane_core/search.hpp"

#include "corvane_base/text.hpp"
#include "corvane_url/form_urlencoded.hpp"

namespace corvane_core::search {
namespace {

namespace text = corvane_base::text;
namespace form = corvane_url::form_urlencoded;

// Where a built-in engine's pages are: the result page with its query key, the suggestion endpoint with
// the key of the typed text and the fixed pairs that follow it.
struct Endpoints {
  std::string_view result_path;
  std::string_view result_key;
  std::string_view suggest_path;
  std::string_view suggest_key;
  std::string_view suggest_fixed;  // already encoded, appended after "&"
};
constexpr std::array<Endpoints, 4> kEndpoints = {{
    {"/search", "q", "/complete/search", "q", "client=firefox&ie=utf-8&oe=utf-8"},
    {"/", "q", "/ac/", "q", "type=list"},
    {"/search", "q", "/osjson.aspx", "query", ""},
    {"/search", "q", "/api/suggest", "q", ""},
}};

struct ScopePrefix {
  SearchScope scope;
  std::string_view prefix;
};
constexpr std::array<ScopePrefix, 4> kScopePrefixes = {{
    {SearchScope::Tabs, "@tabs"},
    {SearchScope::History, "@history"},
    {SearchScope::Notes, "@notes"},
    {SearchScope::Commands, ">"},
}};

constexpr std::size_t kMaxRemoteQueryBytes = 1024;
constexpr std::size_t kMinRemoteQueryChars = 2;
constexpr std::size_t kMaxRemoteQueryChars = 256;

std::optional<Url> parse(std::string_view s) {
  auto url = Url::parse(s);
  if (!url) return std::nullopt;
  return std::move(*url);
}

// "https://" host path "?" key "=" the encoded value.
std::string endpoint_href(std::string_view host, std::string_view path, std::string_view key,
                          std::string_view value) {
  std::string href = "https://";
  href.append(host).append(path).append("?");
  form::append_encoded(href, key);
  href.append("=");
  form::append_encoded(href, value);
  return href;
}

bool starts_with_white_space(std::string_view s) {
  return !s.empty() && text::is_white_space(text::decode_char(s, 0).value);
}

bool has_white_space(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = text::decode_char(s, i);
    if (text::is_white_space(c.value)) return true;
    i += c.size;
  }
  return false;
}

std::string_view without_trailing_slashes(std::string_view s) {
  while (s.ends_with('/')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<SearchEngine> from_id(std::string_view id) {
  return parse_search_engine(id);
}

std::optional<std::string_view> search_host(SearchEngine engine) {
  const auto index = static_cast<std::size_t>(engine);
  if (index >= kSearchHosts.size()) return std::nullopt;
  return kSearchHosts[index];
}

std::optional<Url> search(SearchEngine engine, std::string_view typed) {
  if (!navigation::search_query(typed)) return std::nullopt;
  const auto host = search_host(engine);
  if (!host) return std::nullopt;
  const Endpoints& e = kEndpoints[static_cast<std::size_t>(engine)];
  return navigation::allowed_url(
      endpoint_href(*host, e.result_path, e.result_key, text::trim_white_space(typed)));
}

std::optional<Url> suggestions(SearchEngine engine, std::string_view typed) {
  const auto host = search_host(engine);
  if (!host) return std::nullopt;
  const Endpoints& e = kEndpoints[static_cast<std::size_t>(engine)];
  std::string href = endpoint_href(*host, e.suggest_path, e.suggest_key, text::trim_white_space(typed));
  if (!e.suggest_fixed.empty()) href.append("&").append(e.suggest_fixed);
  return parse(href);
}

std::optional<Url> configured_search(SearchEngine engine, std::string_view typed,
                                     std::string_view custom_template) {
  if (engine != SearchEngine::Custom) return search(engine, typed);
  if (!navigation::search_query(typed) || !valid_template(custom_template)) return std::nullopt;
  std::string encoded;
  form::append_encoded(encoded, text::trim_white_space(typed));
  return navigation::allowed_url(fill_template(custom_template, kSearchTermsPlaceholder, encoded));
}

std::optional<Url> configured_classify(SearchEngine engine, std::string_view typed,
                                       std::string_view custom_template) {
  if (navigation::is_query(typed)) return configured_search(engine, typed, custom_template);
  return navigation::classify(typed);
}

bool valid_template(std::string_view custom_template) {
  if (custom_template.size() > kMaxTemplateBytes) return false;
  const auto url = parse_template(custom_template, kSearchTermsPlaceholder);
  if (!url || url->scheme() != "https" || !navigation::is_allowed(*url)) return false;
  const auto query = url->query();
  if (!query || query->find(kTemplateMarker) == std::string_view::npos) return false;
  return url->hostname().find(kTemplateMarker) == std::string_view::npos;
}

ScopedQuery scoped_query(std::string_view typed) {
  const std::string_view trimmed = text::trim_white_space(typed);
  for (const auto& [scope, prefix] : kScopePrefixes) {
    if (!trimmed.starts_with(prefix)) continue;
    const std::string_view rest = trimmed.substr(prefix.size());
    if (rest.empty() || starts_with_white_space(rest)) return {scope, text::trim_white_space_start(rest)};
  }
  return {SearchScope::All, trimmed};
}

bool remote_query_allowed(std::string_view typed) {
  const ScopedQuery scoped = scoped_query(typed);
  if (scoped.scope != SearchScope::All) return false;
  const std::string_view query = scoped.text;
  for (std::string_view word : white_space_words(query)) {
    if (word.starts_with('!')) return false;  // calls a keyword shortcut
  }
  if (query.size() > kMaxRemoteQueryBytes) return false;
  const std::size_t chars = text::char_count(query);
  if (chars < kMinRemoteQueryChars || chars > kMaxRemoteQueryChars) return false;
  if (!navigation::is_query(query)) return false;
  if (query.find_first_of("@/\\:") != std::string_view::npos) return false;
  return !text::has_control(query);
}

bool is_search_url(std::string_view s) {
  const auto url = parse(s);
  if (!url || !url->has_host()) return false;
  if (std::find(kSearchHosts.begin(), kSearchHosts.end(), url->hostname()) == kSearchHosts.end())
    return false;
  const auto query = url->query();
  if (!query) return false;
  const form::Pairs pairs = form::parse(*query);
  return std::any_of(pairs.begin(), pairs.end(), [](const auto& pair) { return pair.first == "q"; });
}

std::size_t kind_capacity(std::string_view kind) {
  struct Capacity {
    std::string_view kind;
    std::size_t capacity;
  };
  static constexpr std::array<Capacity, 8> kCapacities = {{
      {"url", 1},
      {"tab", 3},
      {"note", 2},
      {"search", 1},
      {"history", 4},
      {"command", 2},
      {"bookmark", 4},
      {"suggestion", 3},
  }};
  for (const auto& c : kCapacities) {
    if (c.kind == kind) return c.capacity;
  }
  return 1;
}

std::uint8_t result_section(std::string_view kind) {
  if (kind == "tab") return 1;
  if (kind == "history" || kind == "bookmark" || kind == "search_history") return 2;
  if (kind == "note") return 3;
  if (kind == "command") return 4;
  return 0;
}

std::uint8_t match_quality(std::string_view query_text, std::string_view title_text,
                           std::string_view url_text) {
  const std::string query = text::to_lower_full(text::trim_white_space(query_text));
  if (query.empty()) return kMatchEmptyQuery;
  const std::string title = text::to_lower_full(title_text);
  const std::string url = text::to_lower_full(url_text);
  std::string_view rest = url;
  if (rest.starts_with("https://")) {
    rest.remove_prefix(8);
  } else if (rest.starts_with("http://")) {
    rest.remove_prefix(7);
  }
  if (title == query || without_trailing_slashes(rest) == query) return kMatchExact;
  if (title.starts_with(query) || rest.starts_with(query)) return kMatchPrefix;
  for (std::string_view word : white_space_words(query)) {
    if (title.find(word) == std::string::npos && url.find(word) == std::string::npos) return kMatchNone;
  }
  return kMatchWords;
}

std::optional<std::string> host_completion(std::string_view typed_text, std::string_view url_text) {
  const std::string_view trimmed = text::trim_white_space(typed_text);
  if (trimmed.size() < 2 || has_white_space(trimmed)) return std::nullopt;
  if (trimmed.find_first_of("/:?#@\\") != std::string_view::npos) return std::nullopt;
  const std::string typed = text::to_lower_full(trimmed);
  const auto url = parse(url_text);
  if (!url || (url->scheme() != "http" && url->scheme() != "https") || !navigation::is_allowed(*url) ||
      !url->has_host()) {
    return std::nullopt;
  }
  const std::string host = text::to_lower_full(url->hostname());
  const std::string_view short_host =
      host.size() > 3 && host.starts_with("www.") ? std::string_view(host).substr(4) : std::string_view(host);
  for (std::string_view candidate : {short_host, std::string_view(host)}) {
    // A typed text equal to the host completes nothing, and the whole host is not tried after it.
    if (candidate.starts_with(typed)) {
      if (typed.size() < candidate.size()) return std::string(candidate);
      return std::nullopt;
    }
  }
  return std::nullopt;
}

std::optional<Url> parse_template(std::string_view url_template, std::string_view placeholder) {
  std::size_t count = 0;
  for (std::size_t pos = url_template.find(placeholder); pos != std::string_view::npos;
       pos = url_template.find(placeholder, pos + placeholder.size())) {
    ++count;
  }
  if (count != 1) return std::nullopt;
  return parse(fill_template(url_template, placeholder, kTemplateMarker));
}

std::string fill_template(std::string_view url_template, std::string_view placeholder,
                          std::string_view value) {
  std::string out;
  std::size_t start = 0;
  for (std::size_t pos = url_template.find(placeholder); pos != std::string_view::npos;
       pos = url_template.find(placeholder, start)) {
    out.append(url_template.substr(start, pos - start)).append(value);
    start = pos + placeholder.size();
  }
  out.append(url_template.substr(start));
  return out;
}

std::vector<std::string_view> white_space_words(std::string_view s) {
  std::vector<std::string_view> words;
  std::size_t start = std::string_view::npos;
  for (std::size_t i = 0; i < s.size();) {
    const auto c = text::decode_char(s, i);
    if (text::is_white_space(c.value)) {
      if (start != std::string_view::npos) words.push_back(s.substr(start, i - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = i;
    }
    i += c.size;
  }
  if (start != std::string_view::npos) words.push_back(s.substr(start));
  return words;
}

}  // namespace corvane_core::search
