#pragma once
// Visits as callers leave them for the store thread, their writing into the profiles' history, and the two
// limits that keep a profile's history bounded: 50,000 visits and 64 MiB of address and title text.
//
// Every write of visits (a flush of the queue, an import) runs in one transaction per profile that also
// trims the history back within both limits, so a failed write leaves the table exactly as it was.

#include <cstdint>
#include <map>
#include <optional>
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
#include "corvane_store/hub/clock.hpp"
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
// The visit-count trim runs once this many visits were written to a profile since its last trim.
inline constexpr std::uint32_t kTrimEvery = 256;
// Addresses and titles longer than these (bytes) are never read back.
inline constexpr std::int64_t kMaxReadUrlBytes = 8192;
inline constexpr std::int64_t kMaxReadTitleBytes = 2048;
// An import looks at this many visits of its request at most.
inline constexpr std::size_t kMaxImportedVisits = 50'000;
// A title amendment reaches only a visit at most this old.
inline constexpr std::int64_t kAmendWindowSeconds = 60;

// Writes the visits, removing each one written (or one whose profile has nowhere to keep it: not registered
// even after the pending session is written, or degraded; or whose address the navigation rules no longer
// allow) from `visits`; true when none is left. In session recovery mode nothing is written and every visit
// stays. Each profile's visits are written in one transaction, all at the time of this call, and counted in
// the hub's `history_inserts`, which decides the count trim; a profile whose write fails keeps its visits
// and is logged.
bool write_visits(Hub& hub, PendingVisits& visits);

// One profile's visits (address, sanitized title) at `visited_at`, in one transaction with the byte budget
// and, when `trim`, the count trim.
corvane_base::Result<void, StoreError> write_profile_visits(
    corvane_sqlite::Database& database, std::span<const std::pair<std::string, std::string>> visits,
    std::int64_t visited_at, bool trim);

// Deletes everything beyond the newest 50,000 visits (newest by visit time, then id).
corvane_base::Result<void, StoreError> trim_visit_count(corvane_sqlite::Database& database);

// Deletes the oldest visits, 2,048 at a time and at most 26 times, until the byte total is within 64 MiB.
// Fails with "history byte accounting cannot be reconciled" when the total is above the budget and no visit
// is left, and "history exceeds bounded pruning work" when the rounds did not suffice.
corvane_base::Result<void, StoreError> enforce_byte_budget(corvane_sqlite::Database& database);

// The byte budget, checked once per run when the hub first opens a profile's connection: nothing is written
// when the total is within it; otherwise, in one transaction, the full-text index's secure delete is turned
// on (so the pruned words do not stay readable in the file) and the budget enforced.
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

// --- Deletions
// ----------------------------------------------------------------------------------------------
//
// Each runs in one transaction with the full-text index's secure delete on, so the words of what was deleted
// do not stay readable in the database file; the connection's secure_delete PRAGMA does the same for the
// table pages themselves.
// Deletes the page icons of the addresses that parse and have a page key; the first failure ends it.
corvane_base::Result<void, StoreError> forget_page_icons(corvane_sqlite::Database& database,
                                                         std::span<const std::string> urls);

// Deletes every visit of each address, and its page icon: the number of visits deleted.
corvane_base::Result<std::uint64_t, StoreError> forget_history_urls(corvane_sqlite::Database& database,
                                                                    std::span<const std::string> urls);

// Deletes the visits, past searches, page icons and zoom entries from `since` (Unix seconds) on, or all of
// them, and always all blocker statistics: the number of visits deleted. Origin icons, chats and the site
// lists stay.
corvane_base::Result<std::uint64_t, StoreError> clear_history(corvane_sqlite::Database& database,
                                                              std::optional<std::int64_t> since);

}  // namespace corvane_store::hub::history
