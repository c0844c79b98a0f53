#include "corvane_core/injection.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "corvane_base/text.hpp"
#include "corvane_url/ipv4.hpp"
#include "corvane_url/ipv6.hpp"
#include "corvane_url/url.hpp"

namespace corvane_core::injection {

namespace {

using corvane_url::HostKind;
using corvane_url::Url;

// Paths are parsed against an origin under a reserved name that never resolves, so only the path's own
// normalisation shows in the result.
constexpr std::string_view kPathOrigin = "https://match-pattern.invalid";

std::unexpected<MatchPatternError> fail(MatchPatternErrorKind kind, std::size_t count = 0,
                                        std::size_t limit = 0) {
  return std::unexpected(MatchPatternError{kind, count, limit});
}

std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max()
                                                           : a + b;
}

std::uint64_t mul_saturating(std::uint64_t a, std::uint64_t b) {
  if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a)
    return std::numeric_limits<std::uint64_t>::max();
  return a * b;
}

std::vector<std::uint16_t> prefix_function(std::string_view literal) {
  std::vector<std::uint16_t> table(literal.size(), 0);
  std::size_t k = 0;
  for (std::size_t j = 1; j < literal.size(); ++j) {
    while (k > 0 && literal[j] != literal[k]) k = table[k - 1];
    if (literal[j] == literal[k]) ++k;
    table[j] = static_cast<std::uint16_t>(k);
  }
  return table;
}

// A host without wildcards, read by the URL parser as the host of an http address.
corvane_base::Result<PatternHost, MatchPatternError> parse_plain_host(std::string_view host) {
  if (host.empty()) return fail(MatchPatternErrorKind::EmptyHost);
  if (host.find_first_of("/?#@") != std::string_view::npos) return fail(MatchPatternErrorKind::InvalidHost);
  std::string address = "http://";
  address.append(host);
  address.push_back('/');
  auto url = Url::parse(address);
  if (!url || !url->username().empty() || !url->password().empty() || url->port() || url->query() ||
      url->fragment() || url->pathname() != "/") {
    return fail(MatchPatternErrorKind::InvalidHost);
  }
  const std::string_view name = url->hostname();
  switch (url->host_kind()) {
    case HostKind::Domain:
      return PatternHost{PatternHost::Domain{std::string(name)}};
    case HostKind::Ipv4: {
      auto value = corvane_url::ipv4::parse_dotted_decimal(name);
      if (!value) return fail(MatchPatternErrorKind::InvalidHost);
      PatternHost::Ipv4 ip{};
      for (std::size_t i = 0; i < 4; ++i) ip.bytes[i] = static_cast<std::uint8_t>(*value >> (24 - 8 * i));
      return PatternHost{ip};
    }
    case HostKind::Ipv6: {
      auto value = corvane_url::ipv6::parse(name.substr(1, name.size() - 2));
      if (!value) return fail(MatchPatternErrorKind::InvalidHost);
      PatternHost::Ipv6 ip{};
      for (std::size_t i = 0; i < 8; ++i) {
        ip.bytes[2 * i] = static_cast<std::uint8_t>((*value)[i] >> 8);
        ip.bytes[2 * i + 1] = static_cast<std::uint8_t>((*value)[i] & 0xFF);
      }
      return PatternHost{ip};
    }
    default:
      return fail(MatchPatternErrorKind::InvalidHost);
  }
}

corvane_base::Result<PatternHost, MatchPatternError> parse_host(std::string_view host) {
  if (host == "*") return PatternHost{PatternHost::Any{}};
  if (host.starts_with("*.")) {
    const std::string_view rest = host.substr(2);
    if (rest.find('*') != std::string_view::npos) return fail(MatchPatternErrorKind::InvalidWildcard);
    auto plain = TRY(parse_plain_host(rest));
    auto* domain = std::get_if<PatternHost::Domain>(&plain.value);
    if (domain == nullptr) return fail(MatchPatternErrorKind::InvalidWildcard);
    return PatternHost{PatternHost::Subdomains{std::move(domain->text)}};
  }
  if (host.find('*') != std::string_view::npos) return fail(MatchPatternErrorKind::InvalidWildcard);
  return parse_plain_host(host);
}

corvane_base::Result<std::optional<std::uint16_t>, MatchPatternError> parse_port(
    std::optional<std::string_view> text) {
  if (!text) return std::optional<std::uint16_t>{};
  if (text->empty()) return fail(MatchPatternErrorKind::InvalidPort);
  if (*text == "*") return std::optional<std::uint16_t>{};
  std::uint32_t value = 0;
  for (char c : *text) {
    if (c < '0' || c > '9') return fail(MatchPatternErrorKind::InvalidPort);
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    if (value > 65535) return fail(MatchPatternErrorKind::InvalidPort);
  }
  return std::optional<std::uint16_t>(static_cast<std::uint16_t>(value));
}

