#include "corvane_store/work_migration_v2.hpp"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "corvane_base/temp_dir.hpp"
#include "corvane_store/work_tables_test_support.hpp"

namespace corvane_store::work_migration_v2 {
namespace {

using corvane_base::TempDir;
using namespace corvane_store::work_tables_test_support;

constexpr migrations::Migration kStep26{migrate_profile_26, 26};

TEST(WorkMigrationV2, AProfileWithoutWorksGetsTheCurrentTablesWithAnEmptyCounter) {
  TempDir dir;
  corvane_sqlite::Database database = open_store_connection(dir / "profile.sqlite");
  apply_work_steps(database, 25, 25);
  ASSERT_TRUE(apply_step(database, kStep26));
  EXPECT_EQ(query_int(database, "PRAGMA user_version"), 26);
  EXPECT_EQ(payload_bytes(database), 0);
  EXPECT_EQ(query_int(database, "SELECT count(*) FROM pragma_table_info('works') WHERE name = 'lifecycle'"),
            1);
  EXPECT_EQ(query_int(database, "SELECT count(*) FROM sqlite_temp_schema"), 0);
}

}  // namespace
}  // namespace corvane_store::work_migration_v2
