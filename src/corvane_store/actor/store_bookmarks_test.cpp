// The bookmark operations through the real store: the store thread, its queue and the profile's database
// on the real schema.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_base/deadline.hpp"
#include "corvane_core/bookmarks/requests.hpp"
#include "corvane_store/actor/store.hpp"
#include "corvane_store/actor/store_test_support.hpp"

namespace corvane_store::actor {

namespace {

namespace core_bookmarks = corvane_core::bookmarks;
using Request = core_bookmarks::BookmarkRequest;
using StoredBookmarkReply = core_bookmarks::BookmarkReply;

// A store whose profile databases have the real schema, where the bookmark table lives.
struct BookmarkStore {
  corvane_base::TempDir dir{"corvane-bookmarks"};
  corvane_core::ids::ProfileId profile = corvane_core::ids::ProfileId::generate();
  std::unique_ptr<SqliteStore> store;

  BookmarkStore() {
    register_test_profile(dir.path(), profile);
    auto opened =
        SqliteStore::open(StoreConfig{dir.path(), {test_hub_schema().meta, hub::current_schema().profile}});
    EXPECT_TRUE(opened.has_value());
    if (opened) store = std::move(*opened);
  }
};

core_bookmarks::BookmarkId saved_id(const StoredBookmarkReply& reply) {
  const auto* saved = std::get_if<StoredBookmarkReply::Saved>(&reply.value);
  EXPECT_NE(saved, nullptr);
  return saved == nullptr ? 0 : saved->id;
}

TEST(StoreBookmarksTest, OperationsRunOnTheProfilesTreeThroughTheStoreThread) {
  BookmarkStore fixture;
  ASSERT_NE(fixture.store, nullptr);
  SqliteStore& store = *fixture.store;
  const auto bar =
      saved_id(store.bookmarks(fixture.profile, Request{Request::AddFolder{std::nullopt, "Bar"}}).answer);
  const auto observed =
      store
          .bookmarks_observed(fixture.profile,
                              Request{Request::AddLink{bar, "Home", "https://home.example/", false}})
          .answer;
  const auto home = saved_id(observed.reply);
  const auto* created = std::get_if<core_bookmarks::BookmarkChange::Created>(&observed.change.value);
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(created->node.id, home);
  EXPECT_EQ(created->node.parent, bar);

  // An import, the kind that may wait 60 s.
  std::vector<core_bookmarks::ImportNode> tree{
      core_bookmarks::ImportNode{core_bookmarks::ImportNode::Link{"Away", "https://away.example/"}}};
  EXPECT_EQ(store.bookmarks(fixture.profile, Request{Request::Import{"Imported", tree}}).answer,
            (StoredBookmarkReply{StoredBookmarkReply::Imported{false, 1}}));

  const auto listed = store.bookmarks(fixture.profile, Request{Request::List{bar}}).answer;
  const auto* listing = std::get_if<StoredBookmarkReply::Listing>(&listed.value);
  ASSERT_NE(listing, nullptr);
  ASSERT_EQ(listing->rows.size(), 1u);
  EXPECT_EQ(listing->rows[0].id, home);
  EXPECT_EQ(listing->rows[0].title, "Home");
}

TEST(StoreBookmarksTest, EveryFailureAnswersUnavailable) {
  BookmarkStore fixture;
  ASSERT_NE(fixture.store, nullptr);
  SqliteStore& store = *fixture.store;
  const Request list{Request::List{std::nullopt}};
  // A profile the store does not hold.
  const auto stranger = corvane_core::ids::ProfileId::generate();
  EXPECT_EQ(store.bookmarks(stranger, list).answer, core_bookmarks::unavailable_reply());
  EXPECT_EQ(store.bookmarks_observed(stranger, Request{Request::AddFolder{std::nullopt, "x"}}).answer,
            core_bookmarks::unavailable_observed());
  // A full queue: the operation is refused at once, without waiting.
  {
    Wedge wedge(store);
    while (store.post_task(HubTask{[](hub::Hub&) {}})) {
    }
    EXPECT_EQ(store.bookmarks(fixture.profile, Request{Request::AddFolder{std::nullopt, "lost"}}).answer,
              core_bookmarks::unavailable_reply());
    EXPECT_EQ(store.bookmarks_observed(fixture.profile, list).answer, core_bookmarks::unavailable_observed());
  }
  // The refused operation never ran; the store answers again once the queue has drained.
  ASSERT_TRUE(store.flush());
  const auto after = store.bookmarks(fixture.profile, list).answer;
  EXPECT_EQ(after, (StoredBookmarkReply{StoredBookmarkReply::Listing{}}));
  // After shutdown the store answers nothing: unavailable.
  ASSERT_EQ(store.shutdown_until(corvane_base::deadline_after(std::chrono::seconds(10))),
            ShutdownOutcome::Proven);
  EXPECT_EQ(store.bookmarks(fixture.profile, list).answer, core_bookmarks::unavailable_reply());
}

TEST(StoreBookmarksTest, TheWaitFollowsTheKindOfOperation) {
  EXPECT_EQ(core_bookmarks::answer_wait(Request{Request::Import{"x", {}}}), std::chrono::seconds(60));
  EXPECT_EQ(core_bookmarks::answer_wait(Request{Request::Tree{std::nullopt}}), std::chrono::seconds(2));
}

}  // namespace

}  // namespace corvane_store::actor