corvane_base::Result<PatternPath, MatchPatternError> parse_path(std::string_view raw) {
  if (!raw.starts_with('/')) return fail(MatchPatternErrorKind::MissingPath);
  if (raw.find('#') != std::string_view::npos) return fail(MatchPatternErrorKind::PathFragment);
  std::string address(kPathOrigin);
  address.append(raw);
  auto url = Url::parse(address);
  if (!url) return fail(MatchPatternErrorKind::InvalidPath);
  if (url->fragment()) return fail(MatchPatternErrorKind::PathFragment);
  PatternPath path;
  path.text = url->pathname();
  if (auto query = url->query()) {
    path.text.push_back('?');
    path.text.append(*query);
  }
  if (path.text.size() > kMaxPatternBytes)
    return fail(MatchPatternErrorKind::TooLong, path.text.size(), kMaxPatternBytes);
  const auto wildcards = static_cast<std::size_t>(std::count(path.text.begin(), path.text.end(), '*'));
  if (wildcards > kMaxPathWildcards)
    return fail(MatchPatternErrorKind::TooManyWildcards, wildcards, kMaxPathWildcards);
  std::string_view rest = path.text;
  while (!rest.empty()) {
    const std::size_t star = rest.find('*');
    const std::string_view run = rest.substr(0, star);
    if (!run.empty()) path.segments.push_back(PathSegment{std::string(run), prefix_function(run)});
    if (star == std::string_view::npos) break;
    rest.remove_prefix(star + 1);
  }
  if (path.text.size() > 2 && path.text.ends_with("/*"))
    path.prefix = path.text.substr(0, path.text.size() - 2);
  path.starts_with_wildcard = path.text.starts_with('*');
  path.ends_with_wildcard = path.text.ends_with('*');
  path.has_wildcard = wildcards > 0;
  return path;
}

void append_host(const PatternHost& host, std::string& out) {
  std::visit(
      [&out]<class H>(const H& h) {
        if constexpr (std::is_same_v<H, PatternHost::Domain>) {
          out.append(h.text);
        } else if constexpr (std::is_same_v<H, PatternHost::Ipv4>) {
          corvane_url::ipv4::serialize(static_cast<std::uint32_t>(h.bytes[0]) << 24 |
                                           static_cast<std::uint32_t>(h.bytes[1]) << 16 |
                                           static_cast<std::uint32_t>(h.bytes[2]) << 8 | h.bytes[3],
                                       out);
        } else if constexpr (std::is_same_v<H, PatternHost::Ipv6>) {
          corvane_url::ipv6::Address address{};
          for (std::size_t i = 0; i < 8; ++i) {
            address[i] = static_cast<std::uint16_t>(h.bytes[2 * i] << 8 | h.bytes[2 * i + 1]);
          }
          out.push_back('[');
          corvane_url::ipv6::serialize(address, out);
          out.push_back(']');
        } else if constexpr (std::is_same_v<H, PatternHost::Any>) {
          out.push_back('*');
        } else if constexpr (std::is_same_v<H, PatternHost::Subdomains>) {
          out.append("*.");
          out.append(h.domain);
        }
      },
      host.value);
}

const PatternHost kNoHost{PatternHost::None{}};
const PatternPath kNoPath{};

}  // namespace

std::string_view to_string(PatternScheme scheme) {
  switch (scheme) {
    case PatternScheme::Http:
      return "http";
    case PatternScheme::Https:
      return "https";
    case PatternScheme::File:
      return "file";
    case PatternScheme::Any:
      return "*";
  }
  return "*";
}

std::uint8_t tag_of(const PatternHost& host) {
  constexpr std::uint8_t kTags[] = {0, 1, 2, 3, 5, 6};
  return kTags[host.value.index()];
}

std::string_view to_string(MatchPatternErrorKind kind) {
  switch (kind) {
    case MatchPatternErrorKind::Empty:
      return "empty";
    case MatchPatternErrorKind::TooLong:
      return "too long";
    case MatchPatternErrorKind::ControlCharacter:
      return "control character";
    case MatchPatternErrorKind::MissingSchemeSeparator:
      return "missing scheme separator";
    case MatchPatternErrorKind::UnsupportedScheme:
      return "unsupported scheme";
    case MatchPatternErrorKind::EmptyHost:
      return "empty host";
    case MatchPatternErrorKind::InvalidHost:
      return "invalid host";
    case MatchPatternErrorKind::InvalidWildcard:
      return "invalid wildcard";
    case MatchPatternErrorKind::InvalidPort:
      return "invalid port";
    case MatchPatternErrorKind::MissingPath:
      return "missing path";
    case MatchPatternErrorKind::InvalidPath:
      return "invalid path";
    case MatchPatternErrorKind::PathFragment:
      return "path fragment";
    case MatchPatternErrorKind::TooManyWildcards:
      return "too many wildcards";
  }
  return "invalid";
}

