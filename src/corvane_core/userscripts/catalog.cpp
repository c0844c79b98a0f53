#include "corvane_core/userscripts/catalog.hpp"

#include <algorithm>
#include <limits>

namespace corvane_core::userscripts {

std::string_view to_string(UserscriptErrorKind kind) {
  switch (kind) {
    case UserscriptErrorKind::Metadata:
      return "metadata";
    case UserscriptErrorKind::StoredSourceTooLarge:
      return "stored source too large";
    case UserscriptErrorKind::UnsupportedMetadataFormat:
      return "unsupported metadata format";
    case UserscriptErrorKind::DigestMismatch:
      return "digest mismatch";
    case UserscriptErrorKind::TooManyScripts:
      return "too many scripts";
    case UserscriptErrorKind::CatalogTooLarge:
      return "catalog too large";
    case UserscriptErrorKind::DuplicateId:
      return "duplicate id";
  }
  return "invalid";
}

corvane_base::Result<Userscript, UserscriptError> Userscript::from_persisted(
    UserscriptId id, std::uint64_t revision, bool enabled, std::uint32_t format,
    std::shared_ptr<const std::string> source, const UserscriptSourceDigest& stored_digest) {
  if (format != kMetadataFormat) {
    return std::unexpected(
        UserscriptError(UserscriptErrorKind::UnsupportedMetadataFormat, format, kMetadataFormat));
  }
  const std::string_view text = source ? std::string_view(*source) : std::string_view{};
  if (text.size() > kMaxSourceBytes) {
    return std::unexpected(
        UserscriptError(UserscriptErrorKind::StoredSourceTooLarge, text.size(), kMaxSourceBytes));
  }
  const auto digest = UserscriptSourceDigest::for_source(text);
  if (digest != stored_digest)
    return std::unexpected(UserscriptError(UserscriptErrorKind::DigestMismatch, id));
  auto metadata = TRY(parse_userscript_metadata(text));
  auto compatibility = assess_userscript_compatibility(metadata);
  return Userscript{id,
                    revision,
                    enabled,
                    format,
                    std::move(source),
                    digest,
                    std::move(metadata),
                    std::move(compatibility)};
}

corvane_base::Result<Userscript, UserscriptError> Userscript::from_source(
    UserscriptId id, std::uint64_t revision, bool enabled, std::shared_ptr<const std::string> source) {
  const auto digest =
      UserscriptSourceDigest::for_source(source ? std::string_view(*source) : std::string_view{});
  return from_persisted(id, revision, enabled, kMetadataFormat, std::move(source), digest);
}

corvane_base::Result<UserscriptCatalog, UserscriptError> UserscriptCatalog::create(
    std::uint64_t revision, std::vector<Userscript> scripts) {
  if (scripts.size() > kMaxScripts) {
    return std::unexpected(UserscriptError(UserscriptErrorKind::TooManyScripts, scripts.size(), kMaxScripts));
  }
  std::sort(scripts.begin(), scripts.end(),
            [](const Userscript& a, const Userscript& b) { return a.id < b.id; });
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    if (i > 0 && scripts[i].id == scripts[i - 1].id) {
      return std::unexpected(UserscriptError(UserscriptErrorKind::DuplicateId, scripts[i].id));
    }
    const std::uint64_t length = scripts[i].source ? scripts[i].source->size() : 0;
    total = total > std::numeric_limits<std::uint64_t>::max() - length
                ? std::numeric_limits<std::uint64_t>::max()
                : total + length;
    if (total > kMaxCatalogBytes) {
      return std::unexpected(UserscriptError(UserscriptErrorKind::CatalogTooLarge, total, kMaxCatalogBytes));
    }
  }
  UserscriptCatalog catalog;
  catalog.scripts_ = std::move(scripts);
  catalog.revision_ = revision;
  catalog.source_bytes_ = total;
  return catalog;
}

const Userscript* UserscriptCatalog::get(UserscriptId id) const {
  const auto it =
      std::lower_bound(scripts_.begin(), scripts_.end(), id,
                       [](const Userscript& script, UserscriptId key) { return script.id < key; });
  return it != scripts_.end() && it->id == id ? &*it : nullptr;
}

corvane_base::Result<void, UserscriptError> UserscriptCatalogMutation::validate_source() const {
  const auto check = [](UserscriptId id, std::uint64_t revision, bool enabled,
                        const std::string& source) -> corvane_base::Result<void, UserscriptError> {
    TRY(Userscript::from_source(id, revision, enabled, std::make_shared<const std::string>(source)));
    return {};
  };
  if (const auto* create = std::get_if<Create>(&value))
    return check(create->id, 1, create->enabled, create->source);
  if (const auto* replace = std::get_if<ReplaceSource>(&value)) {
    return check(replace->id, replace->revision, false, replace->source);
  }
  return {};
}

bool UserscriptCatalogMutation::source_envelope_is_valid() const {
  if (const auto* create = std::get_if<Create>(&value)) return source_envelope_ok(create->source);
  if (const auto* replace = std::get_if<ReplaceSource>(&value)) return source_envelope_ok(replace->source);
  return true;
}

}  // namespace corvane_core::userscripts
