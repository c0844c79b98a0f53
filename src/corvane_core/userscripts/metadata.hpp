#pragma once
// The metadata block of a user script: the "// ==UserScript==" ... "// ==/UserScript==" comment lines that
// open the common user-script format, read into UserscriptMetadata under fixed limits, and the versioned
// digest of a source. Sources are UTF-8 text, as the store keeps them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvane_base/error.hpp"
#include "corvane_core/injection.hpp"

namespace corvane_core::userscripts {

inline constexpr std::size_t kMaxSourceBytes = 2'097'152;
inline constexpr std::size_t kMaxBlockLines = 256;
inline constexpr std::size_t kMaxLineBytes = 4096;
inline constexpr std::size_t kMaxBlockBytes = 65'536;
inline constexpr std::size_t kMaxEntries = 128;
inline constexpr std::size_t kMaxKeyBytes = 64;
inline constexpr std::size_t kMaxNameBytes = 256;
inline constexpr std::size_t kMaxNamespaceBytes = 512;
inline constexpr std::size_t kMaxVersionBytes = 128;
inline constexpr std::size_t kMaxDescriptionBytes = 2048;
inline constexpr std::size_t kMaxMatchBytes = 2048;
inline constexpr std::size_t kMaxGrants = 64;
inline constexpr std::size_t kMaxGrantBytes = 64;

inline constexpr std::string_view kHeaderLine = "// ==UserScript==";
inline constexpr std::string_view kEndLine = "// ==/UserScript==";

// SHA-256 over "corvane-userscript-source-v1" and the source's bytes. The version in the label keeps stored
// digests meaningful should the rule ever change.
struct UserscriptSourceDigest {
  std::array<std::uint8_t, 32> bytes{};

  static UserscriptSourceDigest for_source(std::string_view source);
  friend bool operator==(const UserscriptSourceDigest&, const UserscriptSourceDigest&) = default;
};

// "none", or an API name of 1 to 64 bytes.
struct UserscriptGrant {
  // Empty for the none-grant.
  std::string api;

  static UserscriptGrant none() { return {}; }
  static UserscriptGrant named(std::string api) { return {std::move(api)}; }
  bool is_none() const { return api.empty(); }
  friend bool operator==(const UserscriptGrant&, const UserscriptGrant&) = default;
};

enum class RunAtKind : std::uint8_t { DocumentStart, DocumentEnd, DocumentIdle, Other };

struct UserscriptRunAt {
  RunAtKind kind = RunAtKind::DocumentEnd;
  // The value text of an unrecognised ("Other") run-at; empty otherwise.
  std::string other;
  friend bool operator==(const UserscriptRunAt&, const UserscriptRunAt&) = default;
};

// A key the reader does not interpret, with its line number.
struct UserscriptOtherKey {
  std::string key;
  std::uint16_t line = 0;
  friend bool operator==(const UserscriptOtherKey&, const UserscriptOtherKey&) = default;
};

struct UserscriptMetadata {
  std::string name;
  std::optional<std::string> namespace_;
  std::optional<std::string> version;
  std::optional<std::string> description;
  // Every "match" (includes) and "exclude-match" (excludes), both options false.
  injection::MatchSet matches;
  std::vector<UserscriptGrant> grants;
  std::optional<UserscriptRunAt> run_at;
  // True unless a "noframes" entry is present.
  bool all_frames = true;
  std::vector<UserscriptOtherKey> other_keys;
  friend bool operator==(const UserscriptMetadata&, const UserscriptMetadata&) = default;
};

enum class UserscriptMetadataErrorKind : std::uint8_t {
  EmptySource,
  SourceTooLarge,
  EmbeddedNul,
  MissingHeader,
  UnterminatedHeader,
  HeaderTooLarge,
  TooManyLines,
  LineTooLong,
  NotMetadataLine,
  TooManyEntries,
  KeyTooLong,
  InvalidKey,
  EmptyValue,
  ValueTooLong,
  ControlCharacter,
  DuplicateKey,
  MissingName,
  MissingMatch,
  InvalidMatch,
  TooManyGrants,
  DuplicateGrant,
  GrantNoneMixed,
  UnexpectedValue,
};
std::string_view to_string(UserscriptMetadataErrorKind kind);

// The first broken rule of a source, with the data its kind carries (the rest stays zero or empty):
// `length`/`limit` for SourceTooLarge, LineTooLong and ValueTooLong; `count`/`limit` for HeaderTooLarge (the
// bytes), TooManyEntries and TooManyGrants; `line` for every rule of one line (TooManyLines carries it with
// its limit); `key` where a rule names it; `match` for InvalidMatch.
struct UserscriptMetadataError {
  UserscriptMetadataErrorKind kind = UserscriptMetadataErrorKind::EmptySource;
  std::size_t line = 0;
  std::size_t length = 0;
  std::size_t count = 0;
  std::size_t limit = 0;
  std::string key;
  std::optional<injection::MatchSetError> match = std::nullopt;
  friend bool operator==(const UserscriptMetadataError&, const UserscriptMetadataError&) = default;
};

corvane_base::Result<UserscriptMetadata, UserscriptMetadataError> parse_userscript_metadata(
    std::string_view source);

// Whether a source is 1 to 2,097,152 bytes without a zero byte: what the store accepts before any parsing.
bool source_envelope_ok(std::string_view source);

}  // namespace corvane_core::userscripts
