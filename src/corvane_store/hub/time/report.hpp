#pragma once
// The reads of the time and focus tables: a profile's time report over a range of hour buckets, and the
// focus totals per local day. Both read only within ranges of the tables' keys (`time_spent` by hour and
// place, `focus_sessions` through its day index).
//
//   auto report = TRY(time_report(*database, TimeQuery{.from_hour = h, .bucket_hours = 24, .buckets = 7}));

#include <cstdint>
#include <string_view>
#include <vector>

#include "corvane_base/error.hpp"
#include "corvane_core/time.hpp"
#include "corvane_sqlite/database.hpp"
#include "corvane_store/error.hpp"

namespace corvane_store::hub::time {

inline constexpr std::size_t kMaxReportSites = 50;
inline constexpr std::size_t kMaxReportSeries = 4;
inline constexpr std::uint32_t kMaxFocusDays = 31;

inline constexpr std::string_view kInvalidTimeQuery = "invalid time query";
inline constexpr std::string_view kInvalidFocusQuery = "invalid focus query";

// The report of a valid query ("invalid time query" otherwise) on the profile's database: per bucket the
// milliseconds on sites and on no site, the same two sums over the equally long period just before, and the
// sites of the period with time or opens, the first four with their time per bucket.
corvane_base::Result<corvane_core::time::TimeReport, StoreError> time_report(
    corvane_sqlite::Database& profile_db, const corvane_core::time::TimeQuery& query);

// The focus sessions of `days` (1 to 31, else "invalid focus query") local days from `first_day` on the meta
// database, one total per day that has sessions, in day order.
corvane_base::Result<std::vector<corvane_core::time::FocusDayTotal>, StoreError> focus_days(
    corvane_sqlite::Database& meta, std::int64_t first_day, std::uint32_t days);

}  // namespace corvane_store::hub::time
