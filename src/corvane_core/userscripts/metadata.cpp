#include "corvane_core/userscripts/metadata.hpp"

#include <algorithm>

#include "corvane_base/fingerprint.hpp"
#include "corvane_base/text.hpp"

namespace corvane_core::userscripts {

namespace {

using Kind = UserscriptMetadataErrorKind;

std::unexpected<UserscriptMetadataError> refuse(Kind kind, std::size_t line = 0, std::string_view key = {}) {
  UserscriptMetadataError error;
  error.kind = kind;
  error.line = line;
  error.key = key;
  return std::unexpected(std::move(error));
}

std::string_view trim_blanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

bool is_key_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == ':' ||
         c == '_';
}

// Lines end at "\n", which takes a "\r" before it along; a last piece without "\n" is a line too, an empty
// one is not.
class Lines {
 public:
  explicit Lines(std::string_view text) : rest_(text) {}
  std::optional<std::string_view> next() {
    if (rest_.empty()) return std::nullopt;
    const std::size_t end = rest_.find('\n');
    std::string_view line = rest_.substr(0, end);
    rest_ = end == std::string_view::npos ? std::string_view{} : rest_.substr(end + 1);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    return line;
  }

 private:
  std::string_view rest_;
};

// What the block has given so far.
struct Reading {
  std::optional<std::string> name;
  std::optional<std::string> namespace_;
  std::optional<std::string> version;
  std::optional<std::string> description;
  std::vector<std::string> includes;
  std::vector<std::string> excludes;
  std::vector<UserscriptGrant> grants;
  std::optional<UserscriptRunAt> run_at;
  bool noframes = false;
  std::vector<UserscriptOtherKey> other_keys;
};

corvane_base::Result<void, UserscriptMetadataError> too_long(std::size_t line, std::size_t length,
                                                             std::size_t limit, std::string_view key) {
  UserscriptMetadataError error;
  error.kind = Kind::ValueTooLong;
  error.line = line;
  error.length = length;
  error.limit = limit;
  error.key = key;
  return std::unexpected(std::move(error));
}

corvane_base::Result<void, UserscriptMetadataError> set_text(std::optional<std::string>& slot,
                                                             std::size_t line, std::string_view key,
                                                             std::string_view value, std::size_t limit) {
  if (slot) return refuse(Kind::DuplicateKey, line, key);
  if (value.empty()) return refuse(Kind::EmptyValue, line, key);
  if (value.size() > limit) return too_long(line, value.size(), limit, key);
  slot = std::string(value);
  return {};
}

corvane_base::Result<void, UserscriptMetadataError> add_grant(Reading& r, std::size_t line,
                                                              std::string_view value) {
  if (value.empty()) return refuse(Kind::EmptyValue, line, "grant");
  if (value.size() > kMaxGrantBytes) return too_long(line, value.size(), kMaxGrantBytes, "grant");
  const UserscriptGrant grant =
      value == "none" ? UserscriptGrant::none() : UserscriptGrant::named(std::string(value));
  if (std::find(r.grants.begin(), r.grants.end(), grant) != r.grants.end()) {
    return refuse(Kind::DuplicateGrant, line);
  }
  const bool has_none =
      std::any_of(r.grants.begin(), r.grants.end(), [](const UserscriptGrant& g) { return g.is_none(); });
  if (!r.grants.empty() && (grant.is_none() || has_none)) return refuse(Kind::GrantNoneMixed, line);
  if (r.grants.size() >= kMaxGrants) {
    UserscriptMetadataError error;
    error.kind = Kind::TooManyGrants;
    error.count = r.grants.size() + 1;
    error.limit = kMaxGrants;
    return std::unexpected(std::move(error));
  }
  r.grants.push_back(grant);
  return {};
}

corvane_base::Result<void, UserscriptMetadataError> handle_entry(Reading& r, std::size_t line,
                                                                 std::string_view key,
                                                                 std::string_view value) {
  if (key == "name") return set_text(r.name, line, key, value, kMaxNameBytes);
  if (key == "namespace") return set_text(r.namespace_, line, key, value, kMaxNamespaceBytes);
  if (key == "version") return set_text(r.version, line, key, value, kMaxVersionBytes);
  if (key == "description") return set_text(r.description, line, key, value, kMaxDescriptionBytes);
  if (key == "match" || key == "exclude-match") {
    if (value.empty()) return refuse(Kind::EmptyValue, line, key);
    if (value.size() > kMaxMatchBytes) return too_long(line, value.size(), kMaxMatchBytes, key);
    (key == "match" ? r.includes : r.excludes).emplace_back(value);
    return {};
  }
  if (key == "grant") return add_grant(r, line, value);
  if (key == "run-at") {
    if (r.run_at) return refuse(Kind::DuplicateKey, line, key);
    if (value.empty()) return refuse(Kind::EmptyValue, line, key);
    if (value == "document-start") {
      r.run_at = UserscriptRunAt{RunAtKind::DocumentStart, {}};
    } else if (value == "document-end") {
      r.run_at = UserscriptRunAt{RunAtKind::DocumentEnd, {}};
    } else if (value == "document-idle") {
      r.run_at = UserscriptRunAt{RunAtKind::DocumentIdle, {}};
    } else {
      r.run_at = UserscriptRunAt{RunAtKind::Other, std::string(value)};
    }
    return {};
  }
  if (key == "noframes") {
    if (!value.empty()) return refuse(Kind::UnexpectedValue, line, key);
    if (r.noframes) return refuse(Kind::DuplicateKey, line, key);
    r.noframes = true;
    return {};
  }
  r.other_keys.push_back(UserscriptOtherKey{std::string(key), static_cast<std::uint16_t>(line)});
  return {};
}

corvane_base::Result<UserscriptMetadata, UserscriptMetadataError> finish(Reading& r) {
  if (!r.name) return refuse(Kind::MissingName);
  if (r.includes.empty()) return refuse(Kind::MissingMatch);
  auto matches = injection::MatchSet::parse(r.includes, r.excludes, false, false);
  if (!matches) {
    UserscriptMetadataError error;
    error.kind = Kind::InvalidMatch;
    error.match = matches.error();
    return std::unexpected(std::move(error));
  }
  return UserscriptMetadata{
      std::move(*r.name),     std::move(r.namespace_), std::move(r.version), std::move(r.description),
      std::move(*matches),    std::move(r.grants),     std::move(r.run_at),  !r.noframes,
      std::move(r.other_keys)};
}

}  // namespace

