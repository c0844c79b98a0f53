#include "corvane_store/migrations/profile_extensions.hpp"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "corvane_base/temp_dir.hpp"
#include "corvane_sqlite/transaction.hpp"
#include "corvane_store/migrations/families.hpp"
#include "corvane_store/schema_test_support.hpp"

namespace corvane_store::migrations {
namespace {

using schema_test_support::failure_of;
using schema_test_support::open_profile_file;
using schema_test_support::query_optional_int;
using schema_test_support::query_optional_text;
using schema_test_support::run_profile_steps;

// Every object of the schema as the runner compares it, one line each, in the runner's order.
std::string schema_of(corvane_sqlite::Database& database) {
  return query_optional_text(
             database,
             "SELECT group_concat(type || '|' || name || '|' || tbl_name || '|' || coalesce(sql, '-'),"
             " char(10)) FROM (SELECT * FROM sqlite_schema ORDER BY type, name, tbl_name)")
      .value_or("");
}

class ProfileExtensions : public ::testing::Test {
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
  // An install of the first form with a one-byte id pattern and its grant with one permission of each kind.
  void install_v10(std::string_view id_byte) {
    const std::string id = "unhex('000000000000000000000000000000" + std::string(id_byte) + "')";
    exec("INSERT INTO extension_installs VALUES (" + id +
         ", 1, randomblob(32), randomblob(32), 1, zeroblob(32), zeroblob(32), zeroblob(32), 1);"
         "INSERT INTO extension_grants VALUES (" +
         id +
         ", 1, zeroblob(32), zeroblob(32), 1, zeroblob(32), zeroblob(32), zeroblob(32), zeroblob(32), 0, 0);"
         "INSERT INTO extension_grant_api_permissions VALUES (" +
         id +
         ", 'tabs');"
         "INSERT INTO extension_grant_host_permissions VALUES (" +
         id + ", 'https://*/*');");
  }
};

TEST_F(ProfileExtensions, HighWaterMarkOnlyRisesAndInstallsAreDiscardedAtTheNewForm) {
  struct Case {
    std::string_view installs;    // id bytes (last byte of 16) present at version 11
    std::string_view mark_at_11;  // the mark written before step 12, as hex, or NULL
    std::string_view mark_after;  // the mark after step 12, as hex, or "-" for NULL
  };
  const Case cases[] = {
      {"05,2A,10", "keep", "0000000000000000000000000000002A"},
      {"05", "NULL", "00000000000000000000000000000005"},
      {"05", "X'00000000000000000000000000000003'", "00000000000000000000000000000005"},
      {"05", "X'000000000000000000000000000000F0'", "000000000000000000000000000000F0"},
      {"", "NULL", "-"},
      {"", "X'00000000000000000000000000000007'", "00000000000000000000000000000007"},
  };
  for (const Case& each : cases) {
    corvane_base::TempDir directory("corvane-profile");
    database_ = open_profile_file(directory / "profile-b.sqlite");
    run(1, 10);
    std::string_view rest = each.installs;
    while (!rest.empty()) {
      install_v10(rest.substr(0, 2));
      rest = rest.size() > 2 ? rest.substr(3) : std::string_view();
    }
    run(11, 11);
    if (each.mark_at_11 != "keep") {
      exec("UPDATE extension_install_catalog SET install_id_high_water = " + std::string(each.mark_at_11) +
           ";");
    } else {
      EXPECT_EQ(
          query_optional_text(database_, "SELECT hex(install_id_high_water) FROM extension_install_catalog"),
          "0000000000000000000000000000002A");
    }
    run(12, 12);
    EXPECT_EQ(
        query_optional_text(database_,
                            "SELECT iif(install_id_high_water IS NULL, '-', hex(install_id_high_water)) FROM"
                            " extension_install_catalog"),
        each.mark_after)
        << each.installs << " " << each.mark_at_11;
    for (std::string_view table : {"extension_installs", "extension_grants",
                                   "extension_grant_api_permissions", "extension_grant_host_permissions"}) {
      EXPECT_EQ(count("SELECT count(*) FROM " + std::string(table)), 0) << table;
    }
    EXPECT_EQ(
        count("SELECT count(*) FROM pragma_table_info('extension_installs') WHERE name = 'payload_kind'"), 1);
  }
}

TEST_F(ProfileExtensions, InstallsOfTheNewFormCarryAnArchiveOnlyForTheArchivePayload) {
  run(1, 13);
  struct Case {
    std::string_view kind_and_archive;  // payload_kind, archive_length, archive_sha256
    bool accepted;
  };
  const Case cases[] = {
      {"1, NULL, NULL", true},
      {"1, 10, zeroblob(32)", false},
      {"1, NULL, zeroblob(32)", false},
      {"2, 1, zeroblob(32)", true},
      {"2, 67108864, zeroblob(32)", true},
      {"2, 67108865, zeroblob(32)", false},
      {"2, 0, zeroblob(32)", false},
      {"2, 10, zeroblob(31)", false},
      {"2, NULL, zeroblob(32)", false},
      {"2, 10, NULL", false},
      {"3, NULL, NULL", false},
  };
  int next = 0;
  for (const Case& each : cases) {
    const std::string sql = "INSERT INTO extension_installs VALUES (unhex(printf('%032x', " +
                            std::to_string(next) + ")), 1, unhex(printf('%064x', " + std::to_string(next) +
                            ")), zeroblob(32), 1, " + std::string(each.kind_and_archive) +
                            ", zeroblob(32), zeroblob(32), 1)";
    ++next;
    EXPECT_EQ(failure_of(database_, sql).empty(), each.accepted) << each.kind_and_archive;
  }
  EXPECT_EQ(count("SELECT revision || paused FROM extension_profile_policy WHERE id = 1"), 10);
  exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 128)"
      " INSERT INTO extension_profile_site_denials SELECT 1, 'https://' || i || '.test/*' FROM n;");
  EXPECT_EQ(
      failure_of(database_, "INSERT INTO extension_profile_site_denials VALUES (1, 'https://x.test/*')"),
      "extension site-denial capacity exceeded");
  exec("DELETE FROM extension_profile_policy;");
  EXPECT_EQ(count("SELECT count(*) FROM extension_profile_site_denials"), 0);
}

