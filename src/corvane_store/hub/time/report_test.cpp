#include "corvane_store/hub/time/report.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_store/actor/activity_test_support.hpp"
#include "corvane_store/hub/time/activity.hpp"
#include "corvane_store/schema_test_support.hpp"

namespace corvane_store::hub::time {
namespace {

using corvane_core::time::FocusDayTotal;
using corvane_core::time::TimeQuery;
using corvane_core::time::TimeSiteTotal;
using corvane_core::time::TimeSplit;

TEST(TimeReport, SumsBucketsThePeriodBeforeAndTheTopSites) {
  actor::RealHubFixture t;
  ASSERT_TRUE(write_activity(*t.hub, TimeBatch{t.profile,
                                               {
                                                   {"a.example", 100, 1000, 1},
                                                   {"a.example", 101, 2000, 0},
                                                   {"b.example", 101, 3000, 2},
                                                   {std::nullopt, 100, 400, 0},
                                                   {"c.example", 102, 0, 5},   // opened, no time
                                                   {"d.example", 102, 0, 0},   // neither
                                                   {"a.example", 98, 700, 0},  // the period before
                                                   {std::nullopt, 99, 50, 0},
                                                   {"a.example", 96, 9, 0},   // before that
                                                   {"a.example", 103, 9, 0},  // after the report
                                               },
                                               0}));
  auto report = time_report(t.profile_db(), TimeQuery{std::nullopt, 100, 1, 3});
  ASSERT_TRUE(report.has_value()) << schema_test_support::failure_text(report);
  EXPECT_EQ(report->buckets, (std::vector<TimeSplit>{{1000, 400}, {5000, 0}, {0, 0}}));
  EXPECT_EQ(report->previous, (TimeSplit{700, 50}));
  EXPECT_EQ(report->sites, (std::vector<TimeSiteTotal>{
                               {"a.example", 3000, 1, {1000, 2000, 0}},  // a tie goes by site
                               {"b.example", 3000, 2, {0, 3000, 0}},
                               {"c.example", 0, 5, {0, 0, 0}},
                           }));
  // Wide buckets and a site filter: only that site's time, never the time on no site.
  auto filtered = time_report(t.profile_db(), TimeQuery{std::string("a.example"), 96, 24, 1});
  ASSERT_TRUE(filtered.has_value()) << schema_test_support::failure_text(filtered);
  EXPECT_EQ(filtered->buckets, (std::vector<TimeSplit>{{3718, 0}}));
  EXPECT_EQ(filtered->sites, (std::vector<TimeSiteTotal>{{"a.example", 3718, 1, {3718}}}));
}

TEST(TimeReport, ChartsTheFirstFourSitesOfAtMostFifty) {
  actor::RealHubFixture t;
  std::vector<corvane_core::time::LedgerEntry> entries;
  for (int i = 0; i < 60; ++i) {
    entries.push_back({"s" + std::to_string(100 + i) + ".example", 0, 1000 - i, 0});
  }
  ASSERT_TRUE(write_activity(*t.hub, TimeBatch{t.profile, entries, 0}));
  auto report = time_report(t.profile_db(), TimeQuery{std::nullopt, 0, 1, 2});
  ASSERT_TRUE(report.has_value());
  ASSERT_EQ(report->sites.size(), kMaxReportSites);
  EXPECT_EQ(report->sites.front().site, "s100.example");
  EXPECT_EQ(report->sites.back().site, "s149.example");
  for (std::size_t i = 0; i < report->sites.size(); ++i) {
    EXPECT_EQ(report->sites[i].series.size(), i < 4 ? 2u : 0u) << i;
  }
}

TEST(TimeReport, RefusesAQueryOutsideItsRules) {
  actor::RealHubFixture t;
  for (const auto& query : {TimeQuery{std::nullopt, 0, 12, 1}, TimeQuery{std::nullopt, 0, 1, 0},
                            TimeQuery{std::nullopt, 0, 1, 32}, TimeQuery{std::string(), 0, 1, 1},
                            TimeQuery{std::nullopt, std::int64_t{1} << 40, 1, 1}}) {
    EXPECT_EQ(schema_test_support::failure_text(time_report(t.profile_db(), query)), kInvalidTimeQuery);
  }
}

TEST(FocusDays, TotalsEachDayWithSessionsInOrder) {
  actor::RealHubFixture t;
  const FocusRecord records[] = {
      {{1000, 2000, 600, 1}, 10, true}, {{3000, 4000, 400, 1}, 10, false}, {{5000, 6000, 50, 0}, 12, false},
      {{7000, 8000, 9, 0}, 9, true},    {{9000, 9500, 7, 0}, 13, true},
  };
  for (const auto& record : records) ASSERT_TRUE(write_activity(*t.hub, record));
  auto days = focus_days(t.hub->meta(), 10, 3);
  ASSERT_TRUE(days.has_value());
  EXPECT_EQ(*days, (std::vector<FocusDayTotal>{{10, 1000, 2, 1}, {12, 50, 1, 0}}));
  EXPECT_EQ(schema_test_support::failure_text(focus_days(t.hub->meta(), 10, 0)), kInvalidFocusQuery);
  EXPECT_EQ(schema_test_support::failure_text(focus_days(t.hub->meta(), 10, 32)), kInvalidFocusQuery);
  EXPECT_EQ(focus_days(t.hub->meta(), std::numeric_limits<std::int64_t>::max() - 1, 31).value().size(), 0u);
}

}  // namespace
}  // namespace corvane_store::hub::time
