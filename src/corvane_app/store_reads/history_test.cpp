// The history calls against the real store: visits brought in through the port at chosen times.

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_app/store_reads/perform.hpp"
#include "corvane_app/store_reads/reads_test_support.hpp"

namespace corvane_app::store_reads {
namespace {

using corvane_core::history::ImportedVisit;
using corvane_ipc::HistoryCall;
using corvane_ipc::HistoryRange;

constexpr ExtensionInterest kHistoryListeners{true, false, false};
constexpr ExtensionInterest kBookmarkListeners{false, true, false};

// A store holding visits of a.example (2 hours ago), b.example (30 minutes ago) and c.example (2 days ago),
// and d.example twice (10 days ago and 10 minutes ago).
struct VisitedStore : ReadsStore {
  std::int64_t now = unix_now();
  VisitedStore() {
    if (!store) return;
    const std::vector<ImportedVisit> visits = {
        {"https://d.example/", "D old", now - 10 * 86'400}, {"https://c.example/", "C", now - 2 * 86'400},
        {"https://a.example/", "A", now - 7'200},           {"https://b.example/", "B", now - 1'800},
        {"https://d.example/", "D new", now - 600},
    };
    EXPECT_EQ(store->import_history(profile, visits).answer, 5U);
  }

  std::vector<StoreReadOutcome> call(HistoryCall history_call,
                                     std::optional<ExtensionInterest> interest = {}) {
    return perform_history(*store, interest, HistoryRead{11, profile, std::move(history_call)});
  }

  // The addresses of a page read, newest first, and its next cursor.
  std::pair<std::vector<std::string>, std::optional<std::int64_t>> page(
      HistoryRange range, std::uint16_t limit, std::optional<std::string> before = {},
      std::string query = "") {
    const auto outcomes =
        call(HistoryCall{HistoryCall::Page{std::move(query), range, std::move(before), limit}});
    EXPECT_EQ(outcomes.size(), 1U);
    const auto& result = std::get<HistoryResult>(outcomes.at(0).value);
    EXPECT_EQ(result.sequence, 11U);
    const auto& rows = std::get<HistoryResult::Page>(result.answer);
    std::vector<std::string> urls;
    for (const auto& row : rows.rows) urls.push_back(row.url);
    return {urls, rows.next};
  }

