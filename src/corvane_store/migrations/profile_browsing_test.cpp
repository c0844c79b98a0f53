#include "corvane_store/migrations/profile_browsing.hpp"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "corvane_base/temp_dir.hpp"
#include "corvane_store/migrations/families.hpp"
#include "corvane_store/schema_test_support.hpp"

namespace corvane_store::migrations {
namespace {

using schema_test_support::failure_of;
using schema_test_support::open_profile_file;
using schema_test_support::query_optional_int;
using schema_test_support::query_optional_text;
using schema_test_support::run_profile_steps;

class ProfileBrowsing : public ::testing::Test {
 protected:
  corvane_base::TempDir directory_{"corvane-profile"};
  corvane_sqlite::Database database_ = open_profile_file(directory_ / "profile-a.sqlite");

  void run(std::int64_t first, std::int64_t last) {
    auto result = run_profile_steps(database_, first, last);
    ASSERT_TRUE(result) << to_string(result.error());
  }
  void exec(std::string_view sql) {
    auto result = database_.exec(sql);
    ASSERT_TRUE(result) << result.error().message << " in " << sql;
  }
  std::int64_t count(std::string_view sql) { return query_optional_int(database_, sql).value_or(-1); }
  // The byte counter must always equal the bytes of the rows present.
  void expect_usage_matches_rows() {
    EXPECT_EQ(count("SELECT bytes FROM history_usage"),
              count("SELECT coalesce(sum(length(CAST(url AS BLOB)) + length(CAST(title AS BLOB))), 0)"
                    " FROM history"));
  }
};

TEST_F(ProfileBrowsing, RetentionKeepsTheNewestHistoryAndFaviconsWithTiesBrokenByIdAndOrigin) {
  run(1, 3);
  // Two rows share the oldest time: the one with the lower id is the older. 49,999 newer rows follow.
  exec(
      "INSERT INTO history(url, title, visited_at) VALUES ('https://old.test/a', 'a', 5),"
      " ('https://old.test/b', 'b', 5);");
  exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 49999)"
      " INSERT INTO history(url, title, visited_at) SELECT 'https://new.test/' || i, 't', 100 + i FROM n;");
  // 513 favicons; the two oldest share their time and the greater origin is the one dropped.
  exec("INSERT INTO favicons VALUES ('https://a.test', NULL, X'01', 5), ('https://b.test', NULL, X'01', 5);");
  exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 511)"
      " INSERT INTO favicons SELECT 'https://f' || i || '.test', 'image/png', X'02', 100 + i FROM n;");
  run(4, 4);
  EXPECT_EQ(count("SELECT count(*) FROM history"), 50000);
  EXPECT_EQ(count("SELECT count(*) FROM history WHERE url = 'https://old.test/a'"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM history WHERE url = 'https://old.test/b'"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM history_fts WHERE history_fts MATCH '\"old.test/a\"'"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM history_fts WHERE history_fts MATCH '\"old.test/b\"'"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM favicons"), 512);
  EXPECT_EQ(count("SELECT count(*) FROM favicons WHERE origin = 'https://a.test'"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM favicons WHERE origin = 'https://b.test'"), 0);
}

TEST_F(ProfileBrowsing, RepairDeletesRowsBeyondTheByteLimitsAndKeepsThoseAtThem) {
  run(1, 4);
  struct Case {
    std::string_view insert;
    std::string_view marker;  // a query counting the row afterwards
    bool kept;
  };
  const Case cases[] = {
      {"INSERT INTO history(url, title, visited_at) VALUES ('u1' || printf('%.8190c', 'x'),"
       " 't', 1)",
       "SELECT count(*) FROM history WHERE url LIKE 'u1%'", true},
      {"INSERT INTO history(url, title, visited_at) VALUES ('u2' || printf('%.8191c', 'x'), 't', 1)",
       "SELECT count(*) FROM history WHERE url LIKE 'u2%'", false},
      {"INSERT INTO history(url, title, visited_at) VALUES ('u3', printf('%.2048c', 'x'), 1)",
       "SELECT count(*) FROM history WHERE url = 'u3'", true},
      // 1,025 two-byte characters: 2,050 bytes.
      {"INSERT INTO history(url, title, visited_at) VALUES ('u4', printf('%.1025c', char(233)), 1)",
       "SELECT count(*) FROM history WHERE url = 'u4'", false},
      {"INSERT INTO favicons VALUES (printf('%.8192c', 'a'), NULL, X'01', 1)",
       "SELECT count(*) FROM favicons WHERE origin LIKE 'aaa%'", true},
      {"INSERT INTO favicons VALUES (printf('%.8193c', 'b'), NULL, X'01', 1)",
       "SELECT count(*) FROM favicons WHERE origin LIKE 'bbb%'", false},
      {"INSERT INTO favicons VALUES ('c', printf('%.128c', 'x'), X'01', 1)",
       "SELECT count(*) FROM favicons WHERE origin = 'c'", true},
      {"INSERT INTO favicons VALUES ('d', printf('%.129c', 'x'), X'01', 1)",
       "SELECT count(*) FROM favicons WHERE origin = 'd'", false},
      {"INSERT INTO favicons VALUES ('e', NULL, X'', 1)", "SELECT count(*) FROM favicons WHERE origin = 'e'",
       false},
      {"INSERT INTO favicons VALUES ('f', NULL, zeroblob(262144), 1)",
       "SELECT count(*) FROM favicons WHERE origin = 'f'", true},
      {"INSERT INTO favicons VALUES ('g', NULL, zeroblob(262145), 1)",
       "SELECT count(*) FROM favicons WHERE origin = 'g'", false},
      {"INSERT INTO settings VALUES ('', 'v')", "SELECT count(*) FROM settings WHERE key = ''", false},
      {"INSERT INTO settings VALUES (printf('%.256c', 'k'), 'v')",
       "SELECT count(*) FROM settings WHERE key LIKE 'kkk%'", true},
      {"INSERT INTO settings VALUES (printf('%.257c', 'l'), 'v')",
       "SELECT count(*) FROM settings WHERE key LIKE 'lll%'", false},
      {"INSERT INTO settings VALUES ('m', printf('%.65536c', 'v'))",
       "SELECT count(*) FROM settings WHERE key = 'm'", true},
      {"INSERT INTO settings VALUES ('n', printf('%.65537c', 'v'))",
       "SELECT count(*) FROM settings WHERE key = 'n'", false},
  };
  for (const Case& each : cases) exec(each.insert);
  run(5, 6);
  for (const Case& each : cases) EXPECT_EQ(count(each.marker), each.kept ? 1 : 0) << each.insert;
  // The full-text index forgot the deleted rows along with them.
  EXPECT_EQ(count("SELECT count(*) FROM history_fts WHERE history_fts MATCH 'u2* OR u4'"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM history_fts WHERE history_fts MATCH 'u3'"), 1);
  expect_usage_matches_rows();
}

TEST_F(ProfileBrowsing, HistoryUsageFollowsEveryChangeAndNeverTurnsNegative) {
  run(1, 5);
  exec(
      "INSERT INTO history(url, title, visited_at) VALUES ('https://a.test/', 'A page', 1),"
      " ('https://b.test/\u00e9', '\u00e9t\u00e9', 2);");
  run(6, 6);
  EXPECT_EQ(count("SELECT bytes FROM history_usage"), 15 + 6 + 17 + 5);
  expect_usage_matches_rows();
  exec("INSERT INTO history(url, title, visited_at) VALUES ('https://c.test/', '', 3);");
  expect_usage_matches_rows();
  exec("UPDATE history SET title = 'a longer title' WHERE url = 'https://c.test/';");
  expect_usage_matches_rows();
  exec("UPDATE history SET visited_at = 9;");  // neither URL nor title: nothing to count
  expect_usage_matches_rows();
  exec("DELETE FROM history WHERE url = 'https://a.test/';");
  expect_usage_matches_rows();
  exec("DELETE FROM history;");
  EXPECT_EQ(count("SELECT bytes FROM history_usage"), 0);
  // A counter that drifted below the rows' bytes stops at 0 instead of going negative.
  exec("INSERT INTO history(url, title, visited_at) VALUES ('https://d.test/', 'D', 4);");
  exec("UPDATE history_usage SET bytes = 3;");
  exec("DELETE FROM history;");
  EXPECT_EQ(count("SELECT bytes FROM history_usage"), 0);
  EXPECT_NE(failure_of(database_, "UPDATE history_usage SET bytes = -1"), "");
}

TEST_F(ProfileBrowsing, ItemsBelongToASpaceExceptFavouritesAndGoWithTheirFolderOrSpace) {
  run(1, kProfileVersion);
  exec("INSERT INTO spaces VALUES ('s1', 'Space', 0);");
  struct Case {
    std::string_view section;
    bool with_space;
    bool accepted;
  };
  const Case cases[] = {
      {"favorites", false, true}, {"favorites", true, false}, {"pinned", true, true},
      {"pinned", false, false},   {"today", true, true},      {"today", false, false},
      {"other", true, false},
  };
  int next = 0;
  for (const Case& each : cases) {
    const std::string sql = "INSERT INTO items(id, space_id, section, position, kind) VALUES ('i" +
                            std::to_string(next++) + "', " + (each.with_space ? "'s1'" : "NULL") + ", '" +
                            std::string(each.section) + "', 0, 'tab')";
    EXPECT_EQ(failure_of(database_, sql).empty(), each.accepted) << sql;
  }
  EXPECT_EQ(count("SELECT zoom FROM items WHERE id = 'i0'"), 1);

  exec(
      "INSERT INTO items(id, space_id, section, position, kind) VALUES ('folder', 's1', 'pinned', 1, "
      "'folder');"
      "INSERT INTO items(id, parent_id, space_id, section, position, kind)"
      "  VALUES ('inner', 'folder', 's1', 'pinned', 0, 'folder'),"
      "         ('leaf', 'inner', 's1', 'pinned', 0, 'tab');");
  exec("DELETE FROM items WHERE id = 'folder';");
  EXPECT_EQ(count("SELECT count(*) FROM items WHERE id IN ('folder', 'inner', 'leaf')"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM items WHERE space_id = 's1'"), 2);
  exec("DELETE FROM spaces WHERE id = 's1';");
  EXPECT_EQ(count("SELECT count(*) FROM items"), 1);  // the favourite
  exec(
      "INSERT INTO bookmarks(id, parent_id, position, title, url, added_at) VALUES"
      " (1, NULL, 0, 'Folder', NULL, 1), (2, 1, 0, 'Inner', NULL, 1), (3, 2, 0, 'Page', 'https://a.test/', "
      "1);");
  exec("DELETE FROM bookmarks WHERE id = 1;");
  EXPECT_EQ(count("SELECT count(*) FROM bookmarks"), 0);
}

TEST_F(ProfileBrowsing, ReceiptTablesKeepTheNewest128) {
  run(1, kProfileVersion);
  exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 129)"
      " INSERT INTO time_batch_receipts(batch_id, digest)"
      " SELECT CAST(printf('%016d', i) AS BLOB), zeroblob(32) FROM n;");
  EXPECT_EQ(count("SELECT count(*) FROM time_batch_receipts"), 128);
  EXPECT_EQ(count("SELECT min(sequence) FROM time_batch_receipts"), 2);
  // Revisions arrive out of order: the lowest goes, whenever it was written.
  exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 128)"
      " INSERT INTO image_visibility_receipts(id, digest, revision)"
      " SELECT printf('%036d', i), zeroblob(32), 1000 + i FROM n;");
  exec("INSERT INTO image_visibility_receipts VALUES (printf('%036d', 0), zeroblob(32), 500);");
  EXPECT_EQ(count("SELECT count(*) FROM image_visibility_receipts"), 128);
  EXPECT_EQ(count("SELECT count(*) FROM image_visibility_receipts WHERE revision = 500"), 0);
  exec("INSERT INTO image_visibility_receipts VALUES (printf('%036d', 999), zeroblob(32), 2000);");
  EXPECT_EQ(count("SELECT min(revision) FROM image_visibility_receipts"), 1002);
}

TEST_F(ProfileBrowsing, ColumnLimitsAcceptTheBoundAndRefuseBeyondIt) {
  run(1, kProfileVersion);
  struct Case {
    std::string_view sql;
    bool accepted;
  };
  const Case cases[] = {
      {"INSERT INTO chats VALUES ('Chat-01', 's', 't', 1, '')", true},
      {"INSERT INTO chats VALUES ('chat_01', 's', 't', 1, '')", false},
      {"INSERT INTO chats VALUES ('', 's', 't', 1, '')", false},
      {"INSERT INTO chats VALUES (printf('%.40c', 'a'), 's', 't', 1, '')", true},
      {"INSERT INTO chats VALUES (printf('%.41c', 'b'), 's', 't', 1, '')", false},
      {"INSERT INTO chats VALUES ('caf' || char(233), 's', 't', 1, '')", false},
      {"INSERT INTO chats VALUES ('c2', printf('%.129c', 's'), 't', 1, '')", false},
      {"INSERT INTO chats VALUES ('c3', 's', printf('%.201c', 't'), 1, '')", false},
      {"INSERT INTO site_zoom VALUES ('a.test', 29, 1)", false},
      {"INSERT INTO site_zoom VALUES ('b.test', 30, 1)", true},
      {"INSERT INTO site_zoom VALUES ('c.test', 300, 1)", true},
      {"INSERT INTO site_zoom VALUES ('d.test', 301, 1)", false},
      {"INSERT INTO site_zoom VALUES ('', 100, 1)", false},
      {"INSERT INTO site_zoom VALUES (printf('%.254c', 'e'), 100, 1)", false},
      {"INSERT INTO page_favicons VALUES ('p1', zeroblob(4096), 1)", true},
      {"INSERT INTO page_favicons VALUES ('p2', zeroblob(4095), 1)", false},
      {"INSERT INTO page_favicons VALUES (printf('%.1025c', 'p'), zeroblob(4096), 1)", false},
      {"INSERT INTO popup_sites VALUES ('https://a.test')", true},
      {"INSERT INTO popup_sites VALUES ('')", false},
      {"INSERT INTO popup_sites VALUES (CAST(X'610062' AS TEXT))", false},
      {"INSERT INTO download_sites VALUES ('https://a.test', 2)", false},
      {"INSERT INTO download_sites VALUES (printf('%.512c', 'o'), 1)", true},
      {"INSERT INTO download_sites VALUES (printf('%.513c', 'q'), 1)", false},
      {"INSERT INTO app_link_sites VALUES ('https://a.test', 'zoommtg')", true},
      {"INSERT INTO app_link_sites VALUES ('https://a.test', printf('%.65c', 's'))", false},
      {"INSERT INTO time_spent VALUES (1, 'a.test', -1, 0)", false},
      {"INSERT INTO time_spent VALUES (1, printf('%.254c', 'p'), 0, 0)", false},
      {"INSERT INTO time_batch_receipts(batch_id, digest) VALUES (zeroblob(15), zeroblob(32))", false},
      {"INSERT INTO blocker_statistics VALUES (1, '')", false},
      {"INSERT INTO blocker_statistics VALUES (2, '{}')", false},
      {"INSERT INTO blocker_statistics VALUES (1, printf('%.512c', '1'))", true},
      {"INSERT INTO bookmarks(title, url, position, added_at) VALUES (printf('%.513c', 't'), NULL, 0, 1)",
       false},
      {"INSERT INTO bookmarks(title, url, position, added_at) VALUES ('t', printf('%.8193c', 'u'), 0, 1)",
       false},
      {"INSERT INTO image_visibility_v1 VALUES (1, printf('%.65537c', 's'))", false},
      {"INSERT INTO image_visibility_receipts VALUES (printf('%.35c', 'i'), zeroblob(32), 1)", false},
      {"INSERT INTO image_visibility_receipts VALUES (printf('%.36c', 'i'), zeroblob(32), 0)", false},
      {"INSERT INTO userscripts VALUES (printf('%.26c', 'u'), 1, 1, 1, 'x', zeroblob(32))", true},
      {"INSERT INTO userscripts VALUES (printf('%.26c', 'v'), 1, 2, 1, 'x', zeroblob(32))", false},
      {"INSERT INTO userscripts VALUES (printf('%.26c', 'w'), 1, 1, 1, CAST(X'780079' AS TEXT), "
       "zeroblob(32))",
       false},
      {"INSERT INTO userscripts VALUES (printf('%.26c', 'x'), 1, 1, 0, 'x', zeroblob(32))", false},
      {"INSERT INTO userscripts VALUES (printf('%.25c', 'y'), 1, 1, 1, 'x', zeroblob(32))", false},
      {"INSERT INTO page_permission_grants VALUES (printf('%.26c', 'g'), 1, 'https://a.test', 'camera',"
       " 'allow')",
       true},
      {"INSERT INTO page_permission_grants VALUES (printf('%.26c', 'h'), 1, 'https://a.test', 'camera',"
       " 'deny')",
       false},
      {"INSERT INTO page_permission_grants VALUES (printf('%.26c', 'j'), 1, 'https://a.test', 'usb', "
       "'allow')",
       false},
      {"INSERT INTO page_permission_grants VALUES (printf('%.26c', 'k'), 0, 'https://b.test', 'camera',"
       " 'allow')",
       false},
  };
  for (const Case& each : cases)
    EXPECT_EQ(failure_of(database_, each.sql).empty(), each.accepted) << each.sql;
  EXPECT_EQ(count("SELECT revision FROM userscript_catalog WHERE id = 1"), 1);
  EXPECT_EQ(count("SELECT revision FROM page_permission_catalog WHERE id = 1"), 1);
}

}  // namespace
}  // namespace corvane_store::migrations
