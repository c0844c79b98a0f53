// The web extensions' calls and visit reports against the real store.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_app/store_reads/perform.hpp"
#include "corvane_app/store_reads/reads_test_support.hpp"

namespace corvane_app::store_reads {
namespace {

using corvane_core::bookmarks::BookmarkChange;
using corvane_core::bookmarks::BookmarkReply;
using corvane_core::bookmarks::BookmarkRequest;
using corvane_core::history::ExtensionHistoryReply;
using corvane_core::history::ExtensionHistoryRequest;

constexpr ExtensionInterest kListensToAll{true, true, false};

struct ExtensionStore : ReadsStore {
  ExtensionStore() {
    if (!store) return;
    EXPECT_EQ(store
                  ->import_history(profile, {{"https://seen.example/", "Seen", 1'700'000'000},
                                             {"https://seen.example/", "Seen again", 1'700'000'100},
                                             {"https://other.example/", "Other", 1'700'000'200}})
                  .answer,
              3U);
  }
  std::vector<StoreReadOutcome> run(ExtensionDataRequest request, std::optional<ExtensionInterest> interest) {
    return perform_extension_data(*store, interest, ExtensionDataRead{21, profile, std::move(request)});
  }
};

const ExtensionDataResult& data_result(const std::vector<StoreReadOutcome>& outcomes) {
  EXPECT_FALSE(outcomes.empty());
  EXPECT_EQ(result_kind(outcomes.at(0)), 9U);
  return std::get<ExtensionDataResult>(outcomes.at(0).value);
}

TEST(StoreReadsExtensionData, BookmarkCallsAnswerAndTellTheirChange) {
  ExtensionStore f;
  ASSERT_TRUE(f.store);
  const auto created = f.run(
      BookmarkRequest{BookmarkRequest::Create{std::nullopt, std::nullopt, "Made", "https://made.example/"}},
      kListensToAll);
  ASSERT_EQ(created.size(), 2U);
  const auto& result = data_result(created);
  EXPECT_EQ(result.sequence, 21U);
  const auto& reply = std::get<BookmarkReply>(result.answer);
  EXPECT_FALSE(std::holds_alternative<BookmarkReply::Failed>(reply.value));
  const auto& change = std::get<ExtensionChanged>(created[1].value);
  const auto& node =
      std::get<BookmarkChange::Created>(std::get<ExtensionChange::Bookmark>(change.change.value).change.value)
          .node;
  EXPECT_EQ(node.title, "Made");
  EXPECT_EQ(node.url, "https://made.example/");

  // A read tells nothing; neither does a write when no extension listens for bookmarks.
  EXPECT_EQ(f.run(BookmarkRequest{BookmarkRequest::Recent{5}}, kListensToAll).size(), 1U);
  EXPECT_EQ(f.run(BookmarkRequest{BookmarkRequest::Create{std::nullopt, std::nullopt, "Quiet",
                                                          "https://quiet.example/"}},
                  ExtensionInterest{true, false, true})
                .size(),
            1U);
  const auto recent = f.run(BookmarkRequest{BookmarkRequest::Recent{5}}, std::nullopt);
  const auto& nodes =
      std::get<BookmarkReply::Nodes>(std::get<BookmarkReply>(data_result(recent).answer).value);
  EXPECT_EQ(nodes.nodes.size(), 2U);
}

TEST(StoreReadsExtensionData, HistoryRemovalsAreToldWhenTheyRemovedSomething) {
  ExtensionStore f;
  ASSERT_TRUE(f.store);
  // Nothing to remove: answered, nothing told.
  const auto nothing = f.run(
      ExtensionHistoryRequest{ExtensionHistoryRequest::DeleteUrl{"https://never.example/"}}, kListensToAll);
  ASSERT_EQ(nothing.size(), 1U);
  EXPECT_EQ(std::get<ExtensionHistoryReply>(data_result(nothing).answer),
            (ExtensionHistoryReply{ExtensionHistoryReply::Removed{{}, false, 0}}));
  // Not listening: answered, nothing told.
  EXPECT_EQ(f.run(ExtensionHistoryRequest{ExtensionHistoryRequest::DeleteUrl{"https://other.example/"}},
                  ExtensionInterest{false, true, false})
                .size(),
            1U);
  // Listening: the removal follows the answer.
  const auto removed = f.run(
      ExtensionHistoryRequest{ExtensionHistoryRequest::DeleteUrl{"https://seen.example/"}}, kListensToAll);
  ASSERT_EQ(removed.size(), 2U);
  EXPECT_EQ(std::get<ExtensionHistoryReply>(data_result(removed).answer),
            (ExtensionHistoryReply{ExtensionHistoryReply::Removed{{"https://seen.example/"}, false, 2}}));
  EXPECT_EQ(removed[1],
            (StoreReadOutcome{ExtensionChanged{f.profile, ExtensionChange{ExtensionChange::VisitsRemoved{
                                                              {"https://seen.example/"}, false}}}}));
  // Everything: all history is told as changed, even with nothing left to remove.
  const auto all = f.run(ExtensionHistoryRequest{ExtensionHistoryRequest::DeleteAll{}}, kListensToAll);
  ASSERT_EQ(all.size(), 2U);
  EXPECT_EQ(all[1], (StoreReadOutcome{ExtensionChanged{
                        f.profile, ExtensionChange{ExtensionChange::VisitsRemoved{{}, true}}}}));
  // A search tells nothing.
  EXPECT_EQ(
      f.run(ExtensionHistoryRequest{ExtensionHistoryRequest::Search{"", 0, 2'000'000'000, 10}}, kListensToAll)
          .size(),
      1U);
}

TEST(StoreReadsExtensionData, AVisitReportTellsTheVisitedItemOnly) {
  ExtensionStore f;
  ASSERT_TRUE(f.store);
  const auto told = f.run(VisitReport{"https://seen.example/"}, kListensToAll);
  ASSERT_EQ(told.size(), 1U);
  EXPECT_EQ(result_kind(told[0]), 10U);
  const auto& change = std::get<ExtensionChanged>(told[0].value).change;
  EXPECT_EQ(change_kind(change), 5U);
  const auto& item = std::get<ExtensionChange::Visited>(change.value).item;
  EXPECT_EQ(item.url, "https://seen.example/");
  EXPECT_EQ(item.title, "Seen again");
  EXPECT_EQ(item.visits, 2U);
  EXPECT_EQ(item.latest, 1'700'000'100);
  // Nobody listens, or the address has no visit: nothing is posted at all.
  EXPECT_TRUE(f.run(VisitReport{"https://seen.example/"}, ExtensionInterest{false, true, true}).empty());
  EXPECT_TRUE(f.run(VisitReport{"https://never.example/"}, kListensToAll).empty());
}

TEST(StoreReadsExtensionData, AStoreThatFailsAnswersItsFailure) {
  ExtensionStore f;
  ASSERT_TRUE(f.store);
  const auto stranger = corvane_core::ids::ProfileId::generate();
  const auto history = perform_extension_data(
      *f.store, kListensToAll,
      ExtensionDataRead{3, stranger, ExtensionHistoryRequest{ExtensionHistoryRequest::DeleteAll{}}});
  EXPECT_EQ(history, (std::vector<StoreReadOutcome>{StoreReadOutcome{ExtensionDataResult{
                         3, stranger, ExtensionHistoryReply{ExtensionHistoryReply::Unavailable{}}}}}));
  const auto bookmarks = perform_extension_data(
      *f.store, kListensToAll, ExtensionDataRead{4, stranger, BookmarkRequest{BookmarkRequest::Recent{3}}});
  EXPECT_EQ(bookmarks, (std::vector<StoreReadOutcome>{StoreReadOutcome{
                           ExtensionDataResult{4, stranger, corvane_core::bookmarks::unavailable_reply()}}}));
}

}  // namespace
}  // namespace corvane_app::store_reads