  // How many visits of the address the profile keeps.
  std::int64_t count(const std::string& where) {
    const auto outcomes =
        call(HistoryCall{HistoryCall::Page{"", HistoryRange::Everything, std::nullopt, 200}});
    const auto& rows =
        std::get<HistoryResult::Page>(std::get<HistoryResult>(outcomes.at(0).value).answer).rows;
    return std::count_if(rows.begin(), rows.end(), [&](const auto& row) { return row.url == where; });
  }
};

using Urls = std::vector<std::string>;

TEST(StoreReadsHistory, PagesReachBackByTheirRange) {
  VisitedStore f;
  ASSERT_TRUE(f.store);
  EXPECT_EQ(f.page(HistoryRange::Hour, 50).first, (Urls{"https://d.example/", "https://b.example/"}));
  EXPECT_EQ(f.page(HistoryRange::Day, 50).first,
            (Urls{"https://d.example/", "https://b.example/", "https://a.example/"}));
  EXPECT_EQ(f.page(HistoryRange::Week, 50).first,
            (Urls{"https://d.example/", "https://b.example/", "https://a.example/", "https://c.example/"}));
  EXPECT_EQ(f.page(HistoryRange::Everything, 50).first.size(), 5U);
  EXPECT_EQ(f.page(HistoryRange::Everything, 50, std::nullopt, "D").first,
            (Urls{"https://d.example/", "https://d.example/"}));
}

TEST(StoreReadsHistory, AFullPageCarriesTheCursorOfItsLastRow) {
  VisitedStore f;
  ASSERT_TRUE(f.store);
  const auto [first, next] = f.page(HistoryRange::Everything, 2);
  EXPECT_EQ(first, (Urls{"https://d.example/", "https://b.example/"}));
  ASSERT_TRUE(next.has_value());
  const auto [second, after_second] = f.page(HistoryRange::Everything, 2, std::to_string(*next));
  EXPECT_EQ(second, (Urls{"https://a.example/", "https://c.example/"}));
  ASSERT_TRUE(after_second.has_value());
  const auto [third, after_third] = f.page(HistoryRange::Everything, 2, std::to_string(*after_second));
  EXPECT_EQ(third, (Urls{"https://d.example/"}));
  EXPECT_FALSE(after_third.has_value());
  // A page of exactly the limit carries a cursor even when nothing follows; the next page is empty.
  const auto [last, after_last] = f.page(HistoryRange::Hour, 2);
  EXPECT_EQ(last.size(), 2U);
  ASSERT_TRUE(after_last.has_value());
  const auto [empty, after_empty] = f.page(HistoryRange::Hour, 2, std::to_string(*after_last));
  EXPECT_TRUE(empty.empty());
  EXPECT_FALSE(after_empty.has_value());
}

TEST(StoreReadsHistory, ACursorThatDoesNotReadStartsFromTheNewest) {
  VisitedStore f;
  ASSERT_TRUE(f.store);
  const Urls newest = {"https://d.example/", "https://b.example/"};
  for (const char* before : {"", "+", "-", "12a", "99999999999999999999"}) {
    EXPECT_EQ(f.page(HistoryRange::Everything, 2, std::string(before)).first, newest) << before;
  }
  // A cursor with a sign reads as its number.
  const auto [first, next] = f.page(HistoryRange::Everything, 1);
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ(f.page(HistoryRange::Everything, 1, "+" + std::to_string(*next)).first,
            (Urls{"https://b.example/"}));
}

TEST(StoreReadsHistory, CursorTextReading) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> cursor;
  };
  const std::vector<Case> cases = {
      {"42", 42},
      {"+42", 42},
      {"-42", -42},
      {"0042", 42},
      {"0", 0},
      {"-0", 0},
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"+-1", std::nullopt},
      {"1a", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(read_cursor(c.text), c.cursor) << '"' << c.text << '"';
}

TEST(StoreReadsHistory, RangesReachBackFromNow) {
  EXPECT_EQ(range_start(HistoryRange::Hour, 1'000'000), 1'000'000 - 3'600);
  EXPECT_EQ(range_start(HistoryRange::Day, 1'000'000), 1'000'000 - 86'400);
  EXPECT_EQ(range_start(HistoryRange::Week, 1'000'000), 1'000'000 - 604'800);
  EXPECT_EQ(range_start(HistoryRange::Everything, 1'000'000), std::nullopt);
}

TEST(StoreReadsHistory, ForgetRemovesAndTellsListeningExtensions) {
  struct Case {
    std::optional<ExtensionInterest> interest;
    bool told;
  };
  for (const Case c :
       {Case{std::nullopt, false}, Case{kBookmarkListeners, false}, Case{kHistoryListeners, true}}) {
    VisitedStore f;
    ASSERT_TRUE(f.store);
    const auto outcomes =
        f.call(HistoryCall{HistoryCall::Forget{{"https://d.example/", "https://e.example/"}}}, c.interest);
    ASSERT_EQ(outcomes.size(), c.told ? 2U : 1U);
    EXPECT_EQ(outcomes[0], (StoreReadOutcome{HistoryResult{11, f.profile, HistoryResult::Removed{2}}}));
    if (c.told) {
      EXPECT_EQ(outcomes[1], (StoreReadOutcome{ExtensionChanged{
                                 f.profile, ExtensionChange{ExtensionChange::VisitsRemoved{
                                                {"https://d.example/", "https://e.example/"}, false}}}}));
      EXPECT_EQ(change_kind(std::get<ExtensionChanged>(outcomes[1].value).change), 6U);
    }
    EXPECT_EQ(f.count("https://d.example/"), 0);
    EXPECT_EQ(f.count("https://a.example/"), 1);
  }
}

TEST(StoreReadsHistory, ClearRemovesTheRangeAndCountsBothSteps) {
  struct Case {
    const char* name;
    HistoryCall call;
    std::optional<ExtensionInterest> interest;
    std::uint32_t count;
    std::optional<ExtensionChange::VisitsRemoved> change;
    std::size_t left;
  };
  const std::vector<Case> cases = {
      {"last hour", HistoryCall{HistoryCall::Clear{HistoryRange::Hour}}, std::nullopt, 2, std::nullopt, 3},
      {"last hour, extensions listen", HistoryCall{HistoryCall::Clear{HistoryRange::Hour}}, kHistoryListeners,
       2,
       // d.example keeps its older visit, so only b.example is left without any.
       ExtensionChange::VisitsRemoved{{"https://b.example/"}, false}, 3},
      {"last day, bookmark listeners only", HistoryCall{HistoryCall::Clear{HistoryRange::Day}},
       kBookmarkListeners, 3, std::nullopt, 2},
      {"everything, extensions listen", HistoryCall{HistoryCall::Clear{HistoryRange::Everything}},
       kHistoryListeners, 5, ExtensionChange::VisitsRemoved{{}, true}, 0},
      {"everything", HistoryCall{HistoryCall::Clear{HistoryRange::Everything}}, std::nullopt, 5, std::nullopt,
       0},
  };
  for (const auto& c : cases) {
    VisitedStore f;
    ASSERT_TRUE(f.store);
    const auto outcomes = f.call(c.call, c.interest);
    ASSERT_EQ(outcomes.size(), c.change ? 2U : 1U) << c.name;
    EXPECT_EQ(outcomes[0], (StoreReadOutcome{HistoryResult{11, f.profile, HistoryResult::Removed{c.count}}}))
        << c.name;
    if (c.change) {
      EXPECT_EQ(outcomes[1], (StoreReadOutcome{ExtensionChanged{f.profile, ExtensionChange{*c.change}}}))
          << c.name;
    }
    EXPECT_EQ(f.page(HistoryRange::Everything, 50).first.size(), c.left) << c.name;
  }
}

TEST(StoreReadsHistory, ClearSinceRemovesFromItsStart) {
  VisitedStore f;
  ASSERT_TRUE(f.store);
  const auto outcomes = f.call(HistoryCall{HistoryCall::ClearSince{f.now - 3 * 86'400}}, kHistoryListeners);
  ASSERT_EQ(outcomes.size(), 2U);
  EXPECT_EQ(outcomes[0], (StoreReadOutcome{HistoryResult{11, f.profile, HistoryResult::Removed{4}}}));
  const auto& change = std::get<ExtensionChanged>(outcomes[1].value).change;
  auto removed = std::get<ExtensionChange::VisitsRemoved>(change.value);
  std::sort(removed.urls.begin(), removed.urls.end());
  EXPECT_EQ(removed.urls, (Urls{"https://a.example/", "https://b.example/", "https://c.example/"}));
  EXPECT_EQ(f.page(HistoryRange::Everything, 50).first, (Urls{"https://d.example/"}));
}

TEST(StoreReadsHistory, AFailedStoreCallIsAHistoryFailure) {
  ReadsStore f;
  ASSERT_TRUE(f.store);
  const auto stranger = corvane_core::ids::ProfileId::generate();
  const std::vector<HistoryCall> calls = {
      HistoryCall{HistoryCall::Page{"", HistoryRange::Everything, std::nullopt, 10}},
      HistoryCall{HistoryCall::Forget{{"https://a.example/"}}},
      HistoryCall{HistoryCall::Clear{HistoryRange::Day}},
  };
  for (const auto& call : calls) {
    const auto outcomes = perform_history(*f.store, std::nullopt, HistoryRead{5, stranger, call});
    ASSERT_EQ(outcomes.size(), 1U);
    EXPECT_EQ(outcomes[0], (StoreReadOutcome{HistoryFailure{5, stranger}}));
    EXPECT_EQ(result_kind(outcomes[0]), 5U);
  }
}

}  // namespace
}  // namespace corvane_app::store_reads
