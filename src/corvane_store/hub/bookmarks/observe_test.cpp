#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_store/hub/bookmarks/bookmarks_test_support.hpp"

namespace corvane_store::hub::bookmarks {

namespace {

using corvane_core::bookmarks::ImportNode;
using corvane_core::bookmarks::RelocateParent;

Change none() {
  return Change{Change::None{}};
}

class BookmarkObserveTest : public BookmarkTreeTest {
 protected:
  BookmarkNode node(BookmarkId id) {
    auto read = read_node(db(), id);
    EXPECT_TRUE(read.has_value() && read->has_value());
    return read && *read ? **read : BookmarkNode{};
  }
};

TEST_F(BookmarkObserveTest, EachOperationReportsTheChangeItMade) {
  const BookmarkId left = folder(std::nullopt, "Left");
  const BookmarkId right = folder(std::nullopt, "Right");
  const BookmarkId page = link(left, "Page", "https://page.example/");
  link(left, "Other", "https://other.example/");

  // The reply is the one the plain request gives.
  const auto created = observe(Request::AddLink{right, "New", "https://new.example/", false});
  const BookmarkId fresh = saved(created.reply);
  EXPECT_EQ(created.change, (Change{Change::Created{node(fresh)}}));

  const auto reused = observe(Request::AddLink{right, "Again", "https://page.example/", true});
  EXPECT_EQ(reused.reply, (Reply{Reply::Saved{page}}));
  EXPECT_EQ(reused.change, none());

  EXPECT_EQ(observe(Request::Rename{page, "Page"}).change, none());
  EXPECT_EQ(observe(Request::Rename{page, "Renamed"}).change,
            (Change{Change::Changed{page, "Renamed", std::string("https://page.example/")}}));
  EXPECT_EQ(observe(Request::Update{page, std::nullopt, std::string("https://moved.example/")}).change,
            (Change{Change::Changed{page, "Renamed", std::string("https://moved.example/")}}));

  const auto moved = observe(Request::Move{page, right, 5});
  EXPECT_EQ(moved.reply, done());
  EXPECT_EQ(moved.change, (Change{Change::Moved{page, left, 0, right, 1}}));
  EXPECT_EQ(observe(Request::Relocate{page, RelocateParent{RelocateParent::Keep{}}, 0u}).change,
            (Change{Change::Moved{page, right, 1, right, 0}}));

  const auto made = observe(Request::Create{left, std::uint32_t{0}, "Made", std::nullopt});
  ASSERT_EQ(children(left).size(), 2u);
  EXPECT_EQ(made.change, (Change{Change::Created{node(children(left).front())}}));

  // Removing a folder reports the folder alone, as it was.
  const BookmarkNode left_before = node(left);
  EXPECT_EQ(observe(Request::Remove{left}).change, (Change{Change::Removed{left_before}}));
  const BookmarkNode right_before = node(right);
  EXPECT_EQ(observe(Request::Delete{right, true}).change, (Change{Change::Removed{right_before}}));

  EXPECT_EQ(
      observe(Request::Import{"Imported", {ImportNode{ImportNode::Link{"x", "https://x.example/"}}}}).change,
      (Change{Change::Imported{}}));
  EXPECT_EQ(
      observe(Request::Import{"Imported", {ImportNode{ImportNode::Link{"x", "https://x.example/"}}}}).change,
      none());

  // Refusals and reads change nothing.
  const auto refused = observe(Request::Rename{BookmarkId{999}, "x"});
  EXPECT_EQ(refused.reply, failed(BookmarkFault::Missing));
  EXPECT_EQ(refused.change, none());
  EXPECT_EQ(observe(Request::Tree{std::nullopt}).change, none());
}

}  // namespace

}  // namespace corvane_store::hub::bookmarks
