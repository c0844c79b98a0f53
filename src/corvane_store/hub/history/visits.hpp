#pragma once
// Visits as callers leave them for the store thread, their writing into the profiles' history, and the two
// limits that keep a profile's history bounded: 50,000 visits and 64 MiB of address and title text.
//
// Every write of visits (a flush of the queue, an import) runs in one transaction per profile that also
// trims the history back within both limits, so a failed write leaves the table exactly as it was.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvane_base/error.hpp"
#include "corvane_core/history.hpp"
#include "corvane_core/ids.hpp"
#include "corvane_sqlite/database.hpp"
#include "corvane_store/error.hpp"
#include "corvane_store/hub/hub.hpp"

namespace corvane_store::hub::history {

// (profile, page address) -> title.
using VisitKey = std::pair<corvane_core::ids::ProfileId, std::string>;
using PendingVisits = std::map<VisitKey, std::string>;

inline constexpr std::int64_t kMaxVisits = 50'000;
inline constexpr std::int64_t kMaxHistoryBytes = 64 * 1024 * 1024;
// Oldest visits deleted per round of the byte budget, and the most rounds one call makes.
inline constexpr std::int64_t kBudgetRoundVisits = 2048;
inline constexpr int kBudgetRounds = 26;
// The visit-count trim runs when a write's visit ids cross a multiple of this.
inline constexpr std::int64_t kTrimEvery = 256;
// Addresses and titles longer than these (bytes) are never read back.
inline constexpr std::int64_t kMaxReadUrlBytes = 8192;
inline constexpr std::int64_t kMaxReadTitleBytes = 2048;
// An import looks at this many visits of its request at most.
inline constexpr std::size_t kMaxImportedVisits = 50'000;
// A title amendment reaches only a visit at most this old.
inline constexpr std::int64_t kAmendWindowSeconds = 60;

// The wall clock in whole seconds since the Unix epoch; 0 before it.
std::int64_t unix_seconds_now();

// Writes the visits, removing each one written (or one whose profile has nowhere to keep it, or whose address
// the navigation rules no longer allow) from `visits`; true when none is left. In session recovery mode
// nothing is written and every visit stays. Each profile's visits are written in one transaction, all at
// the time of this call; a profile whose write fails keeps its visits and is logged.
bool write_visits(Hub& hub, PendingVisits& visits);

// One profile's visits (address, sanitized title) at `visited_at`, in one transaction with the trims.
corvane_base::Result<void, StoreError> write_profile_visits(
    corvane_sqlite::Database& database, std::span<const std::pair<std::string, std::string>> visits,
    std::int64_t visited_at);

// Deletes everything beyond the newest 50,000 visits (newest by visit time, then id).
corvane_base::Result<void, StoreError> trim_visit_count(corvane_sqlite::Database& database);

// Deletes the oldest visits, 2,048 at a time and at most 26 times, until the byte total is within 64 MiB.
// Fails with "history byte accounting cannot be reconciled" when the total is above the budget and no visit
// is left, and "history exceeds bounded pruning work" when the rounds did not suffice.
corvane_base::Result<void, StoreError> enforce_byte_budget(corvane_sqlite::Database& database);

// What a profile database needs once per run before the history is used: the full-text index deletes
// securely (no deleted words stay readable in the file), and the byte budget holds. For the hub to call
// when it first opens a profile's connection.
corvane_base::Result<void, StoreError> reconcile_history(corvane_sqlite::Database& database);

// Turns on the full-text index's secure delete when it is off.
corvane_base::Result<void, StoreError> ensure_secure_delete(corvane_sqlite::Database& database);

// Inserts the first 50,000 visits of `visits` (skipping those at time 0 or before, those whose address the
// navigation rules refuse, and those already present at the same second), titles sanitized, then trims;
// one transaction. The number inserted.
corvane_base::Result<std::uint32_t, StoreError> import_history(
    corvane_sqlite::Database& database, std::span<const corvane_core::history::ImportedVisit> visits);

// Gives the newest visit of the address the title, when that visit is at most a minute old (`now` in Unix
// seconds); nothing otherwise.
corvane_base::Result<void, StoreError> amend_visit_title(corvane_sqlite::Database& database,
                                                         std::string_view url, std::string_view title,
                                                         std::int64_t now);

}  // namespace corvane_store::hub::history
