#pragma once
// URL match patterns that decide where injected page content (user scripts and similar registrations) may
// run: the extension grammar ("<all_urls>", or scheme "://" host path) with our own limits and canonical
// text. Parsing gives shared, immutable patterns; sets group them into includes and excludes. Every pattern
// and set has a retained budget in bytes, which the user-content checks sum to bound what registered scripts
// keep alive. Nothing here matches URLs: the engine only ever installs the unconditional "<all_urls>" set,
// but the parsed form keeps what a matcher would need (host kind, port, path runs with their search tables).

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "corvane_base/error.hpp"

namespace corvane_core::injection {

inline constexpr std::size_t kMaxPatternBytes = 2048;
inline constexpr std::size_t kMaxPathWildcards = 64;
inline constexpr std::size_t kMaxSetPatterns = 128;
inline constexpr std::string_view kAllUrls = "<all_urls>";

// `Any` stands for http and https and is written "*".
enum class PatternScheme : std::uint8_t { Http = 0, Https = 1, File = 2, Any = 3 };
// "http", "https", "file", "*".
std::string_view to_string(PatternScheme scheme);

struct PatternHost {
  // The host as the URL parser normalised it (lower case, international names in their ASCII form).
  struct Domain {
    std::string text;
    friend bool operator==(const Domain&, const Domain&) = default;
  };
  struct Ipv4 {
    std::array<std::uint8_t, 4> bytes;
    friend bool operator==(const Ipv4&, const Ipv4&) = default;
  };
  struct Ipv6 {
    std::array<std::uint8_t, 16> bytes;
    friend bool operator==(const Ipv6&, const Ipv6&) = default;
  };
  // The host "*".
  struct Any {
    friend bool operator==(const Any&, const Any&) = default;
  };
  // "*." followed by the domain.
  struct Subdomains {
    std::string domain;
    friend bool operator==(const Subdomains&, const Subdomains&) = default;
  };
  // File patterns have no host.
  struct None {
    friend bool operator==(const None&, const None&) = default;
  };
  std::variant<Domain, Ipv4, Ipv6, Any, Subdomains, None> value;
  friend bool operator==(const PatternHost&, const PatternHost&) = default;
};

// The numeric tag of a host form: Domain 0, Ipv4 1, Ipv6 2, Any 3, Subdomains 5, None 6 (4 is unused).
std::uint8_t tag_of(const PatternHost& host);

// One literal run of a path between "*" characters, with the Knuth-Morris-Pratt prefix function of its bytes
// (entry j: the length of the longest proper prefix of literal[0..j] that is also its suffix).
struct PathSegment {
  std::string literal;
  std::vector<std::uint16_t> failure_table;
  friend bool operator==(const PathSegment&, const PathSegment&) = default;
};

struct PatternPath {
  // Starts with "/"; includes "?" and the query when the pattern has one.
  std::string text;
  // The path without its trailing "/*", when the path is longer than 2 bytes and ends so.
  std::optional<std::string> prefix;
  // The non-empty literal runs between "*" characters, in order.
  std::vector<PathSegment> segments;
  bool starts_with_wildcard = false;
  bool ends_with_wildcard = false;
  bool has_wildcard = false;
  friend bool operator==(const PatternPath&, const PatternPath&) = default;
};

enum class MatchPatternErrorKind : std::uint8_t {
  Empty = 0,
  TooLong = 1,
  ControlCharacter = 2,
  MissingSchemeSeparator = 3,
  UnsupportedScheme = 4,
  EmptyHost = 5,
  InvalidHost = 6,
  InvalidWildcard = 7,
  InvalidPort = 8,
  MissingPath = 9,
  InvalidPath = 10,
  PathFragment = 11,
  TooManyWildcards = 12,
};
std::string_view to_string(MatchPatternErrorKind kind);

struct MatchPatternError {
  MatchPatternErrorKind kind;
  // TooLong: the length in bytes and 2,048; TooManyWildcards: the count of "*" and 64; otherwise 0.
  std::size_t count = 0;
  std::size_t limit = 0;
  std::uint8_t code() const { return static_cast<std::uint8_t>(kind); }
  friend bool operator==(const MatchPatternError&, const MatchPatternError&) = default;
};

// A read-only view of a pattern's parts, valid while the pattern lives.
struct MatchPatternComponents {
  struct AllUrls {};
  struct Structured {
    const PatternHost* host;
    std::optional<std::uint16_t> port;
    std::string_view path;
    PatternScheme scheme;
  };
  std::variant<AllUrls, Structured> value;
};

// A parsed pattern. Copies share one immutable value, so many registrations can hold the same pattern.
class MatchPattern {
 public:
  static corvane_base::Result<MatchPattern, MatchPatternError> parse(std::string_view text);

