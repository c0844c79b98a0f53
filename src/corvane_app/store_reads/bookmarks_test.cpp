// The bookmark calls against the real store.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_app/store_reads/perform.hpp"
#include "corvane_app/store_reads/reads_test_support.hpp"

namespace corvane_app::store_reads {
namespace {

using corvane_core::bookmarks::BookmarkChange;
using corvane_core::bookmarks::BookmarkFault;
using corvane_core::bookmarks::BookmarkId;
using corvane_ipc::BookmarkCall;

struct BookmarkedStore : ReadsStore {
  Sequence next = 1;

  std::vector<StoreReadOutcome> run(std::variant<BookmarkCall, TabBookmark> call,
                                    std::optional<ExtensionInterest> interest = {}) {
    return perform_bookmarks(*store, interest, BookmarksRead{next++, profile, std::move(call)});
  }
  BookmarkAnswer answer(std::variant<BookmarkCall, TabBookmark> call) {
    const auto outcomes = run(std::move(call));
    EXPECT_EQ(outcomes.size(), 1U);
    const auto& result = std::get<BookmarkResult>(outcomes.at(0).value);
    EXPECT_EQ(result.sequence, next - 1);
    EXPECT_EQ(result.profile, profile);
    return result.answer;
  }
  // The id an add answered.
  BookmarkId added(BookmarkCall call) {
    const auto saved = answer(std::move(call));
    const auto* id = std::get_if<BookmarkAnswer::Saved>(&saved.value);
    EXPECT_TRUE(id != nullptr && id->id.has_value());
    return id != nullptr && id->id ? *id->id : 0;
  }
};

std::vector<std::string> titles(const std::vector<corvane_core::bookmarks::BookmarkRow>& rows) {
  std::vector<std::string> out;
  for (const auto& row : rows) out.push_back(row.title);
  return out;
}

using Titles = std::vector<std::string>;

BookmarkAnswer failed_with(BookmarkFault fault) {
  return BookmarkAnswer{BookmarkAnswer::Failed{fault}};
}
BookmarkAnswer saved_without_id() {
  return BookmarkAnswer{BookmarkAnswer::Saved{}};
}

TEST(StoreReadsBookmarks, ListsRevealsAndSearches) {
  BookmarkedStore f;
  ASSERT_TRUE(f.store);
  const auto work = f.added(BookmarkCall{BookmarkCall::AddFolder{std::nullopt, "Work"}});
  const auto deep = f.added(BookmarkCall{BookmarkCall::AddFolder{std::to_string(work), "Deep"}});
  const auto docs =
      f.added(BookmarkCall{BookmarkCall::AddLink{std::to_string(deep), "Docs", "docs.example/a"}});
  f.added(BookmarkCall{BookmarkCall::AddLink{std::nullopt, "Top", "https://top.example/"}});

  // The top level: no folder, no path.
  const auto top = std::get<BookmarkAnswer::Listing>(f.answer(BookmarkCall{BookmarkCall::List{}}).value);
  EXPECT_EQ(top.folder, std::nullopt);
  EXPECT_TRUE(top.path.empty());
  EXPECT_EQ(titles(top.rows), (Titles{"Work", "Top"}));
  // A folder: its contents and the folders down to it, the folder last.
  const auto inner = std::get<BookmarkAnswer::Listing>(
      f.answer(BookmarkCall{BookmarkCall::List{std::to_string(deep)}}).value);
  EXPECT_EQ(inner.folder, deep);
  EXPECT_EQ(titles(inner.path), (Titles{"Work", "Deep"}));
  EXPECT_EQ(titles(inner.rows), (Titles{"Docs"}));
  // Reveal: the listing of the folder that holds the item.
  EXPECT_EQ(f.answer(BookmarkCall{BookmarkCall::Reveal{std::to_string(docs)}}), BookmarkAnswer{inner});
  // An item at the top level reveals the top level.
  EXPECT_EQ(f.answer(BookmarkCall{BookmarkCall::Reveal{std::to_string(work)}}), BookmarkAnswer{top});
  // Search.
  const auto found =
      std::get<BookmarkAnswer::Results>(f.answer(BookmarkCall{BookmarkCall::Search{"docs"}}).value);
  EXPECT_EQ(titles(found.rows), (Titles{"Docs"}));
  ASSERT_EQ(found.rows.size(), 1U);
  EXPECT_EQ(found.rows[0].url, "https://docs.example/a");
}

TEST(StoreReadsBookmarks, WritesAnswerSavedOrTheStoresFault) {
  BookmarkedStore f;
  ASSERT_TRUE(f.store);
  const auto folder = f.added(BookmarkCall{BookmarkCall::AddFolder{std::nullopt, "Folder"}});
  const auto link =
      f.added(BookmarkCall{BookmarkCall::AddLink{std::nullopt, "  ", "https://Site.Example:8080/x"}});
  const auto other =
      f.added(BookmarkCall{BookmarkCall::AddLink{std::nullopt, "Other", "https://other.example/"}});
  const std::string missing = "999999";
  struct Case {
    const char* name;
    BookmarkCall call;
    BookmarkAnswer answer;
  };
  const std::vector<Case> cases = {
      {"rename", BookmarkCall{BookmarkCall::Rename{std::to_string(link), "Renamed"}}, saved_without_id()},
      {"rename missing", BookmarkCall{BookmarkCall::Rename{missing, "R"}},
       failed_with(BookmarkFault::Missing)},
      {"move into folder", BookmarkCall{BookmarkCall::Move{std::to_string(link), std::to_string(folder), 0}},
       saved_without_id()},
      {"move folder into itself",
       BookmarkCall{BookmarkCall::Move{std::to_string(folder), std::to_string(folder), 0}},
       failed_with(BookmarkFault::Cycle)},
      {"add link that is no web address",
       BookmarkCall{BookmarkCall::AddLink{std::nullopt, "x", "javascript:void 0"}},
       failed_with(BookmarkFault::Invalid)},
      {"add into a missing folder", BookmarkCall{BookmarkCall::AddFolder{missing, "F"}},
       failed_with(BookmarkFault::Missing)},
      {"list a missing folder", BookmarkCall{BookmarkCall::List{missing}},
       failed_with(BookmarkFault::Missing)},
      {"reveal a missing item", BookmarkCall{BookmarkCall::Reveal{missing}},
       failed_with(BookmarkFault::Missing)},
      {"remove", BookmarkCall{BookmarkCall::Remove{std::to_string(other)}}, saved_without_id()},
      {"remove again", BookmarkCall{BookmarkCall::Remove{std::to_string(other)}},
       failed_with(BookmarkFault::Missing)},
  };
  for (const auto& c : cases) EXPECT_EQ(f.answer(c.call), c.answer) << c.name;

  const auto inside = std::get<BookmarkAnswer::Listing>(
      f.answer(BookmarkCall{BookmarkCall::List{std::to_string(folder)}}).value);
  ASSERT_EQ(inside.rows.size(), 1U);
  EXPECT_EQ(inside.rows[0].title, "Renamed");
  EXPECT_EQ(inside.rows[0].url, "https://site.example:8080/x");
  const auto top = std::get<BookmarkAnswer::Listing>(f.answer(BookmarkCall{BookmarkCall::List{}}).value);
  EXPECT_EQ(titles(top.rows), (Titles{"Folder"}));
}

TEST(StoreReadsBookmarks, ALinkWithoutTitleIsNamedAfterItsHost) {
  BookmarkedStore f;
  ASSERT_TRUE(f.store);
  f.added(BookmarkCall{BookmarkCall::AddLink{std::nullopt, "", "news.example/today"}});
  f.added(BookmarkCall{BookmarkCall::AddLink{std::nullopt, " \t", "http://[::1]:8000/"}});
  f.added(BookmarkCall{BookmarkCall::AddLink{std::nullopt, " Kept ", "https://kept.example/"}});
  const auto top = std::get<BookmarkAnswer::Listing>(f.answer(BookmarkCall{BookmarkCall::List{}}).value);
  ASSERT_EQ(top.rows.size(), 3U);
  EXPECT_EQ(top.rows[0].title, "news.example");
  EXPECT_EQ(top.rows[0].url, "https://news.example/today");
  EXPECT_EQ(top.rows[1].title, "[::1]");
  EXPECT_EQ(top.rows[2].title, "Kept");
}

TEST(StoreReadsBookmarks, TheShellsOwnBookmarkReusesTheAddress) {
  BookmarkedStore f;
  ASSERT_TRUE(f.store);
  const auto first = f.answer(TabBookmark{"Page", "https://page.example/"});
  const auto* saved = std::get_if<BookmarkAnswer::Saved>(&first.value);
  ASSERT_TRUE(saved != nullptr && saved->id.has_value());
  EXPECT_EQ(f.answer(TabBookmark{"Page again", "https://page.example/"}), first);
  const auto top = std::get<BookmarkAnswer::Listing>(f.answer(BookmarkCall{BookmarkCall::List{}}).value);
  EXPECT_EQ(titles(top.rows), (Titles{"Page"}));
}

TEST(StoreReadsBookmarks, ChangesAreToldOnlyToListeningExtensions) {
  BookmarkedStore f;
  ASSERT_TRUE(f.store);
  const ExtensionInterest listening{false, true, false};
  const ExtensionInterest history_only{true, false, false};
  // Not listening: one outcome.
  EXPECT_EQ(f.run(BookmarkCall{BookmarkCall::AddFolder{std::nullopt, "Quiet"}}, history_only).size(), 1U);
  // Listening: the write's change follows its result.
  const auto outcomes = f.run(BookmarkCall{BookmarkCall::AddFolder{std::nullopt, "Told"}}, listening);
  ASSERT_EQ(outcomes.size(), 2U);
  const auto& result = std::get<BookmarkResult>(outcomes[0].value);
  const auto id = std::get<BookmarkAnswer::Saved>(result.answer.value).id;
  ASSERT_TRUE(id.has_value());
  const auto& changed = std::get<ExtensionChanged>(outcomes[1].value);
  EXPECT_EQ(changed.profile, f.profile);
  const auto& change = std::get<ExtensionChange::Bookmark>(changed.change.value).change;
  const auto& created = std::get<BookmarkChange::Created>(change.value);
  EXPECT_EQ(created.node.id, *id);
  EXPECT_EQ(created.node.title, "Told");
  EXPECT_EQ(change_kind(changed.change), 0U);
  // Renames and removals are told with their kinds; reads and failed writes tell nothing.
  const auto renamed = f.run(BookmarkCall{BookmarkCall::Rename{std::to_string(*id), "Retold"}}, listening);
  ASSERT_EQ(renamed.size(), 2U);
  EXPECT_EQ(change_kind(std::get<ExtensionChanged>(renamed[1].value).change), 1U);
  const auto removed = f.run(BookmarkCall{BookmarkCall::Remove{std::to_string(*id)}}, listening);
  ASSERT_EQ(removed.size(), 2U);
  EXPECT_EQ(change_kind(std::get<ExtensionChanged>(removed[1].value).change), 3U);
  EXPECT_EQ(f.run(BookmarkCall{BookmarkCall::List{}}, listening).size(), 1U);
  EXPECT_EQ(f.run(BookmarkCall{BookmarkCall::Search{"Quiet"}}, listening).size(), 1U);
  EXPECT_EQ(f.run(BookmarkCall{BookmarkCall::Remove{std::to_string(*id)}}, listening).size(), 1U);
}

TEST(StoreReadsBookmarks, AStoreThatRefusesTheProfileAnswersUnavailable) {
  ReadsStore f;
  ASSERT_TRUE(f.store);
  const auto stranger = corvane_core::ids::ProfileId::generate();
  for (const auto& call : {BookmarkCall{BookmarkCall::List{}}, BookmarkCall{BookmarkCall::Search{"x"}},
                           BookmarkCall{BookmarkCall::AddFolder{std::nullopt, "F"}}}) {
    const auto outcomes = perform_bookmarks(*f.store, std::nullopt, BookmarksRead{3, stranger, call});
    ASSERT_EQ(outcomes.size(), 1U);
    EXPECT_EQ(outcomes[0],
              (StoreReadOutcome{BookmarkResult{3, stranger, failed_with(BookmarkFault::Unavailable)}}));
  }
}

}  // namespace
}  // namespace corvane_app::store_reads
