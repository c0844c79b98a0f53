#include "corvane_store/hub/time/report.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>

namespace corvane_store::hub::time {

namespace {

namespace core_time = corvane_core::time;

// Adds a row's sum into the split it belongs to.
void report_add(core_time::TimeSplit& split, bool unplaced, std::int64_t ms) {
  (unplaced ? split.other_ms : split.site_ms) += ms;
}

corvane_base::Result<void, StoreError> report_bind_site(corvane_sqlite::Statement& statement, int index,
                                                        const std::optional<std::string>& site) {
  if (site) {
    TRY(statement.bind_text(index, *site));
  } else {
    TRY(statement.bind_null(index));
  }
  return {};
}

}  // namespace

corvane_base::Result<core_time::TimeReport, StoreError> time_report(corvane_sqlite::Database& profile_db,
                                                                    const core_time::TimeQuery& query) {
  if (!query.valid()) return std::unexpected(StoreError::message(std::string(kInvalidTimeQuery)));
  const std::int64_t width = query.bucket_hours;
  const std::int64_t span = width * query.buckets;
  const std::int64_t start = query.from_hour;
  const std::int64_t end = start + span;

  core_time::TimeReport report;
  report.buckets.resize(query.buckets);
  {
    auto buckets =
        TRY(profile_db.cached("SELECT (hour - ?1) / ?2, place = '', sum(spent_ms) FROM time_spent "
                              "WHERE hour >= ?1 AND hour < ?3 AND (?4 IS NULL OR place = ?4) GROUP BY 1, 2"));
    TRY(buckets->bind_int(1, start));
    TRY(buckets->bind_int(2, width));
    TRY(buckets->bind_int(3, end));
    TRY(report_bind_site(*buckets, 4, query.site));
    while (TRY(buckets->step())) {
      const std::int64_t index = buckets->column_int(0);
      if (index < 0 || index >= static_cast<std::int64_t>(query.buckets)) continue;
      report_add(report.buckets[static_cast<std::size_t>(index)], buckets->column_int(1) != 0,
                 buckets->column_int(2));
    }
  }
  {
    auto previous =
        TRY(profile_db.cached("SELECT place = '', sum(spent_ms) FROM time_spent "
                              "WHERE hour >= ?1 AND hour < ?2 AND (?3 IS NULL OR place = ?3) GROUP BY 1"));
    TRY(previous->bind_int(1, start - span));
    TRY(previous->bind_int(2, start));
    TRY(report_bind_site(*previous, 3, query.site));
    while (TRY(previous->step())) {
      report_add(report.previous, previous->column_int(0) != 0, previous->column_int(1));
    }
  }
  {
    auto sites = TRY(profile_db.cached(
        "SELECT place, sum(spent_ms) AS spent, sum(opens) AS opened FROM time_spent "
        "WHERE hour >= ?1 AND hour < ?2 AND place <> '' AND (?3 IS NULL OR place = ?3) "
        "GROUP BY place HAVING spent > 0 OR opened > 0 ORDER BY spent DESC, place ASC LIMIT ?4"));
    TRY(sites->bind_int(1, start));
    TRY(sites->bind_int(2, end));
    TRY(report_bind_site(*sites, 3, query.site));
    TRY(sites->bind_int(4, static_cast<std::int64_t>(kMaxReportSites)));
    while (TRY(sites->step())) {
      const std::int64_t opens = sites->column_int(2);
      report.sites.push_back(core_time::TimeSiteTotal{
          .site = std::string(sites->column_text(0)),
          .spent_ms = sites->column_int(1),
          .opens = static_cast<std::uint32_t>(
              std::clamp<std::int64_t>(opens, 0, std::numeric_limits<std::uint32_t>::max())),
          .series = {},
      });
    }
  }
  const std::size_t charted = std::min(report.sites.size(), kMaxReportSeries);
  for (std::size_t i = 0; i < charted; ++i) {
    auto& site = report.sites[i];
    site.series.assign(query.buckets, 0);
    auto series =
        TRY(profile_db.cached("SELECT (hour - ?1) / ?2, sum(spent_ms) FROM time_spent "
                              "WHERE place = ?3 AND hour >= ?1 AND hour < ?4 GROUP BY 1"));
    TRY(series->bind_int(1, start));
    TRY(series->bind_int(2, width));
    TRY(series->bind_text(3, site.site));
    TRY(series->bind_int(4, end));
    while (TRY(series->step())) {
      const std::int64_t index = series->column_int(0);
      if (index < 0 || index >= static_cast<std::int64_t>(query.buckets)) continue;
      site.series[static_cast<std::size_t>(index)] += series->column_int(1);
    }
  }
  return report;
}

corvane_base::Result<std::vector<core_time::FocusDayTotal>, StoreError> focus_days(
    corvane_sqlite::Database& meta, std::int64_t first_day, std::uint32_t days) {
  if (days < 1 || days > kMaxFocusDays) {
    return std::unexpected(StoreError::message(std::string(kInvalidFocusQuery)));
  }
  // Days near the end of the range stop at its end rather than wrap.
  const std::int64_t end = first_day > std::numeric_limits<std::int64_t>::max() - days
                               ? std::numeric_limits<std::int64_t>::max()
                               : first_day + days;
  auto statement =
      TRY(meta.cached("SELECT day, sum(focused_ms), count(*), sum(completed) FROM focus_sessions "
                      "WHERE day >= ?1 AND day < ?2 GROUP BY day ORDER BY day"));
  TRY(statement->bind_int(1, first_day));
  TRY(statement->bind_int(2, end));
  std::vector<core_time::FocusDayTotal> totals;
  while (TRY(statement->step())) {
    totals.push_back(core_time::FocusDayTotal{
        .day = statement->column_int(0),
        .focused_ms = statement->column_int(1),
        .sessions = static_cast<std::uint32_t>(statement->column_int(2)),
        .completed = static_cast<std::uint32_t>(statement->column_int(3)),
    });
  }
  return totals;
}

}  // namespace corvane_store::hub::time
