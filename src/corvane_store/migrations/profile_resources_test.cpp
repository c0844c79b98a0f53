#include "corvane_store/migrations/profile_resources.hpp"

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

class ProfileResources : public ::testing::Test {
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
  std::string text(std::string_view sql) { return query_optional_text(database_, sql).value_or("<none>"); }
  void expect_usage_matches_rows() {
    EXPECT_EQ(count("SELECT bytes FROM user_resource_usage"),
              count("SELECT coalesce(sum(length(CAST(body AS BLOB))), 0) FROM user_resources"));
  }
};

// A resource row of the first form, with the given id suffix, kind, title, completion and body.
std::string resource_v14(std::string_view suffix, std::string_view kind, std::string_view title,
                         std::string_view completed, std::string_view body) {
  return "INSERT INTO user_resources(id, kind, revision, title, completed, due_date, pinned, trashed,"
         " created_at, updated_at, body, search_text) VALUES (printf('%025d', 0) || '" +
         std::string(suffix) + "', '" + std::string(kind) + "', 1, '" + std::string(title) + "', " +
         std::string(completed) + ", NULL, 0, 0, 1, 1, '" + std::string(body) + "', '');";
}

TEST_F(ProfileResources, TaskStatusIsSetInItsColumnsAndInsideAValidJsonBody) {
  run(1, 15);
  exec(resource_v14("A", "task", "Done task", "1", R"({"content":{"text":"x"}})"));
  exec(resource_v14("B", "task", "Open task", "0", R"({"content":{}})"));
  exec(resource_v14("C", "task", "Broken body", "1", "not json {"));
  exec(resource_v14("D", "note", "A note", "NULL", R"({"content":{}})"));
  run(16, 16);
  struct Case {
    std::string_view suffix;
    std::string_view columns;  // status|assignee|origin
    std::string_view body;
  };
  const Case cases[] = {
      {"A", "done|user|user",
       R"({"content":{"text":"x","status":"done","assignee":"user","origin":"user"}})"},
      {"B", "open|user|user", R"({"content":{"status":"open","assignee":"user","origin":"user"}})"},
      {"C", "done|user|user", "not json {"},
      {"D", "<none>", R"({"content":{}})"},
  };
  for (const Case& each : cases) {
    const std::string where =
        " FROM user_resources WHERE id = printf('%025d', 0) || '" + std::string(each.suffix) + "'";
    EXPECT_EQ(text("SELECT status || '|' || assignee || '|' || origin" + where), each.columns) << each.suffix;
    EXPECT_EQ(text("SELECT body" + where), each.body) << each.suffix;
  }
  expect_usage_matches_rows();
}

TEST_F(ProfileResources, RebuildAdmitsObjectsAndMediaAndKeepsRowIdsReceiptsAndTitleSearch) {
  run(1, 30);
  exec(resource_v14("A", "note", "Alpha garden notes", "NULL", "{}"));
  exec(resource_v14("B", "task", "Beta shopping", "0", "{}"));
  exec(resource_v14("C", "note", "Gamma garden", "NULL", "{}"));
  exec("DELETE FROM user_resources WHERE id = printf('%025d', 0) || 'B';");  // a gap in the row ids
  exec(resource_v14("D", "task", "Delta", "0", "{}"));
  exec("INSERT INTO user_resource_receipts VALUES ('r1', zeroblob(32), 1, printf('%025d', 0) || 'D', 1);");
  EXPECT_NE(failure_of(database_,
                       "INSERT INTO user_resources(id, kind, revision, title, pinned, trashed,"
                       " created_at, updated_at, body, search_text)"
                       " VALUES (printf('%026d', 1), 'object', 1, 't', 0, 0, 1, 1, '', '')"),
            "");
  EXPECT_EQ(count("SELECT v FROM resource_titles_fts_config WHERE k = 'secure-delete'"), 1);
  const std::string rowids_before = text("SELECT group_concat(id || '=' || rowid, ',') FROM user_resources");
  run(31, 31);
  EXPECT_EQ(text("SELECT group_concat(id || '=' || rowid, ',') FROM user_resources"), rowids_before);
  for (std::string_view kind : {"object", "media"}) {
    EXPECT_EQ(failure_of(database_,
                         "INSERT INTO user_resources(id, kind, revision, title, pinned, trashed,"
                         " created_at, updated_at, body, search_text) VALUES (printf('%025d', 2) || '" +
                             std::string(kind.substr(0, 1)) + "', '" + std::string(kind) +
                             "', 1, 'Epsilon garden', 0, 0, 1, 1, '{}', '')"),
              "");
  }
  EXPECT_EQ(count("SELECT count(*) FROM resource_titles_fts WHERE resource_titles_fts MATCH 'garden'"), 4);
  EXPECT_EQ(count("SELECT count(*) FROM resource_titles_fts WHERE resource_titles_fts MATCH 'ga*'"), 4);
  EXPECT_EQ(count("SELECT count(*) FROM resource_titles_fts WHERE resource_titles_fts MATCH 'beta'"), 0);
  exec("UPDATE user_resources SET title = 'Renamed' WHERE id = printf('%025d', 0) || 'A';");
  EXPECT_EQ(count("SELECT count(*) FROM resource_titles_fts WHERE resource_titles_fts MATCH 'garden'"), 3);
  EXPECT_EQ(count("SELECT count(*) FROM resource_titles_fts WHERE resource_titles_fts MATCH 'renamed'"), 1);
  EXPECT_EQ(failure_of(database_,
                       "INSERT INTO resource_titles_fts(resource_titles_fts) VALUES ('integrity-check')"),
            "");
  // The receipts were kept and still reference the resources under their final name.
  EXPECT_EQ(count("SELECT count(*) FROM user_resource_receipts WHERE request_id = 'r1'"), 1);
  EXPECT_NE(failure_of(database_, "DELETE FROM user_resources WHERE id = printf('%025d', 0) || 'D'"), "");
  EXPECT_NE(failure_of(database_,
                       "INSERT INTO user_resource_receipts VALUES ('r2', zeroblob(32), 1, 'nothing', 1)"),
            "");
  EXPECT_EQ(count("SELECT count(*) FROM sqlite_schema WHERE name LIKE '%v28%' OR sql LIKE '%v28%'"), 0);
  expect_usage_matches_rows();
}

