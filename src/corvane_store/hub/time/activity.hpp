#pragma once
// The time and focus records the store thread writes: batches of hourly time totals per profile (each under
// a batch id whose receipt makes a replay harmless), clears of a profile's totals, and focus sessions.
//
// Time lives in the profile's database (`time_spent`, `time_batch_receipts`), focus sessions in the meta
// database (`focus_sessions`). Each record is written in its own transaction or not at all, so a retry never
// counts a tally twice:
//
//   TRY(write_activity(hub, TimeBatch{profile, entries, oldest_hour}));

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "corvane_base/error.hpp"
#include "corvane_base/fingerprint.hpp"
#include "corvane_core/ids.hpp"
#include "corvane_core/time.hpp"
#include "corvane_core/ulid.hpp"
#include "corvane_sqlite/database.hpp"
#include "corvane_store/error.hpp"
#include "corvane_store/hub/hub.hpp"

namespace corvane_store::hub::time {

inline constexpr std::size_t kMaxBatchEntries = 4096;
inline constexpr std::size_t kMaxPlaceBytes = 253;
inline constexpr std::int64_t kMaxSpentMsPerRow = 3'600'000;
inline constexpr std::int64_t kMaxFocusSessions = 4096;

inline constexpr std::string_view kBatchOverCapacity = "time batch exceeds tally capacity";
inline constexpr std::string_view kBatchSiteOverCapacity = "time batch site exceeds capacity";
inline constexpr std::string_view kBatchReceiptConflict =
    "time batch identity conflicts with retained receipt";
inline constexpr std::string_view kTimeProfileUnavailable = "time profile unavailable";
inline constexpr std::string_view kFocusUnavailable = "focus storage unavailable";

// Hourly time totals to add to the profile's; rows of hours before `oldest_hour` are dropped. The batch id is
// made from the wall clock when the batch is built (that is, when the port hands it over), so two batches
// never share one unless one is the replay of the other.
struct TimeBatch {
  corvane_core::ids::ProfileId profile;
  std::vector<corvane_core::time::LedgerEntry> entries;
  std::int64_t oldest_hour = 0;
  corvane_core::Ulid batch_id = corvane_core::Ulid::generate();
};

// Clears the profile's time totals from `from_hour` on, or all.
struct TimeClear {
  corvane_core::ids::ProfileId profile;
  std::optional<std::int64_t> from_hour;
};

// A focus session under its local day (days since the Unix epoch); a later record with the same start
// updates it but keeps its first day.
struct FocusRecord {
  corvane_core::time::FocusSummary summary;
  std::int64_t local_day = 0;
  bool completed = false;
};

using ActivityRecord = std::variant<TimeBatch, TimeClear, FocusRecord>;

// The profile a time record belongs to; none for a focus session.
std::optional<corvane_core::ids::ProfileId> record_profile(const ActivityRecord& record);

// SHA-256 over "corvane:time-batch:v1", a zero byte, the profile's 16 bytes, the floor, the entry count and
// each entry's hour, place length and bytes, milliseconds and opens, all big-endian. None when a place is
// longer than 253 bytes.
std::optional<corvane_base::fingerprint::Digest> batch_digest(const TimeBatch& batch);

// The profile's connection for its time, through the hub's time-profile gate: "time profile unavailable"
// while the profile is not registered, is degraded, or the store runs in session recovery mode.
corvane_base::Result<corvane_sqlite::Database*, StoreError> time_connection(
    Hub& hub, const corvane_core::ids::ProfileId& profile);

// Writes one record in its own transaction. A batch whose receipt is already stored with the same digest is
// counted as written without touching the totals; one whose receipt has another digest is refused.
corvane_base::Result<void, StoreError> write_activity(Hub& hub, const ActivityRecord& record);

}  // namespace corvane_store::hub::time