  bool is_all_urls() const { return data_ == nullptr; }
  std::string_view canonical_text() const;
  MatchPatternComponents components() const;
  // True for "<all_urls>" and for a path of exactly "/*".
  bool matches_all_paths() const;
  std::uint64_t retained_budget_bytes() const;

  // The structured parts; meaningful only when !is_all_urls().
  PatternScheme scheme() const;
  const PatternHost& host() const;
  std::optional<std::uint16_t> port() const;
  const PatternPath& path() const;

  friend bool operator==(const MatchPattern& a, const MatchPattern& b) {
    return a.canonical_text() == b.canonical_text();
  }

 private:
  struct Structured {
    std::string canonical;
    PatternScheme scheme;
    PatternHost host;
    std::optional<std::uint16_t> port;
    PatternPath path;
  };
  explicit MatchPattern(std::shared_ptr<const Structured> data) : data_(std::move(data)) {}
  // Null for the all-URLs pattern, which has no parts beyond its text.
  std::shared_ptr<const Structured> data_;
};

// Which list of a set a pattern stands in.
enum class PatternList : std::uint8_t { Includes = 0, Excludes = 1 };

enum class MatchSetErrorKind : std::uint8_t { Pattern, NoIncludes, TooManyPatterns, PathNotWildcard };
std::string_view to_string(MatchSetErrorKind kind);

struct MatchSetError {
  MatchSetErrorKind kind;
  // Pattern: the pattern's error.
  std::optional<MatchPatternError> pattern = std::nullopt;
  // Pattern: the zero-based index in its list; PathNotWildcard: the index of the first such include.
  std::size_t index = 0;
  // Pattern: which list.
  PatternList list = PatternList::Includes;
  // TooManyPatterns: the count reached and 128.
  std::size_t count = 0;
  std::size_t limit = 0;
  friend bool operator==(const MatchSetError&, const MatchSetError&) = default;
};

// Parses texts of one list in order, adding one to `running_count` (shared by the includes and excludes of
// one set) before each; the count passing 128 fails at that text.
corvane_base::Result<std::vector<MatchPattern>, MatchSetError> parse_pattern_list(
    std::span<const std::string> texts, PatternList list, std::size_t& running_count);

class MatchSet {
 public:
  // At least one include, at most 128 patterns in all; with match_origin_as_fallback every include must
  // match all paths.
  static corvane_base::Result<MatchSet, MatchSetError> create(std::vector<MatchPattern> includes,
                                                              std::vector<MatchPattern> excludes,
                                                              bool match_about_blank,
                                                              bool match_origin_as_fallback);
  static corvane_base::Result<MatchSet, MatchSetError> parse(std::span<const std::string> includes,
                                                             std::span<const std::string> excludes,
                                                             bool match_about_blank,
                                                             bool match_origin_as_fallback);
  // Exactly "<all_urls>", no excludes, both options false.
  static MatchSet all_urls();

  bool is_unconditional_all_urls() const;
  std::uint64_t retained_budget_bytes() const;

  std::span<const MatchPattern> includes() const { return includes_; }
  std::span<const MatchPattern> excludes() const { return excludes_; }
  bool match_about_blank() const { return match_about_blank_; }
  bool match_origin_as_fallback() const { return match_origin_as_fallback_; }

  friend bool operator==(const MatchSet&, const MatchSet&) = default;

 private:
  MatchSet() = default;
  std::vector<MatchPattern> includes_;
  std::vector<MatchPattern> excludes_;
  bool match_about_blank_ = false;
  bool match_origin_as_fallback_ = false;
};

}  // namespace corvane_core::injection
