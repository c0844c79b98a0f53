#include <gtest/gtest.h>

#include "corvane_base/temp_dir.hpp"
#include "corvane_store/migrations/families.hpp"
#include "corvane_store/migrations/profile_test_support.hpp"

namespace corvane_store::migrations {
namespace {

using profile_test_support::open_profile_file;
using profile_test_support::query_int;
using profile_test_support::run_profile_steps;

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

TEST(ProfileFamily, StepsRunOneByOneOnAFreshFileStayWithinTheSchemaObjectLimit) {
  corvane_base::TempDir directory("corvane-profile");
  auto database = open_profile_file(directory / "profile-a.sqlite");
  for (std::int64_t version = 1; version <= kProfileVersion; ++version) {
    ASSERT_TRUE(run_profile_steps(database, version, version)) << "step " << version;
    EXPECT_EQ(query_int(database, "PRAGMA user_version"), version);
    EXPECT_LE(query_int(database, "SELECT count(*) FROM sqlite_schema").value_or(0), 192) << version;
  }
  EXPECT_EQ(query_int(database, "PRAGMA foreign_key_check"), std::nullopt);
  EXPECT_EQ(profile_test_support::query_text(database, "PRAGMA integrity_check"), "ok");
}

}  // namespace
}  // namespace corvane_store::migrations