UserscriptSourceDigest UserscriptSourceDigest::for_source(std::string_view source) {
  using corvane_base::fingerprint::Fingerprint;
  return {Fingerprint::without_label_terminator("corvane-userscript-source-v1").bytes(source).finish()};
}

bool source_envelope_ok(std::string_view source) {
  return !source.empty() && source.size() <= kMaxSourceBytes && source.find('\0') == std::string_view::npos;
}

std::string_view to_string(UserscriptMetadataErrorKind kind) {
  switch (kind) {
    case Kind::EmptySource:
      return "empty source";
    case Kind::SourceTooLarge:
      return "source too large";
    case Kind::EmbeddedNul:
      return "embedded nul";
    case Kind::MissingHeader:
      return "missing header";
    case Kind::UnterminatedHeader:
      return "unterminated header";
    case Kind::HeaderTooLarge:
      return "header too large";
    case Kind::TooManyLines:
      return "too many lines";
    case Kind::LineTooLong:
      return "line too long";
    case Kind::NotMetadataLine:
      return "not a metadata line";
    case Kind::TooManyEntries:
      return "too many entries";
    case Kind::KeyTooLong:
      return "key too long";
    case Kind::InvalidKey:
      return "invalid key";
    case Kind::EmptyValue:
      return "empty value";
    case Kind::ValueTooLong:
      return "value too long";
    case Kind::ControlCharacter:
      return "control character";
    case Kind::DuplicateKey:
      return "duplicate key";
    case Kind::MissingName:
      return "missing name";
    case Kind::MissingMatch:
      return "missing match";
    case Kind::InvalidMatch:
      return "invalid match";
    case Kind::TooManyGrants:
      return "too many grants";
    case Kind::DuplicateGrant:
      return "duplicate grant";
    case Kind::GrantNoneMixed:
      return "grant none mixed";
    case Kind::UnexpectedValue:
      return "unexpected value";
  }
  return "invalid";
}

