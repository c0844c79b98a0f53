// The meta database's own tables as the steps leave them: the data repairs and seeds that run on the way,
// and the checks and cascades a file at the newest version enforces.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_base/temp_dir.hpp"
#include "corvane_store/migrations/families.hpp"
#include "corvane_store/migrations/runner.hpp"
#include "corvane_store/schema_test_support.hpp"

namespace corvane_store::migrations {
namespace {

using corvane_base::TempDir;
using schema_test_support::blob_literal;
using schema_test_support::build_to;
using schema_test_support::exec_text;
using schema_test_support::failure_text;
using schema_test_support::kProfileA;
using schema_test_support::kProfileB;
using schema_test_support::open_meta_file;
using schema_test_support::query_int;

std::string profiles_insert(std::string_view id, int position) {
  return "INSERT INTO profiles (id, name, kind, position) VALUES ('" + std::string(id) + "', 'P', 'named', " +
         std::to_string(position) + ");";
}

TEST(MetaSteps, SettingsRepairDropsOnlyRowsBeyondTheLimits) {
  TempDir dir;
  auto database = open_meta_file(dir / "meta.sqlite");
  build_to(database, meta_family(), 3);
  ASSERT_TRUE(
      database.exec("INSERT INTO settings (key, value) VALUES "
                    "('', 'x'), (printf('%.257c', 'k'), 'x'), ('too.long', printf('%.65537c', 'v')),"
                    "(printf('%.256c', 'k'), 'x'), ('at.limit', printf('%.65536c', 'v')), ('plain', '')"));
  ASSERT_TRUE(apply_migrations(database, meta_family()));
  EXPECT_EQ(query_int(database, "SELECT count(*) FROM settings"), 3);
  EXPECT_EQ(query_int(database, "SELECT count(*) FROM settings WHERE key IN ('at.limit', 'plain')"), 2);
}

TEST(MetaSteps, LocalUnlinkWithoutNativeProofStopsAtVersionEight) {
  TempDir dir;
  auto database = open_meta_file(dir / "meta.sqlite");
  build_to(database, meta_family(), 8);
  ASSERT_TRUE(database.exec(
      "INSERT INTO profile_deletion_journal (profile_id, authorized_at, native_erasure_verified, "
      "local_unlink_completed) VALUES ('a', 1, 0, 1), ('b', 1, 1, 1), ('c', 1, 0, 0)"));
  EXPECT_EQ(failure_text(apply_migrations(database, meta_family())),
            "profile deletion completed local unlink without native proof");
  EXPECT_EQ(stored_version(database).value(), 8);
  EXPECT_EQ(failure_text(apply_migrations(database, meta_family())),
            "profile deletion completed local unlink without native proof");

  ASSERT_TRUE(database.exec(
      "UPDATE profile_deletion_journal SET native_erasure_verified = 1 WHERE profile_id = 'a'"));
  ASSERT_TRUE(apply_migrations(database, meta_family()));
  EXPECT_EQ(query_int(database,
                      "SELECT count(*) FROM profile_deletion_journal "
                      "WHERE local_unlink_process = '00000000000000000000000000'"),
            2);
  EXPECT_EQ(
      query_int(database,
                "SELECT local_unlink_process IS NULL FROM profile_deletion_journal WHERE profile_id = 'c'"),
      1);
}

TEST(MetaSteps, BlockerSeedsCoverTheProfilesOfTheirTimeAndTheBlockerEndsOn) {
  TempDir dir;
  auto database = open_meta_file(dir / "meta.sqlite");
  build_to(database, meta_family(), 9);
  ASSERT_TRUE(database.exec(profiles_insert(kProfileA, 0)));
  build_to(database, meta_family(), 21);
  // A setting already on keeps its revision; the seeded ones (off, revision 1) are switched on.
  ASSERT_TRUE(database.exec(profiles_insert(kProfileB, 1) + "INSERT INTO profile_blocker_settings VALUES ('" +
                            std::string(kProfileB) + "', 7, 1);"));
  ASSERT_TRUE(apply_migrations(database, meta_family()));

  EXPECT_EQ(query_int(database, "SELECT count(*) FROM profile_blocker_settings WHERE enabled = 0"), 0);
  EXPECT_EQ(query_int(database, "SELECT revision FROM profile_blocker_settings WHERE profile_id = '" +
                                    std::string(kProfileA) + "'"),
            2);
  EXPECT_EQ(query_int(database, "SELECT revision FROM profile_blocker_settings WHERE profile_id = '" +
                                    std::string(kProfileB) + "'"),
            7);
  auto sites = database.prepare("SELECT profile_id, revision, payload FROM profile_blocker_sites").value();
  ASSERT_TRUE(sites.step().value());
  EXPECT_EQ(sites.column_text(0), std::string_view("01ARZ3NDEKTSV4RRFFQ69G5FAV"));
  EXPECT_EQ(sites.column_int(1), 1);
  // Bob existed at that step too.
  ASSERT_TRUE(sites.step().value());
  EXPECT_EQ(sites.column_text(2),
            std::string_view(R"({"version":1,"revision":1,"next_hide_id":1,"paused":[],"hides":[]})"));
  EXPECT_FALSE(sites.step().value());
  sites.reset();

  // A profile added now gets no site list until the hub writes one.
  ASSERT_TRUE(database.exec(profiles_insert("01CDEFGHJKMNPQRSTVWXYZ0123", 2)));
  EXPECT_EQ(query_int(database, "SELECT count(*) FROM profile_blocker_sites"), 2);
}

TEST(MetaSteps, DeletingAProfileCascadesOnlyWhereTheTablesReferenceIt) {
  TempDir dir;
  auto database = open_meta_file(dir / "meta.sqlite");
  ASSERT_TRUE(apply_migrations(database, meta_family()));
  const std::string ada(kProfileA);
  ASSERT_TRUE(database.exec(
      profiles_insert(kProfileA, 0) + "INSERT INTO profile_blocker_settings VALUES ('" + ada + "', 1, 1);" +
      "INSERT INTO profile_blocker_sites VALUES ('" + ada + "', 1, '{}');" +
      "INSERT INTO profile_avatars (profile_id, style, color, symbol, revision) VALUES ('" + ada +
      "', 'initials', 3, 0, 1);" +
      "INSERT INTO profile_deletion_journal (profile_id, authorized_at) VALUES ('" + ada + "', 5);"));
  ASSERT_TRUE(database.exec("DELETE FROM profiles"));
  EXPECT_EQ(query_int(database, "SELECT count(*) FROM profile_blocker_sites"), 0);
  EXPECT_EQ(query_int(database, "SELECT count(*) FROM profile_avatars"), 0);
  EXPECT_EQ(query_int(database, "SELECT count(*) FROM profile_blocker_settings"), 1);
  EXPECT_EQ(query_int(database, "SELECT count(*) FROM profile_deletion_journal"), 1);
}

TEST(MetaSteps, TablesRefuseValuesOutsideTheirChecks) {
  TempDir dir;
  auto database = open_meta_file(dir / "meta.sqlite");
  ASSERT_TRUE(apply_migrations(database, meta_family()));
  const std::string ada(kProfileA);
  ASSERT_TRUE(database.exec(profiles_insert(kProfileA, 0)));
  const std::string avatar =
      "INSERT INTO profile_avatars (profile_id, style, color, symbol, revision, photo) VALUES ('" + ada +
      "', ";
  struct Case {
    std::string sql;
    bool accepted;
  };
  const std::vector<Case> cases{
      {avatar + "'photo', 0, 0, 1, " + blob_literal(1) + ")", true},
      {avatar + "'photo', 0, 0, 1, NULL)", false},
      {avatar + "'symbol', 0, 0, 1, " + blob_literal(1) + ")", false},
      {avatar + "'symbol', 0, 0, 1, NULL)", true},
      {avatar + "'photo', 0, 0, 1, zeroblob(65537))", false},
      {avatar + "'photo', 0, 0, 1, zeroblob(0))", false},
      {avatar + "'initials', 256, 0, 1, NULL)", false},
      {avatar + "'initials', 0, 0, 4294967296, NULL)", false},
      {avatar + "'emoji', 0, 0, 1, NULL)", false},
      {"INSERT INTO profiles (id, name, kind, position) VALUES ('x', 'P', 'guest', 0)", false},
      {"INSERT INTO state (id, last_profile) VALUES (2, NULL)", false},
      {"INSERT INTO session_snapshot (id, schema_version, data) VALUES (1, 1, x'00')", false},
      {"INSERT INTO session_snapshot_backup (id, saved_at, schema_version, data) VALUES (1, 1, 1, 'text')",
       false},
      {"INSERT INTO profile_blocker_settings VALUES ('short', 1, 1)", false},
      {"INSERT INTO profile_blocker_settings VALUES ('" + ada + "', 0, 1)", false},
      {"INSERT INTO profile_blocker_sites VALUES ('" + ada + "', 1, '')", false},
      {"INSERT INTO profile_blocker_sites VALUES ('01BX5ZZKBKACTAV9WEVGEMMVRZ', 1, '{}')", false},
      {"INSERT INTO focus_sessions VALUES (1, 2, 3, -1, 0, 0)", false},
      {"INSERT INTO focus_sessions VALUES (1, 2, 3, 0, 0, 2)", false},
      {"INSERT INTO profile_deletion_journal (profile_id, authorized_at, local_unlink_process) VALUES ('z', "
       "1, 'p')",
       false},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(database.exec("SAVEPOINT probe"));
    EXPECT_EQ(database.exec(c.sql).has_value(), c.accepted) << c.sql.substr(0, 160);
    ASSERT_TRUE(database.exec("ROLLBACK TO probe; RELEASE probe"));
  }
}

}  // namespace
}  // namespace corvane_store::migrations
