#pragma once
// What the bookmark tests share: a profile database on the store's real schema in a temporary folder, the
// operations run as the store request runs them, readers of the stored tree, and the check of the tree's
// invariants that every test runs after each step.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_base/temp_dir.hpp"
#include "corvane_core/bookmarks.hpp"
#include "corvane_core/bookmarks/requests.hpp"
#include "corvane_core/ids.hpp"
#include "corvane_sqlite/database.hpp"
#include "corvane_store/hub/bookmarks/operations.hpp"
#include "corvane_store/migrations/families.hpp"
#include "corvane_store/schema_test_support.hpp"

namespace corvane_store::hub::bookmarks {

using Request = corvane_core::bookmarks::BookmarkRequest;
using Reply = corvane_core::bookmarks::BookmarkReply;
using Change = corvane_core::bookmarks::BookmarkChange;

// One stored row.
struct StoredRow {
  BookmarkId id = 0;
  std::optional<BookmarkId> parent;
  std::int64_t position = 0;
  std::string title;
  std::optional<std::string> url;
  std::int64_t added_at = 0;
  friend bool operator==(const StoredRow&, const StoredRow&) = default;
};

class BookmarkTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_.emplace(schema_test_support::open_profile_file(dir_.path() / "profile.sqlite"));
    schema_test_support::build_to(*db_, migrations::profile_family(), migrations::kProfileVersion);
  }
  void TearDown() override { check_invariants(); }

  corvane_sqlite::Database& db() { return *db_; }

  template <class Operation>
  Reply run(Operation operation) {
    return answer(*db_, profile_, Request{std::move(operation)});
  }
  template <class Operation>
  corvane_core::bookmarks::ObservedReply observe(Operation operation) {
    return answer_observed(*db_, profile_, Request{std::move(operation)});
  }

  // The id of a Saved reply; fails the test otherwise.
  BookmarkId saved(const Reply& reply) {
    const auto* saved = std::get_if<Reply::Saved>(&reply.value);
    EXPECT_NE(saved, nullptr);
    return saved == nullptr ? 0 : saved->id;
  }
  BookmarkId folder(std::optional<BookmarkId> parent, std::string title) {
    return saved(run(Request::AddFolder{parent, std::move(title)}));
  }
  BookmarkId link(std::optional<BookmarkId> parent, std::string title, std::string url) {
    return saved(run(Request::AddLink{parent, std::move(title), std::move(url), false}));
  }

  static Reply failed(BookmarkFault fault) { return Reply{Reply::Failed{fault}}; }
  static Reply done() { return Reply{Reply::Done{}}; }

  // The ids of the folder's children in (position, id) order.
  std::vector<BookmarkId> children(std::optional<BookmarkId> parent) {
    std::vector<BookmarkId> ids;
    for (const auto& row : rows()) {
      if (row.parent == parent) ids.push_back(row.id);
    }
    return ids;
  }

  // Every row in (parent, position, id) order.
  std::vector<StoredRow> rows() {
    std::vector<StoredRow> out;
    auto statement = db_->prepare(
        "SELECT id, parent_id, position, title, url, added_at FROM bookmarks ORDER BY parent_id, position, "
        "id");
    EXPECT_TRUE(statement.has_value());
    if (!statement) return out;
    while (true) {
      auto row = statement->step();
      EXPECT_TRUE(row.has_value());
      if (!row || !*row) break;
      StoredRow stored;
      stored.id = statement->column_int(0);
      if (!statement->column_is_null(1)) stored.parent = statement->column_int(1);
      stored.position = statement->column_int(2);
      stored.title = std::string(statement->column_text(3));
      if (!statement->column_is_null(4)) stored.url = std::string(statement->column_text(4));
      stored.added_at = statement->column_int(5);
      out.push_back(std::move(stored));
    }
    return out;
  }

  std::int64_t count() { return schema_test_support::query_int(*db_, "SELECT count(*) FROM bookmarks"); }

  // Fills the root level with `links` links in one statement (the big cases).
  void fill_links(std::optional<BookmarkId> parent, std::int64_t links, std::int64_t first = 0) {
    auto insert = db_->prepare(
        "WITH RECURSIVE n(i) AS (SELECT ?2 UNION ALL SELECT i + 1 FROM n WHERE i < ?2 + ?3 - 1) INSERT INTO "
        "bookmarks(parent_id, position, title, url, added_at) SELECT ?1, i, 'Link ' || i, "
        "'https://example.com/' || i, 1 FROM n");
    ASSERT_TRUE(insert.has_value());
    ASSERT_TRUE(parent ? insert->bind_int(1, *parent) : insert->bind_null(1));
    ASSERT_TRUE(insert->bind_int(2, first));
    ASSERT_TRUE(insert->bind_int(3, links));
    ASSERT_TRUE(insert->run());
  }
  // The same with folders.
  void fill_folders(std::optional<BookmarkId> parent, std::int64_t folders) {
    auto insert = db_->prepare(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ?2 - 1) INSERT INTO "
        "bookmarks(parent_id, position, title, url, added_at) SELECT ?1, i, 'Folder ' || i, NULL, 1 FROM n");
    ASSERT_TRUE(insert.has_value());
    ASSERT_TRUE(parent ? insert->bind_int(1, *parent) : insert->bind_null(1));
    ASSERT_TRUE(insert->bind_int(2, folders));
    ASSERT_TRUE(insert->run());
  }

  // A chain of `levels` nested folders from the root level down; the deepest one's id.
  BookmarkId chain(int levels) {
    std::optional<BookmarkId> parent;
    for (int level = 1; level <= levels; ++level) parent = folder(parent, "Level " + std::to_string(level));
    return *parent;
  }

  // The rules of the tree: at most 50,000 rows; only folders hold children; every row reaches the root
  // level within 32 levels (so no cycle); titles are clean.
  void check_invariants() {
    const auto all = rows();
    EXPECT_LE(static_cast<std::int64_t>(all.size()), kMaxRows);
    std::map<BookmarkId, const StoredRow*> by_id;
    for (const auto& row : all) by_id[row.id] = &row;
    for (const auto& row : all) {
      EXPECT_EQ(row.title, corvane_core::bookmarks::clean_title(row.title)) << row.id;
      int level = 1;
      for (auto parent = row.parent; parent; ++level) {
        const auto found = by_id.find(*parent);
        ASSERT_NE(found, by_id.end()) << "row " << row.id << " has no parent " << *parent;
        EXPECT_FALSE(found->second->url.has_value()) << "row " << row.id << " is inside a link";
        ASSERT_LE(level, kMaxLevels) << "row " << row.id << " is too deep or in a cycle";
        parent = found->second->parent;
      }
    }
  }

  corvane_base::TempDir dir_{"bookmarks"};
  std::optional<corvane_sqlite::Database> db_;
  corvane_core::ids::ProfileId profile_ = corvane_core::ids::ProfileId::generate();
};

}  // namespace corvane_store::hub::bookmarks