std::string_view to_string(MatchSetErrorKind kind) {
  switch (kind) {
    case MatchSetErrorKind::Pattern:
      return "pattern";
    case MatchSetErrorKind::NoIncludes:
      return "no includes";
    case MatchSetErrorKind::TooManyPatterns:
      return "too many patterns";
    case MatchSetErrorKind::PathNotWildcard:
      return "path not wildcard";
  }
  return "invalid";
}

corvane_base::Result<MatchPattern, MatchPatternError> MatchPattern::parse(std::string_view text) {
  if (text.empty()) return fail(MatchPatternErrorKind::Empty);
  if (text.size() > kMaxPatternBytes)
    return fail(MatchPatternErrorKind::TooLong, text.size(), kMaxPatternBytes);
  if (corvane_base::text::has_control(text)) return fail(MatchPatternErrorKind::ControlCharacter);
  if (text == kAllUrls) return MatchPattern(nullptr);

  const std::size_t separator = text.find("://");
  if (separator == std::string_view::npos) return fail(MatchPatternErrorKind::MissingSchemeSeparator);
  const std::string_view scheme_text = text.substr(0, separator);
  PatternScheme scheme;
  if (scheme_text == "*") {
    scheme = PatternScheme::Any;
  } else if (scheme_text == "http") {
    scheme = PatternScheme::Http;
  } else if (scheme_text == "https") {
    scheme = PatternScheme::Https;
  } else if (scheme_text == "file") {
    scheme = PatternScheme::File;
  } else {
    return fail(MatchPatternErrorKind::UnsupportedScheme);
  }

  const std::string_view rest = text.substr(separator + 3);
  const std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return fail(MatchPatternErrorKind::MissingPath);
  const std::string_view authority = rest.substr(0, slash);

  auto data = std::make_shared<Structured>();
  data->scheme = scheme;
  if (scheme == PatternScheme::File) {
    if (!authority.empty()) return fail(MatchPatternErrorKind::InvalidHost);
    data->host = PatternHost{PatternHost::None{}};
  } else {
    if (authority.empty()) return fail(MatchPatternErrorKind::EmptyHost);
    std::string_view host_text = authority;
    std::optional<std::string_view> port_text;
    if (authority.starts_with('[')) {
      const std::size_t close = authority.find(']');
      if (close == std::string_view::npos) return fail(MatchPatternErrorKind::InvalidHost);
      if (close + 1 < authority.size()) {
        if (authority[close + 1] != ':') return fail(MatchPatternErrorKind::InvalidHost);
        host_text = authority.substr(0, close + 1);
        port_text = authority.substr(close + 2);
      }
    } else if (const std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
      host_text = authority.substr(0, colon);
      port_text = authority.substr(colon + 1);
      if (host_text.find(':') != std::string_view::npos) return fail(MatchPatternErrorKind::InvalidHost);
    }
    data->host = TRY(parse_host(host_text));
    data->port = TRY(parse_port(port_text));
  }
  data->path = TRY(parse_path(rest.substr(slash)));

  std::string& canonical = data->canonical;
  canonical.append(to_string(scheme));
  canonical.append("://");
  append_host(data->host, canonical);
  if (data->port) {
    canonical.push_back(':');
    canonical.append(std::to_string(*data->port));
  }
  canonical.append(data->path.text);
  if (canonical.size() > kMaxPatternBytes) {
    return fail(MatchPatternErrorKind::TooLong, canonical.size(), kMaxPatternBytes);
  }
  return MatchPattern(std::move(data));
}

std::string_view MatchPattern::canonical_text() const {
  return data_ ? std::string_view(data_->canonical) : kAllUrls;
}

MatchPatternComponents MatchPattern::components() const {
  if (!data_) return {MatchPatternComponents::AllUrls{}};
  return {MatchPatternComponents::Structured{&data_->host, data_->port, data_->path.text, data_->scheme}};
}

bool MatchPattern::matches_all_paths() const {
  return !data_ || data_->path.text == "/*";
}

PatternScheme MatchPattern::scheme() const {
  return data_ ? data_->scheme : PatternScheme::Any;
}
const PatternHost& MatchPattern::host() const {
  return data_ ? data_->host : kNoHost;
}
std::optional<std::uint16_t> MatchPattern::port() const {
  return data_ ? data_->port : std::nullopt;
}
const PatternPath& MatchPattern::path() const {
  return data_ ? data_->path : kNoPath;
}

