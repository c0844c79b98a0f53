#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "corvane_base/temp_dir.hpp"
#include "corvane_sqlite/transaction.hpp"
#include "corvane_store/migrations/families.hpp"
#include "corvane_store/migrations/profile_extensions.hpp"
#include "corvane_store/migrations/runner.hpp"
#include "corvane_store/schema_test_support.hpp"

namespace corvane_store::migrations {
namespace {

using schema_test_support::file_bytes;
using schema_test_support::open_profile_file;
using schema_test_support::query_optional_int;

TEST(ProfileFamily, ListsTheStepsInOrderWithoutGaps) {
  const MigrationFamily family = profile_family();
  ASSERT_EQ(family.size(), 46u);
  for (std::size_t index = 0; index < family.size(); ++index) {
    EXPECT_EQ(family[index].version, static_cast<std::int64_t>(index) + 1);
    EXPECT_NE(family[index].apply, nullptr);
  }
  // The runner knows the family by its list, so every call hands out the same one.
  EXPECT_EQ(profile_family().data(), family.data());
}

TEST(ProfileFamily, FreshFileReachesTheNewestVersionAndThenOpensWithoutWriting) {
  corvane_base::TempDir directory("corvane-profile");
  const auto file = directory / "profile-a.sqlite";
  {
    auto database = open_profile_file(file);
    auto applied = apply_migrations(database, profile_family());
    ASSERT_TRUE(applied) << to_string(applied.error());
    EXPECT_EQ(query_optional_int(database, "PRAGMA user_version"), kProfileVersion);
    EXPECT_EQ(query_optional_int(database, "PRAGMA foreign_key_check"), std::nullopt);
    EXPECT_EQ(schema_test_support::query_optional_text(database, "PRAGMA integrity_check"), "ok");
  }
  auto database = open_profile_file(file);
  const std::string before = file_bytes(file);
  ASSERT_TRUE(apply_migrations(database, profile_family()));
  EXPECT_EQ(validated_version(database, profile_family()), kProfileVersion);
  EXPECT_EQ(file_bytes(file), before);
}

TEST(ProfileFamily, EveryVersionStaysWithinTheSchemaLimitsAndMovesForwardToTheFreshSchema) {
  corvane_base::TempDir directory("corvane-profile");
  const auto fresh = reference_schema(profile_family(), kProfileVersion);
  ASSERT_TRUE(fresh) << to_string(fresh.error());
  for (std::int64_t version = 1; version < kProfileVersion; ++version) {
    auto database = open_profile_file(directory / ("profile-" + std::to_string(version) + ".sqlite"));
    schema_test_support::build_to(database, profile_family(), version);
    auto stored = validated_version(database, profile_family());
    ASSERT_TRUE(stored) << version << ": " << to_string(stored.error());
    EXPECT_EQ(*stored, version);
    auto applied = apply_migrations(database, profile_family());
    ASSERT_TRUE(applied) << version << ": " << to_string(applied.error());
    auto live = schema_snapshot(database);
    ASSERT_TRUE(live);
    EXPECT_EQ(*live, *fresh) << "from " << version;
  }
}

TEST(ProfileFamily, EarlierReleasesVersion14WithUpstreamHistoryCarriesOnToTheNewest) {
  corvane_base::TempDir directory("corvane-profile");
  auto database = open_profile_file(directory / "profile-a.sqlite");
  schema_test_support::build_to(database, profile_family(), 13);
  {
    auto transaction = corvane_sqlite::Transaction::begin(database);
    ASSERT_TRUE(transaction);
    ASSERT_TRUE(create_extension_upstream_history(database));
    ASSERT_TRUE(
        database.exec("PRAGMA user_version=14;"
                      "INSERT INTO extension_upstream_history VALUES (zeroblob(32), zeroblob(105));"));
    ASSERT_TRUE(transaction->commit());
  }
  auto applied = apply_migrations(database, profile_family());
  ASSERT_TRUE(applied) << to_string(applied.error());
  EXPECT_EQ(query_optional_int(database, "PRAGMA user_version"), kProfileVersion);
  EXPECT_EQ(query_optional_int(database, "SELECT count(*) FROM sqlite_schema WHERE name LIKE 'extension%'"),
            0);
  auto live = schema_snapshot(database);
  auto fresh = reference_schema(profile_family(), kProfileVersion);
  ASSERT_TRUE(live && fresh);
  EXPECT_EQ(*live, *fresh);
}

}  // namespace
}  // namespace corvane_store::migrations
