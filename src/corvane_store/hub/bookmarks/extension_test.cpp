#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_store/hub/bookmarks/bookmarks_test_support.hpp"

namespace corvane_store::hub::bookmarks {

namespace {

using corvane_core::bookmarks::RelocateParent;

std::vector<BookmarkNode> nodes_of(const Reply& reply) {
  const auto* nodes = std::get_if<Reply::Nodes>(&reply.value);
  EXPECT_NE(nodes, nullptr);
  return nodes == nullptr ? std::vector<BookmarkNode>{} : nodes->nodes;
}

std::vector<std::uint32_t> indexes_of(const std::vector<BookmarkNode>& nodes) {
  std::vector<std::uint32_t> out;
  for (const auto& node : nodes) out.push_back(node.index);
  return out;
}

std::vector<std::string> titles_of(const std::vector<BookmarkNode>& nodes) {
  std::vector<std::string> out;
  for (const auto& node : nodes) out.push_back(node.title);
  return out;
}

class BookmarkExtensionTest : public BookmarkTreeTest {};

TEST_F(BookmarkExtensionTest, NodesCountTheirIndexAmongSiblingsWhateverTheStoredPositions) {
  const BookmarkId bar = folder(std::nullopt, "Bar");
  const BookmarkId a = link(bar, "a", "https://a.example/");
  const BookmarkId b = link(bar, "b", "https://b.example/");
  const BookmarkId c = link(bar, "c", "https://c.example/");
  ASSERT_TRUE(db().exec("UPDATE bookmarks SET position = position * 10 + 5"));
  EXPECT_EQ(indexes_of(nodes_of(run(Request::Children{bar}))), (std::vector<std::uint32_t>{0, 1, 2}));
  const auto got = nodes_of(run(Request::Get{{c, a}}));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].index, 2u);
  EXPECT_EQ(got[0].parent, bar);
  EXPECT_EQ(got[1].index, 0u);
  EXPECT_EQ(run(Request::Get{{a, BookmarkId{999}, b}}), failed(BookmarkFault::Missing));
  EXPECT_EQ(run(Request::Children{a}), failed(BookmarkFault::Invalid));
  EXPECT_EQ(run(Request::Children{BookmarkId{999}}), failed(BookmarkFault::Missing));