TEST_F(ProfileResources, UsageCounterRefusesAWriteThatWouldTurnItNegative) {
  run(1, kProfileVersion);
  exec(resource_v14("A", "note", "N", "NULL", "0123456789"));
  exec("UPDATE user_resources SET body = '01234' WHERE id = printf('%025d', 0) || 'A';");
  EXPECT_EQ(count("SELECT bytes FROM user_resource_usage"), 5);
  exec("UPDATE user_resource_usage SET bytes = 2;");
  EXPECT_NE(failure_of(database_, "DELETE FROM user_resources"), "");
  EXPECT_EQ(count("SELECT count(*) FROM user_resources"), 1);
}

TEST_F(ProfileResources, CapacityTriggersRefuseANewRowAtTheLimitWithTheirMessages) {
  run(1, kProfileVersion);
  exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000)"
      " INSERT INTO user_resources(id, kind, revision, title, pinned, trashed, created_at, updated_at, body,"
      " search_text) SELECT printf('%026d', i), 'note', 1, 't', 0, 0, 1, 1, '', '' FROM n;");
  exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000)"
      " INSERT INTO user_resource_receipts SELECT 'q' || i, zeroblob(32), 0, printf('%026d', 1), 1 FROM n;");
  exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000)"
      " INSERT INTO downloads SELECT printf('%026d', i), printf('%026d', 0), 1, 0, '{}' FROM n;");
  exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000)"
      " INSERT INTO download_cleanup SELECT printf('%026d', i), printf('%026d', 0), 0, '{}' FROM n;");
  struct Case {
    std::string_view sql;
    std::string_view failure;
  };
  const Case cases[] = {
      {"INSERT INTO user_resources(id, kind, revision, title, pinned, trashed, created_at, updated_at, body,"
       " search_text) VALUES (printf('%026d', 0), 'note', 1, 't', 0, 0, 1, 1, '', '')",
       "resource capacity"},
      {"INSERT INTO user_resource_receipts VALUES ('new', zeroblob(32), 0, printf('%026d', 1), 1)",
       "resource receipt capacity"},
      {"INSERT INTO downloads VALUES (printf('%026d', 0), printf('%026d', 0), 1, 0, '{}')",
       "download history capacity"},
      // The same id written again is not a new download.
      {"INSERT INTO downloads VALUES (printf('%026d', 5), printf('%026d', 0), 2, 1, '{}')"
       " ON CONFLICT(id) DO UPDATE SET revision = excluded.revision",
       ""},
      {"INSERT OR REPLACE INTO downloads VALUES (printf('%026d', 6), printf('%026d', 0), 2, 1, '{}')", ""},
      {"INSERT INTO download_cleanup VALUES (printf('%026d', 0), printf('%026d', 0), 0, '{}')",
       "download cleanup capacity"},
      {"INSERT OR REPLACE INTO download_cleanup VALUES (printf('%026d', 7), printf('%026d', 0), 1, '{}')",
       ""},
  };
  for (const Case& each : cases) EXPECT_EQ(failure_of(database_, each.sql), each.failure) << each.sql;
  EXPECT_EQ(count("SELECT count(*) FROM downloads"), 10000);
  EXPECT_EQ(count("SELECT revision FROM downloads WHERE id = printf('%026d', 5)"), 2);
}

