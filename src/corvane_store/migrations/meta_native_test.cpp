// The retired native-ownership journal: files stored at versions 11 to 20 must still move through its steps,
// so its checks, the obligations of step 14 and the rebuilds of steps 19 and 20 are tested at those versions.

#include "corvane_store/migrations/meta_native.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_base/temp_dir.hpp"
#include "corvane_sqlite/transaction.hpp"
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

struct JournalRow {
  std::string profile_id = std::string(kProfileA);
  int operation = 1;  // also the native incarnation and the install id's first byte
  int revision = 1;
  std::string intent = "acquire";
  std::string phase = "native_absent_preparing";
  std::string backend = "macos_native";
  std::string context = "regular";
  std::string role = "active";
  std::string authority = blob_literal(32, 0x11);
  bool archive = false;  // payload kind 2 with an archive
};

std::string native_insert(const JournalRow& row) {
  const std::string op = std::to_string(row.operation);
  return "INSERT INTO extension_native_ownership_journal (profile_id, install_id, browsing_context, "
         "operation, "
         "revision, authority, package_key, package_revision, payload_kind, archive_length, archive_sha256, "
         "manifest_sha256, tree_sha256, catalog_set_sha256, catalog_role, store_catalog_revision, "
         "store_install_revision, store_grant_revision, grant_sha256, runtime_backend, native_incarnation, "
         "intent, "
         "phase) VALUES ('" +
         row.profile_id + "', " + blob_literal(16, 0, std::string(1, static_cast<char>(row.operation))) +
         ", '" + row.context + "', " + op + ", " + std::to_string(row.revision) + ", " + row.authority +
         ", " + blob_literal(32) + ", 1, " +
         (row.archive ? "2, 10, " + blob_literal(32) : std::string("1, NULL, NULL")) + ", " +
         blob_literal(32) + ", " + blob_literal(32) + ", " + blob_literal(32) + ", '" + row.role +
         "', 1, 1, 1, " + blob_literal(32) + ", '" + row.backend + "', " + op + ", '" + row.intent + "', '" +
         row.phase + "')";
}

std::string native_profile(std::string_view id) {
  return "INSERT INTO profiles (id, name, kind, position) VALUES ('" + std::string(id) +
         "', 'P', 'named', 0)";
}

TEST(MetaNativeJournal, ObligationsFollowTheLiveMacosClaims) {
  TempDir dir;
  auto database = open_meta_file(dir / "meta.sqlite");
  build_to(database, meta_family(), 13);
  // One live claim per profile A and B; the others are not live (preparing, private, compatibility backend,
  // or released back to revision 2).
  std::vector<JournalRow> rows(6);
  rows[0] = {.operation = 1, .revision = 2, .phase = "native_may_own"};
  rows[1] = {.profile_id = std::string(kProfileB),
             .operation = 2,
             .revision = 3,
             .intent = "release",
             .phase = "native_absent_release_pending"};
  rows[2] = {.operation = 3};
  rows[3] = {.operation = 4, .revision = 2, .phase = "native_may_own", .context = "private"};
  rows[4] = {.operation = 5, .revision = 3, .phase = "native_owned", .backend = "macos_compatibility"};
  rows[5] = {.profile_id = "7ZZZZZZZZZZZZZZZZZZZZZZZZZ",
             .operation = 6,
             .revision = 2,
             .intent = "release",
             .phase = "native_absent_release_pending"};
  std::string batch = native_profile(kProfileA) + ";" + native_profile(kProfileB) + ";";
  for (const JournalRow& row : rows) batch += native_insert(row) + ";";
  ASSERT_EQ(exec_text(database, batch), "(success)");
  ASSERT_TRUE(apply_migrations(database, meta_family()));
  EXPECT_EQ(stored_version(database).value(), 28);

  auto at_14 = open_meta_file(dir / "meta-14.sqlite");
  build_to(at_14, meta_family(), 13);
  ASSERT_EQ(exec_text(at_14, batch), "(success)");
  build_to(at_14, meta_family(), 14);
  EXPECT_EQ(query_int(at_14, "SELECT count(*) FROM extension_native_namespace_obligations"), 2);
  EXPECT_EQ(
      query_int(at_14, "SELECT count(*) FROM extension_native_namespace_obligations WHERE profile_id IN ('" +
                           std::string(kProfileA) + "', '" + std::string(kProfileB) + "')"),
      2);
}

