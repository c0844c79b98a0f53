#include "corvane_store/migrations/runner.hpp"

#include <array>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_base/temp_dir.hpp"
#include "corvane_store/migrations/families.hpp"
#include "corvane_store/schema_test_support.hpp"

namespace corvane_store::migrations {
namespace {

using corvane_base::TempDir;
using schema_test_support::build_to;
using schema_test_support::failure_text;
using schema_test_support::file_bytes;
using schema_test_support::open_meta_file;
using schema_test_support::open_profile_file;

std::int64_t newest_meta() {
  return meta_family().back().version;
}

TEST(MigrationRunner, FreshFileReceivesEveryStepAndThenOpensWithoutWriting) {
  TempDir dir;
  const auto file = dir / "meta.sqlite";
  {
    auto database = open_meta_file(file);
    ASSERT_TRUE(apply_migrations(database, meta_family()));
    EXPECT_EQ(stored_version(database).value(), newest_meta());
    EXPECT_EQ(schema_snapshot(database).value(), reference_schema(meta_family(), newest_meta()).value());
  }
  const std::string before = file_bytes(file);
  {
    auto database = open_meta_file(file);
    ASSERT_TRUE(apply_migrations(database, meta_family()));
    EXPECT_EQ(validated_version(database, meta_family()).value(), newest_meta());
  }
  EXPECT_EQ(file_bytes(file), before);
}

TEST(MigrationRunner, FileLeftAtAnyEarlierVersionMovesForwardToTheFreshSchema) {
  TempDir dir;
  const SchemaSnapshot fresh = reference_schema(meta_family(), newest_meta()).value();
  for (std::int64_t version = 0; version < newest_meta(); ++version) {
    SCOPED_TRACE(version);
    const auto file = dir / ("meta-" + std::to_string(version) + ".sqlite");
    auto database = open_meta_file(file);
    build_to(database, meta_family(), version);
    EXPECT_EQ(validated_version(database, meta_family()).value(), version);
    ASSERT_TRUE(apply_migrations(database, meta_family()))
        << failure_text(apply_migrations(database, meta_family()));
    EXPECT_EQ(stored_version(database).value(), newest_meta());
    EXPECT_EQ(schema_snapshot(database).value(), fresh);
  }
}

TEST(MigrationRunner, RefusesUnknownVersionsAndForeignSchemasLeavingTheFileUntouched) {
  const std::string newest = std::to_string(newest_meta());
  struct Case {
    std::string name;
    std::int64_t build_to;  // steps run first
    std::string then;       // SQL run after them
    std::string message;
  };
  const std::vector<Case> cases{
      {"newer", newest_meta(), "PRAGMA user_version = " + std::to_string(newest_meta() + 1),
       "database schema version " + std::to_string(newest_meta() + 1) + " is newer than supported version " +
           newest},
      {"negative", 0, "PRAGMA user_version = -1",
       "database schema version -1 is not a shipped migration boundary"},
      {"zero with a table", 0, "CREATE TABLE stray (x INTEGER) STRICT",
       "database sqlite_schema does not match the claimed migration version"},
      {"foreign table", 3, "CREATE TABLE stray (x INTEGER) STRICT",
       "database sqlite_schema does not match the claimed migration version"},
      {"changed column", 0,
       "CREATE TABLE profiles (id TEXT PRIMARY KEY, name TEXT) STRICT;"
       "CREATE TABLE state (id INTEGER PRIMARY KEY CHECK (id = 1), last_profile TEXT) STRICT;"
       "PRAGMA user_version = 1",
       "database sqlite_schema does not match the claimed migration version"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = dir / (c.name + ".sqlite");
    {
      auto database = open_meta_file(file);
      build_to(database, meta_family(), c.build_to);
      ASSERT_TRUE(database.exec(c.then));
    }
    const std::string before = file_bytes(file);
    {
      auto database = open_meta_file(file);
      EXPECT_EQ(failure_text(validated_version(database, meta_family())), c.message);
      EXPECT_EQ(failure_text(apply_migrations(database, meta_family())), c.message);
    }
    EXPECT_EQ(file_bytes(file), before);
  }
}

TEST(MigrationRunner, RecognisesAFamilyByItsListNotItsContent) {
  const std::vector<Migration> copy(meta_family().begin(), meta_family().end());
  TempDir dir;
  auto database = open_meta_file(dir / "copy.sqlite");
  EXPECT_EQ(failure_text(apply_migrations(database, copy)), "unknown migration family");
  EXPECT_EQ(failure_text(validated_version(database, copy)), "unknown migration family");
  EXPECT_EQ(failure_text(reference_schema(copy, 1)), "unknown migration family");
}

TEST(MigrationRunner, AFailingStepRollsBackAndKeepsThePreviousVersion) {
  // The blocker-settings seed copies every profile; an identifier that is not 26 bytes breaks its check.
  TempDir dir;
  const auto file = dir / "meta.sqlite";
  auto database = open_meta_file(file);
  build_to(database, meta_family(), 9);
  ASSERT_TRUE(
      database.exec("INSERT INTO profiles (id, name, kind, position) VALUES ('short', 'P', 'named', 0)"));
  const auto applied = apply_migrations(database, meta_family());
  ASSERT_FALSE(applied);
  EXPECT_NE(failure_text(applied).find("CHECK constraint failed"), std::string::npos);
  EXPECT_EQ(stored_version(database).value(), 9);
  EXPECT_EQ(schema_snapshot(database).value(), reference_schema(meta_family(), 9).value());
  EXPECT_FALSE(database.in_transaction());
}

TEST(MigrationRunner, ThreadsBuildingTheSameReferenceAgree) {
  std::array<SchemaSnapshot, 4> built;
  std::vector<std::thread> threads;
  for (SchemaSnapshot& slot : built)
    threads.emplace_back([&slot] { slot = reference_schema(meta_family(), newest_meta()).value(); });
  for (std::thread& thread : threads) thread.join();
  for (const SchemaSnapshot& snapshot : built) EXPECT_EQ(snapshot, built.front());
  EXPECT_FALSE(built.front().empty());
}

TEST(MigrationRunner, ProfileFilesOfTheReleaseBeforeTheRenumberingAreCarriedForward) {
  // That release's versions 22 to 29 are today's 25 to 32 without today's 22 to 24.
  TempDir dir;
  const SchemaSnapshot fresh = reference_schema(profile_family(), kProfileVersion).value();
  for (std::int64_t claimed = 22; claimed <= 29; ++claimed) {
    SCOPED_TRACE(claimed);
    auto database = open_profile_file(dir / ("profile-" + std::to_string(claimed) + ".sqlite"));
    build_to(database, profile_family(), 21);
    for (const Migration& step : profile_family())
      if (step.version >= 25 && step.version <= claimed + 3) {
        ASSERT_TRUE(run_step(database, step));
      }
    ASSERT_TRUE(database.exec("PRAGMA user_version = " + std::to_string(claimed)));
    EXPECT_EQ(validated_version(database, profile_family()).value(), claimed);
    ASSERT_TRUE(apply_migrations(database, profile_family()));
    EXPECT_EQ(stored_version(database).value(), kProfileVersion);
    EXPECT_EQ(schema_snapshot(database).value(), fresh);
  }
  // Today's own 22 is not mistaken for the old numbering.
  auto today = open_profile_file(dir / "profile-today.sqlite");
  build_to(today, profile_family(), 22);
  EXPECT_EQ(validated_version(today, profile_family()).value(), 22);
  ASSERT_TRUE(apply_migrations(today, profile_family()));
  EXPECT_EQ(schema_snapshot(today).value(), fresh);
  // A renumbered schema claiming a version outside 22 to 29 is just a mismatch.
  auto outside = open_profile_file(dir / "profile-outside.sqlite");
  build_to(outside, profile_family(), 21);
  for (const Migration& step : profile_family())
    if (step.version >= 25 && step.version <= 33) {
      ASSERT_TRUE(run_step(outside, step));
    }
  ASSERT_TRUE(outside.exec("PRAGMA user_version = 30"));
  EXPECT_EQ(failure_text(apply_migrations(outside, profile_family())),
            "database sqlite_schema does not match the claimed migration version");
}

TEST(MigrationRunner, ProfileVersionsAboveTheNewestAreRefused) {
  TempDir dir;
  auto database = open_profile_file(dir / "profile.sqlite");
  ASSERT_TRUE(database.exec("PRAGMA user_version = 47"));
  EXPECT_EQ(failure_text(apply_migrations(database, profile_family())),
            "database schema version 47 is newer than supported version 46");
}

}  // namespace
}  // namespace corvane_store::migrations
