#include "corvane_store/work_capacity.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "corvane_base/temp_dir.hpp"
#include "corvane_store/schema_test_support.hpp"

namespace corvane_store::work_capacity {
namespace {

using namespace corvane_store::schema_test_support;

StoreError sqlite_failure(std::string message) {
  return StoreError(corvane_sqlite::error_with(SQLITE_CONSTRAINT_TRIGGER, std::move(message)));
}

TEST(WorkCapacity, OnlyTheExactCapacityTextsOfSqliteAreCapacity) {
  struct Case {
    StoreError error;
    WorkWriteFailure expected;
  };
  const std::vector<Case> cases = {
      {sqlite_failure("Work capacity exceeded"), WorkWriteFailure::Capacity},
      {sqlite_failure("Work plan capacity exceeded"), WorkWriteFailure::Capacity},
      {sqlite_failure("Work event capacity exceeded"), WorkWriteFailure::Capacity},
      {sqlite_failure("Active Work capacity exceeded"), WorkWriteFailure::Capacity},
      {sqlite_failure("Work command capacity exceeded"), WorkWriteFailure::Capacity},
      {sqlite_failure("Work execution capacity exceeded"), WorkWriteFailure::Capacity},
      {sqlite_failure("Work authoring command capacity exceeded"), WorkWriteFailure::Capacity},
      {sqlite_failure("CHECK constraint failed: work_payload_budget"), WorkWriteFailure::Capacity},
      {sqlite_failure("work capacity exceeded"), WorkWriteFailure::Storage},
      {sqlite_failure("WORK CAPACITY EXCEEDED"), WorkWriteFailure::Storage},
      {sqlite_failure("Work capacity exceeded "), WorkWriteFailure::Storage},
      {sqlite_failure("Work capacity exceeded: works"), WorkWriteFailure::Storage},
      {sqlite_failure(""), WorkWriteFailure::Storage},
      {sqlite_failure("Work environment capacity"), WorkWriteFailure::Storage},
      {sqlite_failure("Work environment receipt capacity"), WorkWriteFailure::Storage},
      {sqlite_failure("work memory capacity"), WorkWriteFailure::Storage},
      {sqlite_failure("missing Work payload accounting"), WorkWriteFailure::Storage},
      {sqlite_failure("CHECK constraint failed: basis_revision = revision - 1"), WorkWriteFailure::Storage},
      {StoreError(corvane_sqlite::error_with(SQLITE_IOERR, "disk I/O error")), WorkWriteFailure::Storage},
      {StoreError::message("Work capacity exceeded"), WorkWriteFailure::Storage},
  };
  for (const Case& c : cases)
    EXPECT_EQ(to_string(classify_work_failure(c.error)), to_string(c.expected)) << to_string(c.error);
}

TEST(WorkCapacity, TheTablesOwnRefusalsAreClassifiedAsTheyCome) {
  corvane_base::TempDir dir;
  corvane_sqlite::Database database = open_profile_file(dir / "profile.sqlite");
  apply_profile_steps(database, 1, migrations::kProfileVersion);
  ASSERT_EQ(failure_of(database, "UPDATE work_payload_usage SET bytes = 41943040;"), "");

  auto over_budget = database.exec("INSERT INTO work_authoring_commands VALUES ('" + test_id('A', 1) +
                                   "', zeroblob(32), 'a');");
  ASSERT_FALSE(over_budget);
  EXPECT_EQ(classify_work_failure(over_budget.error()), WorkWriteFailure::Capacity);

  auto broken_row = database.exec("INSERT INTO work_plans VALUES ('" + test_id('W', 1) + "', 3, '" +
                                  test_id('P', 1) + "', 'user', 1);");
  ASSERT_FALSE(broken_row);
  EXPECT_EQ(classify_work_failure(broken_row.error()), WorkWriteFailure::Storage);
}

}  // namespace
}  // namespace corvane_store::work_capacity
