#include "corvane_store/error.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace corvane_store {
namespace {

TEST(StoreError, DisplaysItsOwnMessageOrSqlitesTextAndMessage) {
  EXPECT_EQ(to_string(StoreError::message("unknown migration family")), "unknown migration family");
  EXPECT_EQ(to_string(StoreError(
                corvane_sqlite::error_with(SQLITE_CONSTRAINT_CHECK, "CHECK constraint failed: x"))),
            "constraint failed: CHECK constraint failed: x");
}

}  // namespace
}  // namespace corvane_store