TEST_F(ProfileResources, CleanupListTakesTheDownloadsWithAStagedFileAndIdentity) {
  run(1, 20);
  struct Case {
    std::string_view payload;
    bool copied;
  };
  const Case cases[] = {
      {R"({"staging":"/tmp/a.part","staging_identity":{"dev":1}})", true},
      {R"({"staging":"/tmp/a.part","staging_identity":{}})", true},
      {R"({"staging":"/tmp/a.part"})", false},
      {R"({"staging":null,"staging_identity":{"dev":1}})", false},
      {R"({"staging":7,"staging_identity":{"dev":1}})", false},
      {R"({"staging":"/tmp/a.part","staging_identity":[1]})", false},
      {R"({"nested":{"staging":"x","staging_identity":{}}})", false},
  };
  int next = 0;
  for (const Case& each : cases) {
    exec("INSERT INTO downloads VALUES (printf('%026d', " + std::to_string(next++) +
         "), printf('%026d', 99), 3, 1, '" + std::string(each.payload) + "');");
  }
  run(21, 21);
  next = 0;
  for (const Case& each : cases) {
    const std::string id = "printf('%026d', " + std::to_string(next++) + ")";
    EXPECT_EQ(count("SELECT count(*) FROM download_cleanup WHERE id = " + id +
                    " AND terminal = 1 AND payload ="
                    " (SELECT payload FROM downloads WHERE id = " +
                    id + ")"),
              each.copied ? 1 : 0)
        << each.payload;
  }
  EXPECT_NE(failure_of(database_,
                       "INSERT INTO downloads VALUES (printf('%026d', 50), printf('%026d', 0), 1, 0,"
                       " 'not json')"),
            "");
  EXPECT_NE(failure_of(database_, "INSERT INTO download_preferences VALUES (1, '{')"), "");
  EXPECT_EQ(failure_of(database_, "INSERT INTO download_preferences VALUES (1, '{\"ask\":true}')"), "");
}

TEST_F(ProfileResources, TiroStatesAreUpgradedOnlyFromTheVersionEachStepKnows) {
  struct Case {
    std::string_view home;     // stored before step 44
    std::string_view library;  // stored before step 44
    std::string_view home_after;
    std::string_view library_after;
  };
  const Case cases[] = {
      {R"({"version":1,"greeting":"hi","reminders":{"old":1}})",
       R"({"version":1,"completed":true,"books":[]})",
       R"({"version":3,"greeting":"hi","reminders":{"prayer":false,"reading_minute":null,"sound":false,"name_minute":null},"auto_location":false,"located_at":null})",
       R"({"version":2,"completed":true,"books":[],"learning_points":false,"earned":true,"practice_day":"","prayers":[]})"},
      {R"({"version":2,"reminders":{"sound":true}})", R"({"version":1,"completed":[1,{"a":2}]})",
       R"({"version":3,"reminders":{"sound":true,"name_minute":null}})",
       R"({"version":2,"completed":[1,{"a":2}],"learning_points":false,"earned":[1,{"a":2}],"practice_day":"","prayers":[]})"},
      {R"({"version":5,"reminders":{}})", R"({"version":2,"completed":3})", R"({"version":5,"reminders":{}})",
       R"({"version":2,"completed":3})"},
      {"{not json", "[1,2]", "{not json", "[1,2]"},
      {R"({"version":"1"})", R"({"version":1.5})", R"({"version":"1"})", R"({"version":1.5})"},
  };
  for (const Case& each : cases) {
    corvane_base::TempDir directory("corvane-profile");
    auto database = open_profile_file(directory / "profile-b.sqlite");
    ASSERT_TRUE(run_profile_steps(database, 1, 43));
    auto insert = database.prepare("INSERT INTO tiro_home_v1 VALUES (1, ?1)");
    ASSERT_TRUE(insert && insert->bind_text(1, each.home) && insert->run());
    auto library = database.prepare("INSERT INTO tiro_library_v1 VALUES (1, ?1)");
    ASSERT_TRUE(library && library->bind_text(1, each.library) && library->run());
    ASSERT_TRUE(run_profile_steps(database, 44, kProfileVersion));
    EXPECT_EQ(query_optional_text(database, "SELECT state FROM tiro_home_v1"), each.home_after) << each.home;
    EXPECT_EQ(query_optional_text(database, "SELECT state FROM tiro_library_v1"), each.library_after)
        << each.library;
  }
}

TEST_F(ProfileResources, TiroReceiptsKeepTheHighest128Revisions) {
  run(1, kProfileVersion);
  for (std::string_view table : {"tiro_home_receipts", "tiro_library_receipts"}) {
    const std::string name(table);
    exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 128)"
        " INSERT INTO " +
        name + " SELECT printf('%036d', i), zeroblob(32), 10 + i FROM n;");
    exec("INSERT INTO " + name + " VALUES (printf('%036d', 500), zeroblob(32), 200);");
    EXPECT_EQ(count("SELECT count(*) FROM " + name), 128) << table;
    EXPECT_EQ(count("SELECT min(revision) FROM " + name), 12) << table;
    EXPECT_NE(
        failure_of(database_, "INSERT INTO " + name + " VALUES (printf('%036d', 501), zeroblob(32), 200)"),
        "");
    EXPECT_NE(
        failure_of(database_, "INSERT INTO " + name + " VALUES (printf('%035d', 502), zeroblob(32), 300)"),
        "");
  }
  EXPECT_NE(failure_of(database_, "INSERT INTO tiro_home_v1 VALUES (1, printf('%.4097c', 'x'))"), "");
  EXPECT_EQ(failure_of(database_, "INSERT INTO tiro_library_v1 VALUES (1, printf('%.65536c', 'x'))"), "");
}

}  // namespace
}  // namespace corvane_store::migrations
