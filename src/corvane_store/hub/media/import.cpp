#include "corvane_store/hub/media/import.hpp"

#include "corvane_core/resources/calls.hpp"
#include "corvane_core/resources/text_rules.hpp"
#include "corvane_store/hub/media/admit.hpp"
#include "corvane_store/hub/resources/mutate.hpp"
#include "corvane_store/hub/resources/reads.hpp"

namespace corvane_store::hub::media {

namespace {

using corvane_core::resources::ResourceError;
using corvane_core::resources::ResourceResponse;

ResourceResponse import_failure(ResourceError error) {
  return ResourceResponse{ResourceResponse::Error{error}};
}

// The newest live media resource fetched from the URL or holding the same bytes.
std::optional<corvane_core::resources::ResourceRecord> import_already_fetched(
    corvane_sqlite::Database& db, const corvane_core::resources::MediaOrigin::Fetched& fetched,
    std::string_view digest) {
  auto statement = db.cached(
      "SELECT id FROM user_resources WHERE kind='media' AND trashed=0 AND "
      "json_extract(body,'$.content.asset.origin.kind')='fetched' AND "
      "(json_extract(body,'$.content.asset.origin.url')=?1 OR "
      "json_extract(body,'$.content.asset.digest')=?2) "
      "ORDER BY id DESC LIMIT 1");
  if (!statement || !(*statement)->bind_text(1, fetched.url) || !(*statement)->bind_text(2, digest))
    return {};
  auto row = (*statement)->step();
  if (!row || !*row) return {};
  const std::string id((*statement)->column_text(0));
  (*statement)->reset();
  auto record = resources::read_record(db, id);
  if (!record || !*record) return {};
  return std::move(**record);
}

}  // namespace

ResourceResponse import_media(corvane_sqlite::Database& db, const MediaStore& store,
                              const corvane_core::ids::ProfileId& profile,
                              const corvane_core::resources::MediaImport& import, std::int64_t now) {
  if (!corvane_core::resources::valid_client_id(import.request_id))
    return import_failure(ResourceError::Invalid);
  static const std::vector<std::uint8_t> kNoBytes;
  const auto& bytes = import.bytes ? *import.bytes : kNoBytes;
  auto asset = admit(bytes, import.name, import.origin);
  if (!asset) {
    return import_failure(asset.error() == AdmitFailure::TooLarge ? ResourceError::Capacity
                                                                  : ResourceError::Invalid);
  }
  if (const auto* fetched =
          std::get_if<corvane_core::resources::MediaOrigin::Fetched>(&import.origin.value)) {
    if (auto existing = import_already_fetched(db, *fetched, asset->digest)) {
      const std::string revision = existing->revision;
      return ResourceResponse{ResourceResponse::Applied{import.request_id, revision, std::move(*existing)}};
    }
  }
  if (!store.put(profile, asset->digest, bytes)) return import_failure(ResourceError::Unavailable);
  corvane_core::resources::ResourceCommand command;
  command.version = corvane_core::resources::kResourceCommandVersion;
  command.request_id = import.request_id;
  corvane_core::resources::ResourceDraft draft;
  draft.title = asset->name;
  draft.pinned = false;
  draft.content.value = corvane_core::resources::ResourceContent::Media{std::move(*asset)};
  command.intent.value = corvane_core::resources::ResourceIntent::Create{std::move(draft)};
  auto applied = resources::apply_command(db, command, now);
  if (!applied) return import_failure(applied.error());
  return std::move(*applied);
}

}  // namespace corvane_store::hub::media
