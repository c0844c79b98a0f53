#pragma once
// A profile's user scripts: validated Userscript values built from stored rows or new sources, the sorted
// catalog, and the checks the store runs on a mutation before it writes anything.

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
#include "corvane_core/ids.hpp"
#include "corvane_core/userscripts/compatibility.hpp"
#include "corvane_core/userscripts/metadata.hpp"

namespace corvane_core::userscripts {

using ids::UserscriptId;

inline constexpr std::uint32_t kMetadataFormat = 1;
inline constexpr std::size_t kMaxScripts = 64;
inline constexpr std::size_t kMaxCatalogBytes = 16'777'216;

enum class UserscriptErrorKind : std::uint8_t {
  // The metadata rules: `metadata` holds the broken one.
  Metadata,
  StoredSourceTooLarge,
  UnsupportedMetadataFormat,
  DigestMismatch,
  TooManyScripts,
  CatalogTooLarge,
  DuplicateId,
};
std::string_view to_string(UserscriptErrorKind kind);

// `found`/`limit`: StoredSourceTooLarge (the length), UnsupportedMetadataFormat (the format and 1),
// TooManyScripts (the count), CatalogTooLarge (the bytes); `id`: DigestMismatch and DuplicateId.
struct UserscriptError {
  UserscriptErrorKind kind = UserscriptErrorKind::Metadata;
  std::optional<UserscriptMetadataError> metadata = std::nullopt;
  std::uint64_t found = 0;
  std::uint64_t limit = 0;
  std::optional<UserscriptId> id = std::nullopt;

  UserscriptError() = default;
  // NOLINTNEXTLINE(google-explicit-constructor): every metadata error is a script error, so TRY passes it up
  UserscriptError(UserscriptMetadataError error) : metadata(std::move(error)) {}
  UserscriptError(UserscriptErrorKind k, std::uint64_t f, std::uint64_t l) : kind(k), found(f), limit(l) {}
  UserscriptError(UserscriptErrorKind k, UserscriptId i) : kind(k), id(i) {}
  friend bool operator==(const UserscriptError&, const UserscriptError&) = default;
};

struct Userscript {
  UserscriptId id;
  // The store's compare-and-swap counter of the row.
  std::uint64_t revision = 0;
  bool enabled = false;
  std::uint32_t metadata_format = kMetadataFormat;
  std::shared_ptr<const std::string> source;
  UserscriptSourceDigest digest;
  UserscriptMetadata metadata;
  UserscriptCompatibility compatibility;

  // A row read from the store: the format must be 1 and the stored digest that of the source.
  static corvane_base::Result<Userscript, UserscriptError> from_persisted(
      UserscriptId id, std::uint64_t revision, bool enabled, std::uint32_t format,
      std::shared_ptr<const std::string> source, const UserscriptSourceDigest& stored_digest);
  // A new source: the digest is computed here, the format is 1.
  static corvane_base::Result<Userscript, UserscriptError> from_source(
      UserscriptId id, std::uint64_t revision, bool enabled, std::shared_ptr<const std::string> source);
};

class UserscriptCatalog {
 public:
  // At most 64 scripts with distinct identifiers and 16 MiB of source in all; kept sorted by identifier.
  static corvane_base::Result<UserscriptCatalog, UserscriptError> create(std::uint64_t revision,
                                                                         std::vector<Userscript> scripts);

  std::span<const Userscript> scripts() const { return scripts_; }
  std::uint64_t revision() const { return revision_; }
  std::uint64_t source_bytes() const { return source_bytes_; }
  const Userscript* get(UserscriptId id) const;

 private:
  UserscriptCatalog() = default;
  std::vector<Userscript> scripts_;
  std::uint64_t revision_ = 0;
  std::uint64_t source_bytes_ = 0;
};

struct UserscriptCatalogMutation {
  // The new row starts at revision 1.
  struct Create {
    UserscriptId id;
    bool enabled = false;
    std::string source;
  };
  struct ReplaceSource {
    UserscriptId id;
    std::uint64_t revision = 0;
    std::string source;
  };
  struct SetEnabled {
    UserscriptId id;
    std::uint64_t revision = 0;
    bool enabled = false;
  };
  struct Delete {
    UserscriptId id;
    std::uint64_t revision = 0;
  };
  std::variant<Create, ReplaceSource, SetEnabled, Delete> value;

  // A new source must make a script that from_persisted would accept; the other changes carry no source.
  corvane_base::Result<void, UserscriptError> validate_source() const;
  // The cheap check the store runs before anything else: a source of 1 to 2,097,152 bytes without a zero
  // byte.
  bool source_envelope_is_valid() const;
};

}  // namespace corvane_core::userscripts
