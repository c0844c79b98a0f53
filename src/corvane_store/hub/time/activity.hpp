#pragma once
// The time and focus records the store thread writes: hourly time totals per profile, clears of them, and
// finished focus sessions.

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "corvane_base/error.hpp"
#include "corvane_core/ids.hpp"
#include "corvane_core/time.hpp"
#include "corvane_store/error.hpp"
#include "corvane_store/hub/hub.hpp"

namespace corvane_store::hub::time {

// Hourly time totals to add to the profile's; hours before `oldest_hour` are dropped.
struct TimeBatch {
  corvane_core::ids::ProfileId profile;
  std::vector<corvane_core::time::LedgerEntry> entries;
  std::int64_t oldest_hour = 0;
};

// Clears the profile's time totals from `from_hour` on, or all.
struct TimeClear {
  corvane_core::ids::ProfileId profile;
  std::optional<std::int64_t> from_hour;
};

// A finished focus session under its local day.
struct FocusRecord {
  corvane_core::time::FocusSummary summary;
  std::int64_t local_day = 0;
};

using ActivityRecord = std::variant<TimeBatch, TimeClear, FocusRecord>;

// Writes one record in its own transaction.
corvane_base::Result<void, StoreError> write_activity(Hub& hub, const ActivityRecord& record);

}  // namespace corvane_store::hub::time
