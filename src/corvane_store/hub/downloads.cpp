#include "corvane_store/hub/downloads.hpp"

#include "corvane_json/record.hpp"
#include "corvane_store/hub/stored_rows.hpp"

namespace corvane_store::hub::downloads {

namespace {

namespace core_downloads = corvane_core::downloads;

std::optional<core_downloads::FileIdentity> download_identity_to_core(
    const std::optional<FileIdentity>& stored) {
  if (!stored) return std::nullopt;
  return core_downloads::FileIdentity{
      .volume = stored->volume,
      .file = stored->file,
      .file_high = stored->file_high,
      .bytes = stored->bytes,
      .modified = stored->modified,
  };
}

}  // namespace

corvane_base::Result<core_downloads::DownloadRecord, corvane_json::Error> decode_download_record(
    std::string_view text) {
  auto stored = TRY(corvane_json::from_text<DownloadRecord>(text));
  return core_downloads::DownloadRecord{
      .id = stored.id,
      .session = stored.session.to_string(),
      .revision = stored.revision,
      .created_at = stored.created_at,
      .filename = std::move(stored.filename),
      .source = std::move(stored.source),
      .source_is_context = stored.source_is_context,
      .state = stored.state,
      .received = stored.received,
      .total = stored.total,
      .error = stored.error,
      .destination = std::move(stored.destination),
      .staging = std::move(stored.staging),
      .staging_identity = download_identity_to_core(stored.staging_identity),
      .identity = download_identity_to_core(stored.identity),
      .writer = stored.writer,
      .writer_released = stored.writer_released,
      .insecure = stored.insecure,
  };
}

corvane_base::Result<core_downloads::DownloadPreferences, corvane_json::Error> decode_download_preferences(
    std::string_view text) {
  auto stored = TRY(corvane_json::from_text<DownloadPreferences>(text));
  return core_downloads::DownloadPreferences{
      .ask_destination = stored.ask_destination,
      .directory = std::move(stored.directory),
      .directory_identity = std::move(stored.directory_identity),
  };
}

corvane_base::Result<core_downloads::DownloadRecord, StoreError> read_download_record(
    std::string_view payload) {
  if (payload.size() > kMaxDownloadPayloadBytes) return stored_rows::refusal(kOversizedDownloadRecord);
  auto record = decode_download_record(payload);
  if (!record) return stored_rows::refusal(kInvalidDownloadRecord);
  if (!core_downloads::validate(*record)) return stored_rows::refusal(kInvalidDownloadMetadata);
  return std::move(*record);
}

corvane_base::Result<std::optional<core_downloads::DownloadPreferences>, StoreError>
read_download_preferences(corvane_sqlite::Database& db) {
  auto text = TRY(stored_rows::read_single_text(db, "SELECT payload FROM download_preferences WHERE id=1"));
  if (!text) return std::optional<core_downloads::DownloadPreferences>{};
  auto preferences = decode_download_preferences(*text);
  if (!preferences || !core_downloads::validate(*preferences)) {
    return stored_rows::refusal(kInvalidDownloadPreferences);
  }
  return std::optional<core_downloads::DownloadPreferences>{std::move(*preferences)};
}

}  // namespace corvane_store::hub::downloads
