#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_store/hub/bookmarks/bookmarks_test_support.hpp"

namespace corvane_store::hub::bookmarks {

namespace {

using corvane_core::bookmarks::ImportNode;

ImportNode import_link(std::string title, std::string url) {
  return ImportNode{ImportNode::Link{std::move(title), std::move(url)}};
}
ImportNode import_folder(std::string title, std::vector<ImportNode> children) {
  return ImportNode{ImportNode::Folder{std::move(title), std::move(children)}};
}
Reply imported(bool truncated, std::uint32_t added) {
  return Reply{Reply::Imported{truncated, added}};
}

class BookmarkImportTest : public BookmarkTreeTest {
 protected:
  // The titles of the rows under the parent, in order.
  std::vector<std::string> titles(std::optional<BookmarkId> parent) {
    std::vector<std::string> out;
    for (const auto& row : rows()) {
      if (row.parent == parent) out.push_back(row.title);
    }
    return out;
  }
  BookmarkId child_named(std::optional<BookmarkId> parent, std::string_view title) {
    for (const auto& row : rows()) {
      if (row.parent == parent && row.title == title) return row.id;
    }
    ADD_FAILURE() << "no row " << title;
    return 0;
  }
};

TEST_F(BookmarkImportTest, ATreeGoesIntoItsFolderOnceWithDuplicatesAndRefusedAddressesLeftOut) {
  std::vector<ImportNode> tree{
      import_link("A", "https://a.example/"),
      import_link("A again", "https://a.example/"),
      import_link("Local", "file:///etc/passwd"),
      import_folder("", {import_link("", "https://b.example/")}),
      import_folder(" Work\n", {import_link("C", "https://c.example/")}),
  };
  EXPECT_EQ(run(Request::Import{" From  Other Browser ", tree}), imported(false, 3));
  const BookmarkId root = child_named(std::nullopt, "From Other Browser");
  EXPECT_EQ(titles(root), (std::vector<std::string>{"A", "Folder", "Work"}));
  EXPECT_EQ(titles(child_named(root, "Folder")), (std::vector<std::string>{"https://b.example/"}));
  // One stamp for every row of the import.
  const auto all = rows();
  for (const auto& row : all) EXPECT_EQ(row.added_at, all.front().added_at);

  // The same tree again finds everything in place: nothing added, nothing kept.
  const auto before = rows();
  EXPECT_EQ(run(Request::Import{"From Other Browser", tree}), imported(false, 0));
  EXPECT_TRUE(rows() == before);
  // Into a new title nothing new is added either when the tree holds nothing allowed; no empty folder stays.
  EXPECT_EQ(run(Request::Import{"Elsewhere", {import_link("Local", "file:///x")}}), imported(false, 0));
  EXPECT_TRUE(rows() == before);
  EXPECT_EQ(run(Request::Import{"  ", tree}), failed(BookmarkFault::Invalid));
}

TEST_F(BookmarkImportTest, FoldersBeyondTheThirtiethLevelAreFlattenedIntoTheirParent) {
  // 40 nested folders, a link in each.
  ImportNode deepest = import_folder("F40", {import_link("L40", "https://example.com/40")});
  for (int level = 39; level >= 1; --level) {
    deepest = import_folder(
        "F" + std::to_string(level),
        {import_link("L" + std::to_string(level), "https://example.com/" + std::to_string(level)),
         std::move(deepest)});
  }
  EXPECT_EQ(run(Request::Import{"Deep", {std::move(deepest)}}), imported(false, 40));
  // The import folder is on level 1; F1 to F30 are made (levels 2 to 31), the rest go into F30.
  std::optional<BookmarkId> at = child_named(std::nullopt, "Deep");
  for (int level = 1; level <= 30; ++level) at = child_named(at, "F" + std::to_string(level));
  std::vector<std::string> expected{"L30"};
  for (int level = 31; level <= 40; ++level) expected.push_back("L" + std::to_string(level));
  EXPECT_EQ(titles(at), expected);
  check_invariants();
}

TEST_F(BookmarkImportTest, TheRowBudgetCutsTheImportShort) {
  fill_links(std::nullopt, kMaxRows - 3);
  std::vector<ImportNode> tree{import_link("1", "https://one.example/"),
                               import_link("2", "https://two.example/"),
                               import_link("3", "https://three.example/")};
  // The folder takes one row, two links fit.
  EXPECT_EQ(run(Request::Import{"Cut", tree}), imported(true, 2));
  EXPECT_EQ(count(), kMaxRows);
  // Full, with the folder in place: the first node meets no budget.
  EXPECT_EQ(run(Request::Import{"Cut", tree}), imported(true, 0));
  EXPECT_EQ(run(Request::Import{"Cut", {}}), imported(false, 0));
  // Full, with no folder of that title: truncated only when the tree held something allowed.
  EXPECT_EQ(run(Request::Import{"New", tree}), imported(true, 0));
  EXPECT_EQ(run(Request::Import{"New", {import_folder("F", {import_link("x", "file:///x")})}}),
            imported(false, 0));
  EXPECT_EQ(count(), kMaxRows);
}

}  // namespace

}  // namespace corvane_store::hub::bookmarks