std::uint64_t MatchPattern::retained_budget_bytes() const {
  std::uint64_t budget = add_saturating(canonical_text().size(), 160);
  if (!data_) return budget;
  std::string_view host_text;
  if (const auto* domain = std::get_if<PatternHost::Domain>(&data_->host.value)) host_text = domain->text;
  if (const auto* sub = std::get_if<PatternHost::Subdomains>(&data_->host.value)) host_text = sub->domain;
  if (!host_text.empty()) budget = add_saturating(budget, add_saturating(host_text.size(), 16));
  const PatternPath& path = data_->path;
  budget = add_saturating(budget, add_saturating(path.text.size(), 16));
  budget = add_saturating(budget, add_saturating(16, mul_saturating(32, path.segments.size())));
  for (const PathSegment& segment : path.segments) {
    budget = add_saturating(budget, add_saturating(segment.literal.size(), 16));
    budget = add_saturating(budget, add_saturating(mul_saturating(2, segment.failure_table.size()), 16));
  }
  if (path.prefix) budget = add_saturating(budget, add_saturating(path.prefix->size(), 16));
  return budget;
}

corvane_base::Result<std::vector<MatchPattern>, MatchSetError> parse_pattern_list(
    std::span<const std::string> texts, PatternList list, std::size_t& running_count) {
  std::vector<MatchPattern> patterns;
  patterns.reserve(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (running_count < std::numeric_limits<std::size_t>::max()) ++running_count;
    if (running_count > kMaxSetPatterns) {
      MatchSetError error{MatchSetErrorKind::TooManyPatterns};
      error.count = running_count;
      error.limit = kMaxSetPatterns;
      return std::unexpected(error);
    }
    auto pattern = MatchPattern::parse(texts[i]);
    if (!pattern) {
      MatchSetError error{MatchSetErrorKind::Pattern};
      error.pattern = pattern.error();
      error.index = i;
      error.list = list;
      return std::unexpected(error);
    }
    patterns.push_back(std::move(*pattern));
  }
  return patterns;
}

corvane_base::Result<MatchSet, MatchSetError> MatchSet::create(std::vector<MatchPattern> includes,
                                                               std::vector<MatchPattern> excludes,
                                                               bool match_about_blank,
                                                               bool match_origin_as_fallback) {
  if (includes.empty()) return std::unexpected(MatchSetError{MatchSetErrorKind::NoIncludes});
  const std::size_t total = includes.size() + excludes.size();
  if (total > kMaxSetPatterns) {
    MatchSetError error{MatchSetErrorKind::TooManyPatterns};
    error.count = total;
    error.limit = kMaxSetPatterns;
    return std::unexpected(error);
  }
  if (match_origin_as_fallback) {
    for (std::size_t i = 0; i < includes.size(); ++i) {
      if (!includes[i].matches_all_paths()) {
        MatchSetError error{MatchSetErrorKind::PathNotWildcard};
        error.index = i;
        return std::unexpected(error);
      }
    }
  }
  MatchSet set;
  set.includes_ = std::move(includes);
  set.excludes_ = std::move(excludes);
  set.match_about_blank_ = match_about_blank;
  set.match_origin_as_fallback_ = match_origin_as_fallback;
  return set;
}

corvane_base::Result<MatchSet, MatchSetError> MatchSet::parse(std::span<const std::string> includes,
                                                              std::span<const std::string> excludes,
                                                              bool match_about_blank,
                                                              bool match_origin_as_fallback) {
  std::size_t count = 0;
  auto include_patterns = TRY(parse_pattern_list(includes, PatternList::Includes, count));
  auto exclude_patterns = TRY(parse_pattern_list(excludes, PatternList::Excludes, count));
  return create(std::move(include_patterns), std::move(exclude_patterns), match_about_blank,
                match_origin_as_fallback);
}

MatchSet MatchSet::all_urls() {
  MatchSet set;
  set.includes_.push_back(*MatchPattern::parse(kAllUrls));
  return set;
}

bool MatchSet::is_unconditional_all_urls() const {
  return includes_.size() == 1 && includes_.front().canonical_text() == kAllUrls && excludes_.empty() &&
         !match_about_blank_ && !match_origin_as_fallback_;
}

std::uint64_t MatchSet::retained_budget_bytes() const {
  std::uint64_t budget = 40;
  if (!includes_.empty()) budget = add_saturating(budget, 16);
  if (!excludes_.empty()) budget = add_saturating(budget, 16);
  for (const auto& pattern : includes_) budget = add_saturating(budget, pattern.retained_budget_bytes());
  for (const auto& pattern : excludes_) budget = add_saturating(budget, pattern.retained_budget_bytes());
  return budget;
}

}  // namespace corvane_core::injection
