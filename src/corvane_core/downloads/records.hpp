#pragma once
// The rules of a download's stored record: which records the store may keep, how the engine's progress
// reports change one, and the view the front end shows; the check of the download preferences. A record is
// stored only after validate accepts it, so the rules here hold for every record read back.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "corvane_core/downloads/records.records.hpp"

namespace corvane_core::downloads {

inline constexpr std::size_t kMaxSourceBytes = 1024;
inline constexpr std::size_t kMaxPathBytes = 4096;

// Whether the text is a download id exactly as it is written: 26 upper-case Crockford characters whose value
// writes back to the same text. Lower case, which the records' reading accepts, is refused here.
bool canonical_id(std::string_view text);

// Whether the record may be stored: a writer with non-zero process and stamp, a revision other than 0, a
// creation time that is not negative, a valid file name, an exact page origin of at most kMaxSourceBytes as
// its source, absolute paths of 1 to kMaxPathBytes bytes, and a destination and identity once completed.
bool validate(const DownloadRecord& record);

// Records the engine's progress report on a receiving record, raising its revision; answers whether the
// record changed. A report that changes nothing, a record in another state, and a revision that cannot be
// raised further leave the record as it is.
bool update_progress(DownloadRecord& record, std::uint64_t received, std::optional<std::uint64_t> total);

// The front end's view: the numbers as text (the revision as eight lower-case hexadecimal digits).
DownloadView view(const DownloadRecord& record);

// Whether the preferences may be stored: the folder an absolute path of 1 to kMaxPathBytes bytes without NUL,
// its identity 16 hexadecimal digits, ":" and 16 or 32 more.
bool validate(const DownloadPreferences& preferences);

}  // namespace corvane_core::downloads
