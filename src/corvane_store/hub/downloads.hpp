#pragma once
// A profile's downloads in its database: one JSON record per download in `downloads`, the records whose
// half-written staging file still has to be removed in `download_cleanup`, and the one row of
// `download_preferences`. Stored JSON is read back through the stored form of downloads.records and then
// checked by the core's rules; `serve_download_request` carries out one request of the engine's download
// manager on the profile's connection.
//
//   auto record = read_download_record(payload_text);       // the record, or "invalid download record" ...
//   auto preferences = read_download_preferences(profile_db);  // none while the row is absent
//   DownloadReply reply = serve_download_request(profile_db, request);

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "corvane_base/error.hpp"
#include "corvane_core/downloads/records.hpp"
#include "corvane_core/downloads/store_calls.hpp"
#include "corvane_core/ids.hpp"
#include "corvane_json/error.hpp"
#include "corvane_sqlite/database.hpp"
#include "corvane_store/error.hpp"
#include "corvane_store/hub/downloads.records.hpp"

namespace corvane_store::hub::downloads {

inline constexpr std::size_t kMaxDownloadPayloadBytes = 24'576;
inline constexpr std::string_view kOversizedDownloadRecord = "oversized download record";
inline constexpr std::string_view kInvalidDownloadRecord = "invalid download record";
inline constexpr std::string_view kInvalidDownloadMetadata = "invalid download metadata";
inline constexpr std::string_view kInvalidDownloadPreferences = "invalid download preferences";
inline constexpr std::string_view kInvalidDownloadDirectory = "invalid download directory";
// Each of `downloads` and `download_cleanup` holds at most this many rows.
inline constexpr std::int64_t kMaxDownloadRows = 10'000;
// The most profiles whose downloads are recovered after a start.
inline constexpr std::size_t kMaxRecoveryProfiles = 64;

// The stored texts decoded, with nothing checked beyond their form and integer widths; the error is the
// JSON reader's. The session, read as an identifier, is kept as its canonical text.
corvane_base::Result<corvane_core::downloads::DownloadRecord, corvane_json::Error> decode_download_record(
    std::string_view text);
corvane_base::Result<corvane_core::downloads::DownloadPreferences, corvane_json::Error>
decode_download_preferences(std::string_view text);

// One row's payload: refused above 24,576 bytes before decoding ("oversized download record"), when it does
// not decode ("invalid download record") and when the record breaks the core's rule ("invalid download
// metadata").
corvane_base::Result<corvane_core::downloads::DownloadRecord, StoreError> read_download_record(
    std::string_view payload);

// The profile's preferences; none when the row is absent. A payload that does not decode is refused with
// "invalid download preferences", preferences that break the core's rule with "invalid download
// directory"; SQLite's failures pass up as they are.
corvane_base::Result<std::optional<corvane_core::downloads::DownloadPreferences>, StoreError>
read_download_preferences(corvane_sqlite::Database& db);

// Carries out one request on the profile's connection. The request's own refusals are Failed (invalid) and
// Failed (capacity); every failure of the store (SQLite, a stored record that does not read back) is Failed
// (storage), and none is logged. A Save and a FinishCleanup leave nothing behind when they fail; the
// interruption of stale downloads that a page request makes first stays when the page read fails.
corvane_core::downloads::DownloadReply serve_download_request(
    corvane_sqlite::Database& db, const corvane_core::downloads::DownloadRequest& request);

// The profiles whose downloads must be checked after a start: the registry and the profiles whose deletion is
// journalled, sorted, each once. Failed (storage) for a registry of more than 64 profiles or a journal that
// could not be read.
corvane_core::downloads::DownloadReply recovery_profiles(
    std::span<const corvane_core::ids::ProfileId> registry,
    const corvane_base::Result<std::vector<corvane_core::ids::ProfileId>, StoreError>& journal);

// Whether the request may run for a profile whose deletion is journalled but which the registry no longer
// lists: the Save of a terminal record, a CleanupPage and a FinishCleanup, so that the staging files of a
// deleted profile are still cleaned up.
bool serves_deleted_profile(const corvane_core::downloads::DownloadRequest& request);

}  // namespace corvane_store::hub::downloads
