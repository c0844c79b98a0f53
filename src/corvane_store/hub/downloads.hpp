#pragma once
// A profile's download records and download preferences as the store reads them back from the profile
// database: the `payload` JSON of a `downloads` row and of the one `download_preferences` row, decoded by
// the stored form of downloads.records and then checked by the core's rules.
//
//   auto record = read_download_record(payload_text);       // the record, or "invalid download record" ...
//   auto preferences = read_download_preferences(profile_db);  // none while the row is absent

#include <cstddef>
#include <optional>
#include <string_view>

#include "corvane_base/error.hpp"
#include "corvane_core/downloads/records.hpp"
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

// The profile's preferences; none when the row is absent. A payload that does not decode or breaks the
// core's rule is refused with "invalid download preferences"; SQLite's failures pass up as they are.
corvane_base::Result<std::optional<corvane_core::downloads::DownloadPreferences>, StoreError>
read_download_preferences(corvane_sqlite::Database& db);

}  // namespace corvane_store::hub::downloads