corvane_base::Result<UserscriptMetadata, UserscriptMetadataError> parse_userscript_metadata(
    std::string_view source) {
  if (source.empty()) return refuse(Kind::EmptySource);
  if (source.size() > kMaxSourceBytes) {
    UserscriptMetadataError error;
    error.kind = Kind::SourceTooLarge;
    error.length = source.size();
    error.limit = kMaxSourceBytes;
    return std::unexpected(std::move(error));
  }
  if (source.find('\0') != std::string_view::npos) return refuse(Kind::EmbeddedNul);
  if (source.starts_with("\xEF\xBB\xBF")) source.remove_prefix(3);

  Lines lines(source);
  if (lines.next() != kHeaderLine) return refuse(Kind::MissingHeader);
  std::size_t line_number = 1;
  std::size_t bytes = kHeaderLine.size() + 1;
  std::size_t entries = 0;
  Reading reading;
  while (auto line = lines.next()) {
    ++line_number;
    if (line_number > kMaxBlockLines) {
      UserscriptMetadataError error;
      error.kind = Kind::TooManyLines;
      error.line = line_number;
      error.limit = kMaxBlockLines;
      return std::unexpected(std::move(error));
    }
    if (line->size() > kMaxLineBytes) {
      UserscriptMetadataError error;
      error.kind = Kind::LineTooLong;
      error.line = line_number;
      error.length = line->size();
      error.limit = kMaxLineBytes;
      return std::unexpected(std::move(error));
    }
    bytes += line->size() + 1;
    if (bytes > kMaxBlockBytes) {
      UserscriptMetadataError error;
      error.kind = Kind::HeaderTooLarge;
      error.count = bytes;
      error.limit = kMaxBlockBytes;
      return std::unexpected(std::move(error));
    }
    if (*line == kEndLine) return finish(reading);
    if (!line->starts_with("//")) return refuse(Kind::NotMetadataLine, line_number);
    const std::string_view rest = trim_blanks(line->substr(2));
    if (rest.empty()) continue;
    if (!rest.starts_with('@')) return refuse(Kind::NotMetadataLine, line_number);
    const std::string_view entry = rest.substr(1);
    const std::size_t key_end = entry.find_first_of(" \t");
    const std::string_view key = entry.substr(0, key_end);
    const std::string_view value =
        key_end == std::string_view::npos ? std::string_view{} : trim_blanks(entry.substr(key_end));
    if (key.empty() || !std::all_of(key.begin(), key.end(), is_key_char)) {
      return refuse(Kind::InvalidKey, line_number);
    }
    if (key.size() > kMaxKeyBytes) return refuse(Kind::KeyTooLong, line_number);
    if (corvane_base::text::has_control(value)) return refuse(Kind::ControlCharacter, line_number);
    if (entries == kMaxEntries) {
      UserscriptMetadataError error;
      error.kind = Kind::TooManyEntries;
      error.count = kMaxEntries + 1;
      error.limit = kMaxEntries;
      return std::unexpected(std::move(error));
    }
    TRY(handle_entry(reading, line_number, key, value));
    ++entries;
  }
  return refuse(Kind::UnterminatedHeader);
}

}  // namespace corvane_core::userscripts
