#pragma once
// The content blocker's per-profile tables: the switch (`profile_blocker_settings`) and the site
// preferences (`profile_blocker_sites`) in the meta database, each under a revision that every change
// raises by one, and the statistics (`blocker_statistics`) in the profile's database.
//
// Changes are compare-and-swap: a change names the revision its sender saw, a stale one is answered with
// what is stored now and changes nothing, and a commit whose outcome is not known says so, so the app reads
// back rather than guesses. The switch rows always match the profile registry exactly; the session commit
// keeps them so (`commit_blocker_rows`), and a load that finds them otherwise refuses rather than repairs.
//
//   auto answer = update_config(hub, profile, seen_revision, /*enabled=*/false);
//   if (std::holds_alternative<ConfigConflict>(answer)) ...  // someone else changed it: merge and retry

#include <cstdint>
#include <string_view>
#include <vector>

#include "corvane_base/error.hpp"
#include "corvane_core/blocker/profile_settings.hpp"
#include "corvane_core/blocker/sites/preferences.hpp"
#include "corvane_core/blocker/statistics.hpp"
#include "corvane_core/ids.hpp"
#include "corvane_sqlite/database.hpp"
#include "corvane_store/error.hpp"
#include "corvane_store/hub/hub.hpp"

namespace corvane_store::hub::blocker {

namespace profile_settings = corvane_core::blocker::profile_settings;

inline constexpr std::string_view kStatisticsProfileUnavailable = "blocker statistics profile unavailable";
inline constexpr std::string_view kRecoveryReadOnly = "session recovery mode is read-only";
inline constexpr std::string_view kNoSitesRow = "Query returned no rows";

// Every switch row in profile id order, checked one by one ("profile blocker settings contain an invalid id"
// ...) and then as a whole: at most 64 rows, the count unchanged while reading, the ids exactly `registry`.
corvane_base::Result<std::vector<profile_settings::BlockerConfig>, StoreError> load_settings(
    corvane_sqlite::Database& meta, const std::vector<corvane_core::ids::ProfileId>& registry);

// The profile's site preferences: the row must exist ("Query returned no rows"), its payload be 1 to
// 2,097,152 bytes, decode and pass the core's checks, and carry the row's revision.
corvane_base::Result<corvane_core::blocker::sites::BlockerSitePreferences, StoreError> load_sites(
    corvane_sqlite::Database& meta, const corvane_core::ids::ProfileId& profile);

// The blocker step of a session commit, inside its transaction once the profile rows are written: drops the
// switch rows of profiles that left, gives every new profile its default site preferences and its switch
// (revision 1, enabled) without touching existing rows, then loads the switches against `registry`.
corvane_base::Result<void, StoreError> commit_blocker_rows(
    corvane_sqlite::Database& meta, const std::vector<corvane_core::ids::ProfileId>& registry);

// The switch's compare-and-swap; failures are logged, a stale revision is not.
profile_settings::ConfigUpdate update_config(Hub& hub, const corvane_core::ids::ProfileId& profile,
                                             std::int64_t expected_revision, bool enabled);
profile_settings::ConfigLoad load_config(Hub& hub, const corvane_core::ids::ProfileId& profile);

profile_settings::SitesLoad load_profile_sites(Hub& hub, const corvane_core::ids::ProfileId& profile);
// Stores `preferences` (their own revision the new one, expected + 1) over the stored ones at
// `expected_revision`; the same value at the stored revision is applied without a write.
profile_settings::SitesUpdate update_sites(Hub& hub, const corvane_core::ids::ProfileId& profile,
                                           std::uint64_t expected_revision,
                                           profile_settings::SharedSitePreferences preferences);

// The profile's statistics, all zero before the first save; "blocker statistics profile unavailable" for a
// profile that is not registered, a degraded one, or in session recovery mode.
corvane_base::Result<corvane_core::blocker::statistics::BlockerStatistics, StoreError> load_statistics(
    Hub& hub, const corvane_core::ids::ProfileId& profile);
corvane_base::Result<void, StoreError> save_statistics(
    Hub& hub, const corvane_core::ids::ProfileId& profile,
    const corvane_core::blocker::statistics::BlockerStatistics& statistics);

}  // namespace corvane_store::hub::blocker