TEST_F(ProfileExtensions, UpstreamHistoryAcceptsAKnownPublisherAtTheLimitAndRefusesANewOne) {
  run(1, 22);
  exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 128)"
      " INSERT INTO extension_upstream_history SELECT unhex(printf('%064x', i)), zeroblob(105) FROM n;");
  EXPECT_EQ(failure_of(database_,
                       "INSERT OR REPLACE INTO extension_upstream_history VALUES (unhex(printf('%064x', 7)),"
                       " randomblob(105))"),
            "");
  EXPECT_EQ(
      failure_of(database_, "INSERT INTO extension_upstream_history VALUES (randomblob(32), zeroblob(105))"),
      "extension upstream history capacity exceeded");
  EXPECT_NE(failure_of(database_,
                       "INSERT OR REPLACE INTO extension_upstream_history VALUES (unhex(printf('%064x', 8)),"
                       " zeroblob(104))"),
            "");
  EXPECT_EQ(count("SELECT count(*) FROM extension_upstream_history"), 128);
  exec(
      "INSERT INTO extension_installs VALUES (zeroblob(16), 1, zeroblob(32), zeroblob(32), 1, 1, NULL, NULL,"
      " zeroblob(32), zeroblob(32), 1);"
      "INSERT INTO extension_install_provenance VALUES (zeroblob(16), X'01');");
  EXPECT_NE(failure_of(database_, "INSERT INTO extension_install_provenance VALUES (randomblob(16), X'01')"),
            "");
  EXPECT_NE(failure_of(database_, "UPDATE extension_install_provenance SET provenance = zeroblob(1025)"), "");
  exec("DELETE FROM extension_installs;");
  EXPECT_EQ(count("SELECT count(*) FROM extension_install_provenance"), 0);
}

TEST_F(ProfileExtensions, TheUpstreamStepCreatesNothingWhenAnEarlierReleaseAlreadyMadeItsTables) {
  // The earlier release's version 14: steps 1 to 13, then the upstream tables in one transaction.
  run(1, 13);
  {
    auto transaction = corvane_sqlite::Transaction::begin(database_);
    ASSERT_TRUE(transaction);
    ASSERT_TRUE(create_extension_upstream_history(database_));
    ASSERT_TRUE(transaction->commit());
  }
  exec("INSERT INTO extension_upstream_history VALUES (zeroblob(32), zeroblob(105));");
  run(14, 21);
  const std::string before = schema_of(database_);
  run(22, 22);
  EXPECT_EQ(schema_of(database_), before);
  EXPECT_EQ(count("SELECT count(*) FROM extension_upstream_history"), 1);

  // The same schema as a file that went through every step in order.
  corvane_base::TempDir directory("corvane-profile");
  auto fresh = open_profile_file(directory / "profile-fresh.sqlite");
  ASSERT_TRUE(run_profile_steps(fresh, 1, 22));
  EXPECT_EQ(schema_of(database_), schema_of(fresh));
}

TEST_F(ProfileExtensions, DroppingTheExtensionTablesLeavesNoneOfTheirObjects) {
  run(1, 22);
  EXPECT_EQ(count("SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name LIKE 'extension%'"), 9);
  exec(
      "INSERT INTO extension_installs VALUES (zeroblob(16), 1, zeroblob(32), zeroblob(32), 1, 2, 100,"
      " zeroblob(32), zeroblob(32), zeroblob(32), 1);"
      "INSERT INTO extension_grants VALUES (zeroblob(16), 1, zeroblob(32), zeroblob(32), 1, 2, 100, "
      "zeroblob(32),"
      " zeroblob(32), zeroblob(32), zeroblob(32), 1, 0);"
      "INSERT INTO extension_grant_api_permissions VALUES (zeroblob(16), 'storage');"
      "INSERT INTO extension_grant_host_permissions VALUES (zeroblob(16), '<all_urls>');"
      "INSERT INTO extension_install_provenance VALUES (zeroblob(16), X'01');"
      "INSERT INTO extension_upstream_history VALUES (zeroblob(32), zeroblob(105));"
      "INSERT INTO extension_profile_site_denials VALUES (1, 'https://a.test/*');");
  const std::int64_t others = count(
      "SELECT count(*) FROM sqlite_schema WHERE name NOT LIKE '%extension%' AND tbl_name NOT LIKE "
      "'extension%'");
  run(23, 23);
  EXPECT_EQ(count("SELECT count(*) FROM sqlite_schema WHERE name LIKE '%extension%' OR tbl_name LIKE"
                  " 'extension%' OR sql LIKE '%extension%'"),
            0);
  EXPECT_EQ(count("SELECT count(*) FROM sqlite_schema"), others);
}

}  // namespace
}  // namespace corvane_store::migrations