TEST(MetaNativeJournal, StepFourteenRefusesClaimsItCannotAnchor) {
  struct Case {
    std::string name;
    std::string setup;  // run at version 13
    std::string message;
  };
  const JournalRow live{.operation = 1, .revision = 2, .phase = "native_may_own"};
  JournalRow bad_id = live;
  bad_id.profile_id = "8ZZZZZZZZZZZZZZZZZZZZZZZZZ";
  std::string too_many;
  for (int i = 0; i < 129; ++i) {
    JournalRow row = live;
    row.operation = i + 1;
    row.profile_id = "0" + std::string(22, 'A') + (i < 10 ? "00" : i < 100 ? "0" : "") + std::to_string(i);
    too_many += "INSERT INTO profile_deletion_journal (profile_id, authorized_at) VALUES ('" +
                row.profile_id + "', 1);" + native_insert(row) + ";";
  }
  const std::vector<Case> cases{
      {"invalid identity", native_profile(bad_id.profile_id) + ";" + native_insert(bad_id),
       "macOS native namespace migration has an invalid profile identity"},
      {"129 profiles", too_many, "macOS native namespace migration exceeds obligation capacity"},
      {"no anchor", native_insert(live),
       "macOS native namespace migration has no profile or deletion anchor"},
      {"erasure already proven",
       "INSERT INTO profile_deletion_journal (profile_id, authorized_at, native_erasure_verified) VALUES ('" +
           std::string(kProfileA) + "', 1, 1);" + native_insert(live),
       "macOS native namespace migration contradicts native-erasure proof"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto database = open_meta_file(dir / (c.name + ".sqlite"));
    build_to(database, meta_family(), 13);
    ASSERT_EQ(exec_text(database, c.setup), "(success)");
    EXPECT_EQ(failure_text(apply_migrations(database, meta_family())), c.message);
    EXPECT_EQ(stored_version(database).value(), 13);
  }
}

TEST(MetaNativeJournal, AnOverfullJournalStopsStepFourteenAndTheRebuilds) {
  // The capacity trigger keeps a live journal at 1,024 rows; a file that holds more was written around it.
  TempDir dir;
  for (const std::int64_t version : {13, 18, 19}) {
    SCOPED_TRACE(version);
    auto database = open_meta_file(dir / ("meta-" + std::to_string(version) + ".sqlite"));
    build_to(database, meta_family(), version);
    const SchemaSnapshot reference = reference_schema(meta_family(), version).value();
    std::string trigger_sql;
    for (const SchemaObject& object : reference)
      if (object.name == "extension_native_ownership_journal_capacity") trigger_sql = *object.sql;
    ASSERT_FALSE(trigger_sql.empty());
    auto transaction = corvane_sqlite::Transaction::begin(database).value();
    ASSERT_TRUE(database.exec("DROP TRIGGER extension_native_ownership_journal_capacity"));
    for (int i = 1; i <= 1025; ++i) {
      JournalRow row{.operation = i};
      row.profile_id = "0" + std::string(21, 'B') + std::to_string(1000 + i);
      ASSERT_EQ(exec_text(database, native_insert(row)), "(success)");
    }
    ASSERT_TRUE(database.exec(trigger_sql));
    ASSERT_TRUE(transaction.commit());
    EXPECT_EQ(failure_text(apply_migrations(database, meta_family())),
              version == 13 ? "native-ownership journal exceeds migration capacity"
                            : "native journal exceeds migration capacity");
    EXPECT_EQ(stored_version(database).value(), version);
  }
}

TEST(MetaNativeJournal, ObligationIsDischargedOnlyAsTheProofOfAPendingDeletion) {
  TempDir dir;
  auto database = open_meta_file(dir / "meta.sqlite");
  build_to(database, meta_family(), 13);
  const std::string a(kProfileA);
  ASSERT_EQ(
      exec_text(database, native_profile(kProfileA) + ";" +
                              native_insert({.operation = 1, .revision = 2, .phase = "native_may_own"})),
      "(success)");
  build_to(database, meta_family(), 14);
  struct Case {
    std::string sql;
    std::string message;
  };
  const std::vector<Case> cases{
      {"DELETE FROM profiles", "native extension namespace obligation requires deletion journal"},
      {"UPDATE profiles SET id = '" + std::string(kProfileB) + "'",
       "native extension namespace obligation blocks profile identity change"},
      {"UPDATE extension_native_namespace_obligations SET namespace_version = 1",
       "native extension namespace obligation identity is immutable"},
      {"DELETE FROM extension_native_namespace_obligations",
       "native extension namespace erasure has no pending deletion proof"},
      {"INSERT INTO extension_native_namespace_obligations VALUES ('" + std::string(kProfileB) + "', 1)",
       "native extension namespace obligation has no durable anchor"},
  };
  for (const Case& c : cases) EXPECT_EQ(exec_text(database, c.sql), c.message) << c.sql;

  ASSERT_TRUE(database.exec("INSERT INTO profile_deletion_journal (profile_id, authorized_at) VALUES ('" + a +
                            "', 1)"));
  const std::vector<Case> pending{
      {"UPDATE profile_deletion_journal SET native_erasure_verified = 1",
       "native extension namespace obligation lacks erasure settlement"},
      {"DELETE FROM profile_deletion_journal",
       "native extension namespace obligation blocks deletion completion"},
      {"UPDATE profile_deletion_journal SET profile_id = '" + std::string(kProfileB) + "'",
       "native extension namespace obligation blocks deletion identity change"},
  };
  for (const Case& c : pending) EXPECT_EQ(exec_text(database, c.sql), c.message) << c.sql;

  ASSERT_EQ(exec_text(database, "DELETE FROM extension_native_namespace_obligations"), "(success)");
  EXPECT_EQ(query_int(database, "SELECT native_erasure_verified FROM profile_deletion_journal"), 1);
  EXPECT_EQ(exec_text(database, "DELETE FROM profiles"), "(success)");

  // Step 21 drops what is left without looking at it.
  ASSERT_TRUE(database.exec(native_profile(kProfileB) +
                            ";INSERT INTO extension_native_namespace_obligations VALUES ('" +
                            std::string(kProfileB) + "', 1)"));
  ASSERT_TRUE(apply_migrations(database, meta_family()));
  EXPECT_EQ(query_int(database, "SELECT count(*) FROM sqlite_schema WHERE name LIKE 'extension_native%'"), 0);
  EXPECT_EQ(exec_text(database, "DELETE FROM profiles"), "(success)");
}

TEST(MetaNativeJournal, BetaRowsTakeOnlyTheirBackendsAuthorities) {
  const auto authority = [](std::string_view hex) { return "x'" + std::string(hex) + "'"; };
  const auto& macos = meta_native::kMacosBetaAuthorities;
  const auto& windows = meta_native::kWindowsBetaAuthorities;
  struct Case {
    std::int64_t version;
    std::string authority;
    std::string backend;
    std::string role;
    bool accepted;
  };
  const std::vector<Case> cases{
      {19, authority(macos[0]), "macos_native", "beta", true},
      {19, authority(macos[2]), "macos_native", "beta", false},
      {19, authority(windows[1]), "windows_native", "beta", true},
      {19, authority(macos[1]), "macos_native", "active", false},
      {20, authority(macos[2]), "macos_native", "beta", true},
      {20, authority(windows[2]), "windows_native", "beta", true},
      {20, authority(windows[2]), "macos_native", "beta", false},
      {20, blob_literal(32, 0x11), "macos_native", "beta", false},
      {20, blob_literal(32, 0x11), "macos_native", "active", true},
  };
  TempDir dir;
  auto at_19 = open_meta_file(dir / "meta-19.sqlite");
  build_to(at_19, meta_family(), 19);
  auto at_20 = open_meta_file(dir / "meta-20.sqlite");
  build_to(at_20, meta_family(), 20);
  for (const Case& c : cases) {
    auto& database = c.version == 19 ? at_19 : at_20;
    JournalRow row{.backend = c.backend, .role = c.role, .authority = c.authority, .archive = true};
    ASSERT_TRUE(database.exec("SAVEPOINT probe"));
    EXPECT_EQ(database.exec(native_insert(row)).has_value(), c.accepted) << c.version << " " << c.authority;
    ASSERT_TRUE(database.exec("ROLLBACK TO probe; RELEASE probe"));
  }
}

TEST(MetaNativeJournal, RebuildsKeepEveryRowAndTheTriggers) {
  TempDir dir;
  auto database = open_meta_file(dir / "meta.sqlite");
  build_to(database, meta_family(), 11);
  std::string batch = native_profile(kProfileA) + ";";
  for (int i = 1; i <= 3; ++i)
    batch += native_insert({.operation = i, .backend = "linux_compatibility"}) + ";";
  ASSERT_EQ(exec_text(database, batch), "(success)");
  build_to(database, meta_family(), 20);
  EXPECT_EQ(query_int(database, "SELECT count(*) FROM extension_native_ownership_journal"), 3);
  EXPECT_EQ(schema_snapshot(database).value(), reference_schema(meta_family(), 20).value());
  // The state's reachability check still reads the rebuilt journal: three rows of revision 1 need a revision
  // of at least 4 and three operations.
  EXPECT_EQ(exec_text(database,
                      "UPDATE extension_native_ownership_journal_state SET revision = 3, "
                      "operation_high_water = 2, native_incarnation_high_water = 2"),
            "native-ownership row exceeds journal authority");
  EXPECT_EQ(exec_text(database,
                      "UPDATE extension_native_ownership_journal_state SET revision = 4, "
                      "operation_high_water = 3, native_incarnation_high_water = 3"),
            "(success)");
}

TEST(MetaNativeJournal, StateMovesOnlyToWhereTheJournalCouldHaveComeFrom) {
  // Three rows at revision 2 (operations 1 to 3): L = 3, S = 6, so E = revision - grant rebinds - 7.
  TempDir dir;
  auto database = open_meta_file(dir / "meta.sqlite");
  build_to(database, meta_family(), 11);
  std::string batch;
  for (int i = 1; i <= 3; ++i)
    batch +=
        native_insert(
            {.operation = i, .revision = 2, .phase = "native_may_own", .backend = "linux_compatibility"}) +
        ";";
  ASSERT_EQ(exec_text(database, batch), "(success)");
  build_to(database, meta_family(), 20);
  struct Case {
    int revision;
    int high_water;
    int rebinds;
    std::string message;
  };
  const std::vector<Case> cases{
      {16, 4, 20, "native-ownership grant rebind history is impossible"},
      {5, 2, 0, "native-ownership row exceeds journal authority"},
      {4, 3, 0, "native-ownership row exceeds journal authority"},
      {5, 3, 0, "native-ownership journal history is impossible"},
      {10, 6, 0, "native-ownership journal history is too short"},
      {14, 3, 0, "native-ownership journal history is too long"},
      {15, 4, 0, "native-ownership journal history is too long"},
      {14, 4, 0, "(success)"},
      {16, 4, 2, "(success)"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(database.exec("SAVEPOINT probe"));
    EXPECT_EQ(exec_text(database, "UPDATE extension_native_ownership_journal_state SET revision = " +
                                      std::to_string(c.revision) +
                                      ", operation_high_water = " + std::to_string(c.high_water) +
                                      ", native_incarnation_high_water = " + std::to_string(c.high_water) +
                                      ", grant_rebind_count = " + std::to_string(c.rebinds)),
              c.message)
        << c.revision << " " << c.high_water << " " << c.rebinds;
    ASSERT_TRUE(database.exec("ROLLBACK TO probe; RELEASE probe"));
  }
}

}  // namespace
}  // namespace corvane_store::migrations
