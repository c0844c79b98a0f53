#include "corvane_app/store_reads/queue.hpp"

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace corvane_app::store_reads {
namespace {

using corvane_core::ids::ItemId;
using corvane_core::ids::ProfileId;
using corvane_ipc::HistoryCall;
using corvane_ipc::HistoryRange;

const ProfileId kProfile = ProfileId::generate();

// A short label of a read, naming its kind and the number or text that tells it apart.
std::string label(const StoreRead& read) {
  return std::visit(
      [](const auto& value) -> std::string {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, SuggestionsRead>) {
          return "suggest:" + value.text;
        } else if constexpr (std::is_same_v<T, TabIconRead>) {
          return "tab:" + value.page_url;
        } else if constexpr (std::is_same_v<T, IconBatchRead>) {
          return "batch:" + std::to_string(value.generation);
        } else if constexpr (std::is_same_v<T, SiteIconsRead>) {
          return "sites:" + std::to_string(value.sequence);
        } else if constexpr (std::is_same_v<T, HistoryRead>) {
          return "history:" + std::to_string(value.sequence);
        } else if constexpr (std::is_same_v<T, BookmarksRead>) {
          return "bookmarks:" + std::to_string(value.sequence);
        } else if constexpr (std::is_same_v<T, ImportRead>) {
          return "import:" + std::to_string(value.sequence);
        } else if constexpr (std::is_same_v<T, ExportRead>) {
          return "export:" + std::to_string(value.sequence);
        } else {
          return "extension:" + std::to_string(value.sequence);
        }
      },
      read.value);
}

HistoryCall valid_page() {
  return HistoryCall{HistoryCall::Page{"", HistoryRange::Everything, std::nullopt, 10}};
}

// The tabs the tests ask icons for, each with a fixed id.
ItemId tab(int n) {
  static std::vector<ItemId> tabs = [] {
    std::vector<ItemId> made;
    for (int i = 0; i < 70; ++i) made.push_back(ItemId::generate());
    return made;
  }();
  return tabs.at(static_cast<std::size_t>(n));
}

TabIconRead tab_icon(int n, std::string page) {
  return TabIconRead{tab(n), 1, kProfile, std::move(page), {}};
}

// Takes every pending read in turn, each released before the next is taken.
std::vector<std::string> drain(ReadQueue& queue) {
  std::vector<std::string> taken;
  while (queue.pending() > 0) {
    auto read = queue.take();
    if (!read) break;
    taken.push_back(label(read->read));
    EXPECT_TRUE(queue.busy());
    read->lease.release();
    EXPECT_FALSE(queue.busy());
  }
  return taken;
}

struct Step {
  std::string name;
  std::function<bool(ReadQueue&)> run;
  bool accepted;
  std::size_t pending;  // how many reads wait afterwards
};

void run_steps(ReadQueue& queue, const std::vector<Step>& steps) {
  for (const auto& step : steps) {
    EXPECT_EQ(step.run(queue), step.accepted) << step.name;
    EXPECT_EQ(queue.pending(), step.pending) << step.name;
    EXPECT_FALSE(queue.busy()) << step.name;
  }
}

TEST(ReadQueue, BoundsRefuseAndKeepNothing) {
  auto queue = ReadQueue::create();
  std::vector<Step> steps;
  for (int i = 1; i <= 8; ++i) {
    steps.push_back({"ordinary " + std::to_string(i),
                     [i](ReadQueue& q) {
                       return q.submit_export(ExportRead{static_cast<Sequence>(i), kProfile});
                     },
                     true, static_cast<std::size_t>(i)});
  }
  steps.push_back(
      {"ninth ordinary", [](ReadQueue& q) { return q.submit_history(9, kProfile, valid_page()); }, false, 8});
  for (int i = 1; i <= 16; ++i) {
    steps.push_back({"extension " + std::to_string(i),
                     [i](ReadQueue& q) {
                       return q.submit_extension_data(static_cast<Sequence>(i), kProfile,
                                                      VisitReport{"https://a/"});
                     },
                     true, 8 + static_cast<std::size_t>(i)});
  }
  steps.push_back(
      {"17th extension",
       [](ReadQueue& q) { return q.submit_extension_data(17, kProfile, VisitReport{"https://a/"}); }, false,
       24});
  for (int i = 1; i <= 8; ++i) {
    steps.push_back({"site icons " + std::to_string(i),
                     [i](ReadQueue& q) {
                       return q.submit_site_icons(SiteIconsRead{static_cast<Sequence>(i), kProfile, {}});
                     },
                     true, 24 + static_cast<std::size_t>(i)});
  }
  steps.push_back({"ninth site icons",
                   [](ReadQueue& q) {
                     return q.submit_site_icons(SiteIconsRead{9, kProfile, {}});
                   },
                   false, 32});
  for (int i = 0; i < 64; ++i) {
    steps.push_back({"tab " + std::to_string(i),
                     [i](ReadQueue& q) { return q.submit_tab_icon(tab_icon(i, "p" + std::to_string(i))); },
                     true, 33 + static_cast<std::size_t>(i)});
  }
  steps.push_back(
      {"65th tab", [](ReadQueue& q) { return q.submit_tab_icon(tab_icon(64, "p64")); }, false, 96});
  steps.push_back(
      {"a waiting tab again", [](ReadQueue& q) { return q.submit_tab_icon(tab_icon(3, "p3b")); }, true, 96});
  steps.push_back(
      {"513 batch keys",
       [](ReadQueue& q) {
         return q.submit_icon_batch(IconBatchRead{1, kProfile, std::vector<std::string>(513, "k"), 0});
       },
       false, 96});
  steps.push_back(
      {"512 batch keys",
       [](ReadQueue& q) {
         return q.submit_icon_batch(IconBatchRead{1, kProfile, std::vector<std::string>(512, "k"), 0});
       },
       true, 97});
  steps.push_back(
      {"513 site addresses",
       [](ReadQueue& q) {
         return q.submit_site_icons(SiteIconsRead{10, kProfile, std::vector<std::string>(513, "u")});
       },
       false, 97});
  run_steps(*queue, steps);
}

TEST(ReadQueue, HistoryAndBookmarkCallsMustPassTheirChecks) {
  auto queue = ReadQueue::create();
  const std::vector<Step> steps = {
      {"valid page", [](ReadQueue& q) { return q.submit_history(1, kProfile, valid_page()); }, true, 1},
      {"page with limit 0",
       [](ReadQueue& q) {
         return q.submit_history(2, kProfile, HistoryCall{HistoryCall::Page{"", HistoryRange::Day, {}, 0}});
       },
       false, 1},
      {"page with cursor 0",
       [](ReadQueue& q) {
         return q.submit_history(2, kProfile, HistoryCall{HistoryCall::Page{"", HistoryRange::Day, "0", 5}});
       },
       false, 1},
      {"closed tabs (the shell's own)",
       [](ReadQueue& q) { return q.submit_history(2, kProfile, HistoryCall{HistoryCall::ClosedTabs{}}); },
       false, 1},
      {"reopen (the shell's own)",
       [](ReadQueue& q) {
         return q.submit_history(2, kProfile,
                                 HistoryCall{HistoryCall::ReopenClosed{"01J9ZKQ4Y8V3W6T2R5N7M0P1PR"}});
       },
       false, 1},
      {"clear since",
       [](ReadQueue& q) { return q.submit_history(2, kProfile, HistoryCall{HistoryCall::ClearSince{7}}); },
       true, 2},
      {"invalid bookmark call",
       [](ReadQueue& q) {
         return q.submit_bookmarks(
             BookmarksRead{3, kProfile, corvane_ipc::BookmarkCall{corvane_ipc::BookmarkCall::Remove{"0"}}});
       },
       false, 2},
      {"valid bookmark call",
       [](ReadQueue& q) {
         return q.submit_bookmarks(
             BookmarksRead{3, kProfile, corvane_ipc::BookmarkCall{corvane_ipc::BookmarkCall::Remove{"4"}}});
       },
       true, 3},
      {"the shell's own bookmark, unchecked",
       [](ReadQueue& q) {
         return q.submit_bookmarks(BookmarksRead{4, kProfile, TabBookmark{"", ""}});
       },
       true, 4},
  };
  run_steps(*queue, steps);
  EXPECT_EQ(drain(*queue),
            (std::vector<std::string>{"history:1", "history:2", "bookmarks:3", "bookmarks:4"}));
}

TEST(ReadQueue, ReadsAreTakenInTheirOrder) {
  auto queue = ReadQueue::create();
  // Submitted in an order unlike the one they are taken in.
  ASSERT_TRUE(queue->submit_site_icons(SiteIconsRead{1, kProfile, {}}));
  ASSERT_TRUE(queue->submit_tab_icon(tab_icon(0, "first")));
  ASSERT_TRUE(queue->submit_tab_icon(tab_icon(1, "second")));
  ASSERT_TRUE(queue->submit_icon_batch(IconBatchRead{5, kProfile, {}, 0}));
  ASSERT_TRUE(queue->submit_extension_data(7, kProfile, VisitReport{"https://a/"}));
  ASSERT_TRUE(queue->submit_import(ImportRead{2, kProfile, ImportedHistory{}}));
  ASSERT_TRUE(queue->submit_export(ExportRead{3, kProfile, ExportKind::HistoryCsv}));
  ASSERT_TRUE(queue->submit_suggestions(SuggestionsRead{true, true, 1, kProfile, "old", ""}));
  ASSERT_TRUE(queue->submit_extension_data(8, kProfile, VisitReport{"https://b/"}));
  ASSERT_TRUE(queue->submit_site_icons(SiteIconsRead{2, kProfile, {}}));
  // Replacements: the newer suggestion and batch; the first tab's newer read keeps its turn.
  ASSERT_TRUE(queue->submit_suggestions(SuggestionsRead{true, true, 2, kProfile, "new", ""}));
  ASSERT_TRUE(queue->submit_icon_batch(IconBatchRead{6, kProfile, {}, 0}));
  ASSERT_TRUE(queue->submit_tab_icon(tab_icon(0, "first-again")));
  EXPECT_EQ(queue->pending(), 10U);
  EXPECT_EQ(drain(*queue),
            (std::vector<std::string>{"suggest:new", "import:2", "export:3", "extension:7", "extension:8",
                                      "batch:6", "tab:first-again", "tab:second", "sites:1", "sites:2"}));
}

TEST(ReadQueue, SubmitByKindFollowsTheSameRules) {
  auto queue = ReadQueue::create();
  EXPECT_TRUE(queue->submit(StoreRead{SuggestionsRead{false, true, 1, kProfile, "a", ""}}));
  EXPECT_TRUE(queue->submit(StoreRead{HistoryRead{2, kProfile, valid_page()}}));
  EXPECT_FALSE(queue->submit(StoreRead{HistoryRead{3, kProfile, HistoryCall{HistoryCall::ClosedTabs{}}}}));
  EXPECT_TRUE(queue->submit(StoreRead{TabIconRead{tab(0), 1, kProfile, "t", {}}}));
  EXPECT_TRUE(queue->submit(StoreRead{ExtensionDataRead{4, kProfile, VisitReport{"https://a/"}}}));
  EXPECT_EQ(drain(*queue), (std::vector<std::string>{"suggest:a", "history:2", "extension:4", "tab:t"}));
}

TEST(ReadQueue, CancelledTabIconIsNeverTaken) {
  auto queue = ReadQueue::create();
  ASSERT_TRUE(queue->submit_tab_icon(tab_icon(0, "a")));
  ASSERT_TRUE(queue->submit_tab_icon(tab_icon(1, "b")));
  ASSERT_TRUE(queue->submit_tab_icon(tab_icon(2, "c")));
  queue->cancel_tab_icon(tab(1));
  queue->cancel_tab_icon(tab(9));  // never asked: nothing happens
  EXPECT_EQ(queue->pending(), 2U);
  // A cancelled tab that asks again waits behind the others.
  ASSERT_TRUE(queue->submit_tab_icon(tab_icon(1, "b2")));
  EXPECT_EQ(drain(*queue), (std::vector<std::string>{"tab:a", "tab:c", "tab:b2"}));
}

TEST(ReadQueue, CancellingFreesATabPlace) {
  auto queue = ReadQueue::create();
  for (int i = 0; i < 64; ++i) ASSERT_TRUE(queue->submit_tab_icon(tab_icon(i, "p")));
  EXPECT_FALSE(queue->submit_tab_icon(tab_icon(64, "p")));
  queue->cancel_tab_icon(tab(10));
  EXPECT_TRUE(queue->submit_tab_icon(tab_icon(64, "p")));
  EXPECT_EQ(queue->pending(), 64U);
}

TEST(ReadQueue, InterestKeepsOnlyProfilesThatListen) {
  auto queue = ReadQueue::create();
  const ProfileId other = ProfileId::generate();
  EXPECT_EQ(queue->interest(kProfile), std::nullopt);
  struct Case {
    ExtensionInterest set;
    std::optional<ExtensionInterest> read_back;
  };
  const std::vector<Case> cases = {
      {{true, false, false}, ExtensionInterest{true, false, false}},
      {{false, true, true}, ExtensionInterest{false, true, true}},
      {{false, false, true}, ExtensionInterest{false, false, true}},
      {{false, false, false}, std::nullopt},
  };
  for (const auto& c : cases) {
    queue->set_interest(kProfile, c.set);
    EXPECT_EQ(queue->interest(kProfile), c.read_back);
    EXPECT_EQ(queue->interest(other), std::nullopt);
  }
}

TEST(ReadQueue, QuiesceWithoutAReadInFlightAnswersAtOnce) {
  auto queue = ReadQueue::create();
  ASSERT_TRUE(queue->submit_export(ExportRead{1, kProfile, ExportKind::HistoryCsv}));
  ASSERT_TRUE(queue->submit_tab_icon(tab_icon(0, "a")));
  // A deadline already passed: nothing is in flight, so there is nothing to wait for.
  EXPECT_TRUE(queue->quiesce_until(corvane_base::Clock::now() - std::chrono::seconds(1)));
  EXPECT_EQ(queue->pending(), 0U);
  EXPECT_FALSE(queue->submit_export(ExportRead{2, kProfile, ExportKind::HistoryCsv}));
  EXPECT_FALSE(queue->submit_suggestions(SuggestionsRead{}));
  EXPECT_FALSE(queue->submit_tab_icon(tab_icon(0, "a")));
  EXPECT_EQ(queue->pending(), 0U);
}

TEST(ReadQueue, QuiesceWaitsForTheReadInFlight) {
  auto queue = ReadQueue::create();
  ASSERT_TRUE(queue->submit_export(ExportRead{1, kProfile, ExportKind::HistoryCsv}));
  ASSERT_TRUE(queue->submit_export(ExportRead{2, kProfile, ExportKind::HistoryCsv}));
  auto taken = queue->take();
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(label(taken->read), "export:1");

  // The read stays in flight past a near deadline: not quiesced, and the waiting read is dropped.
  EXPECT_FALSE(queue->quiesce_until(corvane_base::deadline_after(std::chrono::milliseconds(2))));
  EXPECT_TRUE(queue->busy());
  EXPECT_EQ(queue->pending(), 0U);

  // A quiesce waiting on another thread returns once the lease goes.
  bool quiesced = false;
  std::thread waiter(
      [&] { quiesced = queue->quiesce_until(corvane_base::deadline_after(std::chrono::seconds(30))); });
  taken->lease.release();
  waiter.join();
  EXPECT_TRUE(quiesced);
  EXPECT_FALSE(queue->busy());
}

TEST(ReadQueue, ALeaseDroppedUnreleasedEndsTheRead) {
  auto queue = ReadQueue::create();
  ASSERT_TRUE(queue->submit_export(ExportRead{1, kProfile, ExportKind::HistoryCsv}));
  {
    auto taken = queue->take();
    ASSERT_TRUE(taken.has_value());
    Lease moved = std::move(taken->lease);
    EXPECT_TRUE(queue->busy());
  }
  EXPECT_FALSE(queue->busy());
  EXPECT_TRUE(queue->quiesce_until(corvane_base::Clock::now()));
}

TEST(ReadQueue, CloseEndsTheReaderAndRefusesEverything) {
  auto queue = ReadQueue::create();
  ASSERT_TRUE(queue->submit_export(ExportRead{1, kProfile, ExportKind::HistoryCsv}));
  ASSERT_TRUE(queue->submit_tab_icon(tab_icon(0, "a")));
  ASSERT_TRUE(queue->submit_suggestions(SuggestionsRead{}));
  queue->close();
  EXPECT_EQ(queue->pending(), 0U);
  EXPECT_FALSE(queue->take().has_value());
  EXPECT_FALSE(queue->submit_export(ExportRead{2, kProfile, ExportKind::HistoryCsv}));
  EXPECT_FALSE(queue->submit_extension_data(3, kProfile, VisitReport{"https://a/"}));
  EXPECT_FALSE(queue->submit_icon_batch(IconBatchRead{}));
  EXPECT_EQ(queue->pending(), 0U);
  // A quiesce after the close has nothing in flight to wait for.
  EXPECT_TRUE(queue->quiesce_until(corvane_base::Clock::now()));
}

TEST(ReadQueue, CloseWakesAWaitingReader) {
  auto queue = ReadQueue::create();
  bool ended = false;
  std::thread reader([&] { ended = !queue->take().has_value(); });
  queue->close();
  reader.join();
  EXPECT_TRUE(ended);
}

TEST(ReadQueue, AQuiescedQueueGivesTheReaderNothingUntilClosed) {
  auto queue = ReadQueue::create();
  EXPECT_TRUE(queue->quiesce_until(corvane_base::Clock::now()));
  std::vector<std::string> taken;
  std::thread reader([&] {
    while (auto read = queue->take()) taken.push_back(label(read->read));
  });
  EXPECT_FALSE(queue->submit_export(ExportRead{1, kProfile, ExportKind::HistoryCsv}));
  queue->close();
  reader.join();
  EXPECT_TRUE(taken.empty());
}

}  // namespace
}  // namespace corvane_app::store_reads