  // A get reads at most the first 1,000 ids.
  std::vector<BookmarkId> ids(1'200, a);
  ids.back() = 999;
  EXPECT_EQ(nodes_of(run(Request::Get{ids})).size(), 1'000u);
}

TEST_F(BookmarkExtensionTest, TreesAreReadWholeUpToTenThousandNodes) {
  const BookmarkId top = folder(std::nullopt, "Top");
  const BookmarkId sub = folder(top, "Sub");
  fill_links(sub, 9'998);
  // Top's subtree: Sub and its 9,998 links, 9,999 descendants.
  const auto subtree = nodes_of(run(Request::Tree{top}));
  ASSERT_EQ(subtree.size(), 10'000u);
  EXPECT_EQ(subtree[0].id, top);
  EXPECT_EQ(subtree[1].id, sub);
  EXPECT_EQ(subtree.back().index, 9'997u);
  link(top, "one more", "https://more.example/");
  EXPECT_EQ(run(Request::Tree{top}), failed(BookmarkFault::Full));
  EXPECT_EQ(run(Request::Tree{BookmarkId{999'999}}), failed(BookmarkFault::Missing));
  // The whole table: 10,001 rows is too many, 10,000 is not.
  EXPECT_EQ(run(Request::Tree{std::nullopt}), failed(BookmarkFault::Full));
  ASSERT_TRUE(db().exec("DELETE FROM bookmarks WHERE id = (SELECT max(id) FROM bookmarks)"));
  const auto whole = nodes_of(run(Request::Tree{std::nullopt}));
  ASSERT_EQ(whole.size(), 10'000u);
  EXPECT_EQ(whole[0].id, top);  // the root level first
}

TEST_F(BookmarkExtensionTest, CreateAndRelocatePlaceByPlainIndex) {
  const BookmarkId bar = folder(std::nullopt, "Bar");
  link(bar, "0", "https://example.com/0");
  folder(bar, "1");
  link(bar, "2", "https://example.com/2");
  const auto first =
      nodes_of(run(Request::Create{bar, std::uint32_t{0}, "", std::string("https://new.example/")}));
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].index, 0u);
  EXPECT_EQ(first[0].title, "https://new.example/");
  const auto last = nodes_of(run(Request::Create{bar, std::uint32_t{99}, "Last", std::nullopt}));
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last[0].index, 4u);
  EXPECT_FALSE(last[0].url.has_value());
  EXPECT_EQ(titles_of(nodes_of(run(Request::Children{bar}))),
            (std::vector<std::string>{"https://new.example/", "0", "1", "2", "Last"}));

  // Within the folder, index 3 counts the node's old place: from 1 it lands at 2.
  const BookmarkId zero = children(bar)[1];
  const auto moved = nodes_of(run(Request::Relocate{zero, RelocateParent{RelocateParent::Keep{}}, 3u}));
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(moved[0].index, 2u);
  EXPECT_EQ(titles_of(nodes_of(run(Request::Children{bar}))),
            (std::vector<std::string>{"https://new.example/", "1", "0", "2", "Last"}));
  // Into another folder index 3 is index 3.
  const BookmarkId other = folder(std::nullopt, "Other");
  fill_links(other, 5);
  const auto away = nodes_of(run(Request::Relocate{zero, RelocateParent{RelocateParent::Folder{other}}, 3u}));
  ASSERT_EQ(away.size(), 1u);
  EXPECT_EQ(away[0].index, 3u);
  EXPECT_EQ(away[0].parent, other);
  const auto root =
      nodes_of(run(Request::Relocate{zero, RelocateParent{RelocateParent::Root{}}, std::nullopt}));
  ASSERT_EQ(root.size(), 1u);
  EXPECT_FALSE(root[0].parent.has_value());
  EXPECT_EQ(root[0].index, 2u);

  EXPECT_EQ(run(Request::Create{bar, std::nullopt, " ", std::nullopt}), failed(BookmarkFault::Invalid));
  EXPECT_EQ(run(Request::Create{zero, std::nullopt, "x", std::nullopt}), failed(BookmarkFault::Invalid));
  EXPECT_EQ(run(Request::Relocate{bar, RelocateParent{RelocateParent::Folder{bar}}, std::nullopt}),
            failed(BookmarkFault::Cycle));
  EXPECT_EQ(run(Request::Relocate{BookmarkId{999}, RelocateParent{}, std::nullopt}),
            failed(BookmarkFault::Missing));
}

TEST_F(BookmarkExtensionTest, QueriesUpdatesAndDeletes) {
  const BookmarkId news = folder(std::nullopt, "News");
  const BookmarkId paper = link(news, "News", "https://paper.example/");
  link(std::nullopt, "Other", "https://other.example/");
  // A title alone finds folders and links of exactly that title, newest first.
  EXPECT_EQ(titles_of(nodes_of(run(Request::Query{std::nullopt, std::nullopt, std::string("News")}))),
            (std::vector<std::string>{"News", "News"}));
  EXPECT_EQ(nodes_of(run(Request::Query{std::string("paper"), std::nullopt, std::nullopt}))[0].id, paper);
  EXPECT_EQ(
      nodes_of(run(Request::Query{std::nullopt, std::string("https://other.example/"), std::nullopt})).size(),
      1u);
  EXPECT_TRUE(nodes_of(run(Request::Query{std::string("   "), std::nullopt, std::nullopt})).empty());
  EXPECT_TRUE(nodes_of(run(Request::Query{std::string("news"), std::nullopt, std::string("Other")})).empty());

  EXPECT_EQ(run(Request::Update{news, std::nullopt, std::string("https://x.example/")}),
            failed(BookmarkFault::Invalid));
  EXPECT_EQ(run(Request::Update{news, std::string(" "), std::nullopt}), failed(BookmarkFault::Invalid));
  EXPECT_EQ(run(Request::Update{paper, std::nullopt, std::string("javascript:alert(1)")}),
            failed(BookmarkFault::Invalid));
  const auto updated = nodes_of(run(Request::Update{paper, std::string(" "), std::nullopt}));
  ASSERT_EQ(updated.size(), 1u);
  EXPECT_EQ(updated[0].title, "");  // a link may keep an empty title
  EXPECT_EQ(updated[0].url, "https://paper.example/");
  EXPECT_EQ(run(Request::Update{BookmarkId{999}, std::nullopt, std::nullopt}),
            failed(BookmarkFault::Missing));

  EXPECT_EQ(run(Request::Delete{news, false}), failed(BookmarkFault::Invalid));
  EXPECT_EQ(run(Request::Delete{news, true}), done());
  EXPECT_EQ(count(), 1);
  EXPECT_EQ(run(Request::Delete{news, true}), failed(BookmarkFault::Missing));
  const auto recent = nodes_of(run(Request::Recent{5}));
  ASSERT_EQ(recent.size(), 1u);
  EXPECT_EQ(recent[0].title, "Other");
}

}  // namespace

}  // namespace corvane_store::hub::bookmarks
