#pragma once
// The content blocker's stored records: its daily statistics (the one `blocker_statistics` row of a profile
// database) and a profile's site preferences (its `profile_blocker_sites` row of the meta database).
//
//   auto statistics = read_blocker_statistics(profile_db);           // none while the row is absent
//   auto sites = read_blocker_site_preferences(meta_db, profile_id);  // none while the row is absent

#include <cstddef>
#include <optional>
#include <string_view>

#include "corvane_base/error.hpp"
#include "corvane_core/blocker/sites/preferences.hpp"
#include "corvane_core/blocker/statistics.hpp"
#include "corvane_core/ids.hpp"
#include "corvane_json/error.hpp"
#include "corvane_sqlite/database.hpp"
#include "corvane_store/error.hpp"

namespace corvane_store::hub::blocker {

inline constexpr std::size_t kMaxSitePreferencesBytes = 2'097'152;
inline constexpr std::string_view kInvalidBlockerStatistics = "invalid blocker statistics";
inline constexpr std::string_view kSitePreferencesOverBudget = "blocker site preferences exceed byte budget";
inline constexpr std::string_view kInvalidSitePreferences = "blocker site preferences are invalid";
inline constexpr std::string_view kInvalidSiteRevision = "blocker site revision is invalid";
inline constexpr std::string_view kUnboundSiteRevision = "blocker site revision does not bind its payload";

// The statistics text decoded; the error is the JSON reader's.
corvane_base::Result<corvane_core::blocker::statistics::BlockerStatistics, corvane_json::Error>
decode_blocker_statistics(std::string_view text);

// The site preferences text decoded as the wire form, then converted by the core's checks. A conversion
// refusal is the error, its message the refusal's name ("InvalidRule", "ResourceLimit" ...); repeated paused
// sites are kept once.
corvane_base::Result<corvane_core::blocker::sites::BlockerSitePreferences, corvane_json::Error>
decode_blocker_site_preferences(std::string_view text);

// The profile database's statistics; none without a row, "invalid blocker statistics" for a text that does
// not decode.
corvane_base::Result<std::optional<corvane_core::blocker::statistics::BlockerStatistics>, StoreError>
read_blocker_statistics(corvane_sqlite::Database& profile_db);

// The profile's site preferences from the meta database; none without a row. Refused, in this order, when
// the payload is not 1 to 2,097,152 bytes, when it does not decode or convert, when the row's revision is
// negative and when the row's revision is not the payload's.
corvane_base::Result<std::optional<corvane_core::blocker::sites::BlockerSitePreferences>, StoreError>
read_blocker_site_preferences(corvane_sqlite::Database& meta_db, corvane_core::ids::ProfileId profile);

}  // namespace corvane_store::hub::blocker
