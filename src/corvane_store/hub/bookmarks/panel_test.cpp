#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_base/log.hpp"
#include "corvane_store/hub/bookmarks/bookmarks_test_support.hpp"

namespace corvane_store::hub::bookmarks {

namespace {

using corvane_core::bookmarks::BookmarkRow;

std::vector<BookmarkRow> listing(const Reply& reply) {
  const auto* listing = std::get_if<Reply::Listing>(&reply.value);
  EXPECT_NE(listing, nullptr);
  return listing == nullptr ? std::vector<BookmarkRow>{} : listing->rows;
}

std::vector<BookmarkId> ids_of(const std::vector<BookmarkRow>& rows) {
  std::vector<BookmarkId> ids;
  for (const auto& row : rows) ids.push_back(row.id);
  return ids;
}

class BookmarkPanelTest : public BookmarkTreeTest {};

TEST_F(BookmarkPanelTest, AddsAfterSiblingsWithCleanTitlesAndRefusesWrongParentsAndInput) {
  const BookmarkId news = folder(std::nullopt, "  News \n\t feeds ");
  const BookmarkId first = link(news, "", "https://example.com/a");
  const BookmarkId second = link(news, "Second\x01link", "https://example.com/b");
  check_invariants();
  const auto stored = rows();
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(stored[0].title, "News feeds");
  EXPECT_EQ(stored[1].title, "https://example.com/a");  // an empty title takes the address
  EXPECT_EQ(stored[2].title, "Second link");
  EXPECT_EQ(stored[1].position, 0);
  EXPECT_EQ(stored[2].position, 1);
  EXPECT_EQ(children(news), (std::vector<BookmarkId>{first, second}));

  struct Case {
    const char* name;
    Reply reply;
    BookmarkFault fault;
  };
  const Case cases[] = {
      {"link under a link", run(Request::AddLink{first, "x", "https://example.com/c", false}),
       BookmarkFault::Invalid},
      {"folder under a link", run(Request::AddFolder{first, "x"}), BookmarkFault::Invalid},
      {"unknown parent", run(Request::AddFolder{BookmarkId{999}, "x"}), BookmarkFault::Missing},
      {"address a tab may not load", run(Request::AddLink{std::nullopt, "x", "file:///etc/passwd", false}),
       BookmarkFault::Invalid},
      {"folder without a title", run(Request::AddFolder{std::nullopt, " \n "}), BookmarkFault::Invalid},
      {"rename to nothing", run(Request::Rename{news, "\t"}), BookmarkFault::Invalid},
      {"rename of an unknown id", run(Request::Rename{BookmarkId{999}, "x"}), BookmarkFault::Missing},
      {"remove of an unknown id", run(Request::Remove{BookmarkId{999}}), BookmarkFault::Missing},
      {"listing of a link", run(Request::List{first}), BookmarkFault::Invalid},
      {"listing of an unknown id", run(Request::List{BookmarkId{999}}), BookmarkFault::Missing},
      {"path of an unknown id", run(Request::Path{BookmarkId{999}}), BookmarkFault::Missing},
  };
  for (const auto& c : cases) EXPECT_EQ(c.reply, failed(c.fault)) << c.name;
  EXPECT_EQ(count(), 3);
}

TEST_F(BookmarkPanelTest, TheRowLimitHoldsAtFiftyThousand) {
  fill_links(std::nullopt, kMaxRows - 1);
  link(std::nullopt, "last", "https://example.com/last");
  EXPECT_EQ(count(), kMaxRows);
  EXPECT_EQ(run(Request::AddLink{std::nullopt, "one more", "https://example.com/more", false}),
            failed(BookmarkFault::Full));
  EXPECT_EQ(run(Request::AddFolder{std::nullopt, "one more"}), failed(BookmarkFault::Full));
  EXPECT_EQ(count(), kMaxRows);
}

TEST_F(BookmarkPanelTest, NestingStopsAtThirtyTwoLevels) {
  const BookmarkId level31 = chain(31);
  const BookmarkId level32 = folder(level31, "Level 32");
  EXPECT_EQ(run(Request::AddFolder{level32, "Level 33"}), failed(BookmarkFault::Full));
  EXPECT_EQ(run(Request::AddLink{level32, "deep", "https://example.com/", false}),
            failed(BookmarkFault::Full));
  link(level31, "on level 32", "https://example.com/");
  // The path lists the chain from the root level down to the row.
  const auto path = listing(run(Request::Path{level32}));
  ASSERT_EQ(path.size(), 32u);
  EXPECT_FALSE(path.front().parent.has_value());
  EXPECT_EQ(path.back().id, level32);
  EXPECT_EQ(path[30].id, level31);
  EXPECT_EQ(path[30].children, 2u);
}

TEST_F(BookmarkPanelTest, MovesRefuseCyclesAndTooDeepSubtreesAndChangeNothing) {
  const BookmarkId outer = folder(std::nullopt, "Outer");
  const BookmarkId inner = folder(outer, "Inner");
  const BookmarkId innermost = folder(inner, "Innermost");
  const auto before = rows();
  EXPECT_EQ(run(Request::Move{outer, outer, 0}), failed(BookmarkFault::Cycle));
  EXPECT_EQ(run(Request::Move{outer, inner, 0}), failed(BookmarkFault::Cycle));
  EXPECT_EQ(run(Request::Move{outer, innermost, 0}), failed(BookmarkFault::Cycle));
  EXPECT_EQ(run(Request::Move{BookmarkId{999}, std::nullopt, 0}), failed(BookmarkFault::Missing));
  EXPECT_EQ(run(Request::Move{inner, BookmarkId{999}, 0}), failed(BookmarkFault::Missing));
  EXPECT_TRUE(rows() == before);
  // The subtree of 3 levels fits under a folder of depth 29, not under one of depth 30.
  const BookmarkId level30 = chain(30);
  const auto with_chain = rows();
  const auto parent_of_30 = std::find_if(with_chain.begin(), with_chain.end(),
                                         [&](const StoredRow& row) { return row.id == level30; });
  ASSERT_NE(parent_of_30, with_chain.end());
  const BookmarkId level29 = *parent_of_30->parent;
  EXPECT_EQ(run(Request::Move{outer, level30, 0}), failed(BookmarkFault::Full));
  EXPECT_TRUE(rows() == with_chain);
  EXPECT_EQ(run(Request::Move{outer, level29, 0}), done());
  EXPECT_EQ(children(level29), (std::vector<BookmarkId>{outer, level30}));
}

TEST_F(BookmarkPanelTest, AMoveFindsItsSlotInTheDisplayedOrder) {
  struct Case {
    const char* name;
    bool moved_is_folder;
    std::uint32_t index;
    std::vector<std::string> expected;  // the target's children afterwards, by title
  };
  // The target holds, in stored order: folder A, link 1, folder B, link 2 (the panel shows A, B, 1, 2).
  const Case cases[] = {
      {"a link at 0 goes before the first link", false, 0, {"A", "moved", "1", "B", "2"}},
      {"a link at 3 goes before the second link", false, 3, {"A", "1", "B", "moved", "2"}},
      {"a link past the end goes after the last link", false, 9, {"A", "1", "B", "2", "moved"}},
      {"a folder at 1 goes before the second folder", true, 1, {"A", "1", "moved", "B", "2"}},
      {"a folder past the end goes after the last folder", true, 7, {"A", "1", "B", "moved", "2"}},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(db().exec("DELETE FROM bookmarks"));
    const BookmarkId target = folder(std::nullopt, "Target");
    folder(target, "A");
    link(target, "1", "https://example.com/1");
    folder(target, "B");
    link(target, "2", "https://example.com/2");
    const BookmarkId moved = c.moved_is_folder ? folder(std::nullopt, "moved")
                                               : link(std::nullopt, "moved", "https://example.com/m");
    EXPECT_EQ(run(Request::Move{moved, target, c.index}), done()) << c.name;
    std::vector<std::string> titles;
    std::vector<std::int64_t> positions;
    for (const auto& row : rows()) {
      if (row.parent == target) {
        titles.push_back(row.title);
        positions.push_back(row.position);
      }
    }
    EXPECT_EQ(titles, c.expected) << c.name;
    EXPECT_EQ(positions, (std::vector<std::int64_t>{0, 1, 2, 3, 4})) << c.name;
    check_invariants();
  }
  // Into a folder that holds nothing of the row's kind: the end.
  const BookmarkId only_links = folder(std::nullopt, "Only links");
  link(only_links, "x", "https://example.com/x");
  const BookmarkId sub = folder(std::nullopt, "Sub");
  EXPECT_EQ(run(Request::Move{sub, only_links, 0}), done());
  EXPECT_EQ(children(only_links).back(), sub);
}

TEST_F(BookmarkPanelTest, AListingGivesEverySubfolderAndLinksUpToFiveThousandRows) {
  const BookmarkId mixed = folder(std::nullopt, "Mixed");
  fill_links(mixed, 6'000);
  fill_folders(mixed, 10);
  const auto rows_of_mixed = listing(run(Request::List{mixed}));
  ASSERT_EQ(rows_of_mixed.size(), 5'000u);
  for (std::size_t i = 0; i < 10; ++i) EXPECT_FALSE(rows_of_mixed[i].url.has_value()) << i;
  EXPECT_TRUE(rows_of_mixed[10].url.has_value());
  EXPECT_EQ(rows_of_mixed[10].title, "Link 0");

  const BookmarkId many = folder(std::nullopt, "Many");
  fill_folders(many, 7'000);
  fill_links(many, 5);
  const auto rows_of_many = listing(run(Request::List{many}));
  ASSERT_EQ(rows_of_many.size(), 7'000u);
  EXPECT_FALSE(rows_of_many.back().url.has_value());

  const auto root = listing(run(Request::List{std::nullopt}));
  ASSERT_EQ(root.size(), 2u);
  EXPECT_EQ(root[0].children, 6'010u);
}

TEST_F(BookmarkPanelTest, SearchMatchesEveryWordLiterallyAmongLinks) {
  link(std::nullopt, "100%pure", "https://example.com/pure");
  link(std::nullopt, "100 apples", "https://example.com/apples");
  link(std::nullopt, "snake_case", "https://example.com/snake");
  link(std::nullopt, "snakeXcase", "https://example.com/other");
  folder(std::nullopt, "100% folder");
  const auto titles = [&](std::string text) {
    std::vector<std::string> out;
    for (const auto& row : listing(run(Request::Search{std::move(text)}))) out.push_back(row.title);
    return out;
  };
  EXPECT_EQ(titles("0%p"), (std::vector<std::string>{"100%pure"}));
  EXPECT_EQ(titles("e_c"), (std::vector<std::string>{"snake_case"}));
  EXPECT_EQ(titles(" 100  EXAMPLE "), (std::vector<std::string>{"100 apples", "100%pure"}));
  // A ninth word is not looked at.
  EXPECT_EQ(titles("pure pure pure pure pure pure pure pure nothing-like-this"),
            (std::vector<std::string>{"100%pure"}));
  EXPECT_EQ(run(Request::Search{" \t "}), failed(BookmarkFault::Invalid));
  EXPECT_EQ(run(Request::Search{std::string(513, 'a')}), failed(BookmarkFault::Invalid));
}

TEST_F(BookmarkPanelTest, ReuseAnswersTheStoredRowAndRemoveTakesTheSubtree) {
  const BookmarkId elsewhere = folder(std::nullopt, "Elsewhere");
  const BookmarkId stored = link(elsewhere, "Stored", "https://example.com/same");
  const BookmarkId target = folder(std::nullopt, "Target");
  EXPECT_EQ(run(Request::AddLink{target, "Again", "https://example.com/same", true}),
            (Reply{Reply::Saved{stored}}));
  EXPECT_EQ(count(), 3);
  EXPECT_EQ(run(Request::Rename{stored, " Renamed "}), done());
  const auto exported = listing(run(Request::Export{}));
  ASSERT_EQ(exported.size(), 3u);
  EXPECT_EQ(ids_of(exported), (std::vector<BookmarkId>{elsewhere, target, stored}));
  EXPECT_EQ(exported[2].title, "Renamed");
  EXPECT_EQ(exported[2].children, 0u);
  folder(elsewhere, "Sub");
  EXPECT_EQ(run(Request::Remove{elsewhere}), done());
  EXPECT_EQ(ids_of(listing(run(Request::Export{}))), (std::vector<BookmarkId>{target}));
}

TEST_F(BookmarkPanelTest, AStoreFailureIsLoggedAndAnsweredUnavailable) {
  ASSERT_TRUE(db().exec("DROP TABLE bookmarks"));
  corvane_base::log::Capture capture;
  EXPECT_EQ(run(Request::List{std::nullopt}), failed(BookmarkFault::Unavailable));
  const auto events = capture.events("bookmarks failed");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].target, "store");
  EXPECT_EQ(events[0].field("profile"), profile_.to_string());
  EXPECT_NE(events[0].field("error").find("no such table: bookmarks"), std::string_view::npos);
  ASSERT_TRUE(
      db().exec("CREATE TABLE bookmarks(id INTEGER PRIMARY KEY, parent_id INTEGER, position INTEGER, "
                "title TEXT, url TEXT, added_at INTEGER)"));
}

}  // namespace

}  // namespace corvane_store::hub::bookmarks
