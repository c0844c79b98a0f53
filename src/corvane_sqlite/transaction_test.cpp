#include "corvane_sqlite/transaction.hpp"

#include <cstdint>
#include <filesystem>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "corvane_sqlite/database.hpp"
#include "corvane_sqlite/test_support.hpp"

namespace corvane_sqlite {
namespace {

using test_support::TempDir;

Database open_table(const std::filesystem::path& file) {
  auto database = Database::open(file, OpenOptions{});
  EXPECT_TRUE(database);
  EXPECT_TRUE(database->exec("CREATE TABLE IF NOT EXISTS t(a TEXT PRIMARY KEY NOT NULL) STRICT"));
  return std::move(*database);
}

std::int64_t rows(Database& database) {
  auto statement = database.prepare("SELECT count(*) FROM t");
  EXPECT_TRUE(statement);
  EXPECT_EQ(statement->step(), true);
  return statement->column_int(0);
}

// The shape of every multi-statement change: each step passes its failure up, and the guard undoes the rest.
corvane_base::Result<void, Error> insert_pair(Database& database, std::string_view a, std::string_view b) {
  auto transaction = TRY(Transaction::begin(database));
  auto insert = TRY(database.prepare("INSERT INTO t(a) VALUES(?1)"));
  for (std::string_view value : {a, b}) {
    TRY(insert.bind_text(1, value));
    TRY(insert.run());
    insert.reset();
  }
  return transaction.commit();
}

TEST(Transaction, CommitsWholeOrNotAtAll) {
  TempDir dir;
  {
    Database database = open_table(dir / "t.sqlite");
    ASSERT_TRUE(insert_pair(database, "a", "b"));
    auto clash = insert_pair(database, "c", "a");  // the second insert breaks the key
    ASSERT_FALSE(clash);
    EXPECT_EQ(clash.error().extended_code, SQLITE_CONSTRAINT_PRIMARYKEY);
    EXPECT_FALSE(database.in_transaction());
    EXPECT_EQ(rows(database), 2);  // "c" went with the failed transaction
  }
  Database reopened = open_table(dir / "t.sqlite");
  EXPECT_EQ(rows(reopened), 2);
}

TEST(Transaction, GuardRollsBackUnlessCommitted) {
  TempDir dir;
  Database database = open_table(dir / "g.sqlite");
  for (TransactionKind kind :
       {TransactionKind::Deferred, TransactionKind::Immediate, TransactionKind::Exclusive}) {
    {
      auto transaction = Transaction::begin(database, kind);
      ASSERT_TRUE(transaction);
      EXPECT_TRUE(database.in_transaction());
      ASSERT_TRUE(database.exec("INSERT INTO t VALUES('dropped')"));
    }
    EXPECT_FALSE(database.in_transaction());
    EXPECT_EQ(rows(database), 0);
  }
  auto transaction = Transaction::begin(database);
  ASSERT_TRUE(transaction);
  ASSERT_TRUE(database.exec("INSERT INTO t VALUES('undone')"));
  EXPECT_TRUE(transaction->rollback());
  EXPECT_EQ(rows(database), 0);

  // No nesting: a second begin inside a transaction is refused and leaves the first one open.
  auto outer = Transaction::begin(database);
  ASSERT_TRUE(outer);
  auto inner = Transaction::begin(database);
  ASSERT_FALSE(inner);
  EXPECT_EQ(inner.error().message, "cannot start a transaction within a transaction");
  EXPECT_TRUE(database.in_transaction());
  EXPECT_TRUE(outer->commit());
  EXPECT_FALSE(database.in_transaction());
}

TEST(Transaction, AnotherWriterIsBusyUntilCommit) {
  TempDir dir;
  Database first = open_table(dir / "b.sqlite");
  Database second = open_table(dir / "b.sqlite");
  auto holding = Transaction::begin(first, TransactionKind::Immediate);
  ASSERT_TRUE(holding);

  auto refused = Transaction::begin(second, TransactionKind::Immediate);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, SQLITE_BUSY);
  EXPECT_EQ(to_string(refused.error()), "database is locked");
  EXPECT_FALSE(second.in_transaction());

  ASSERT_TRUE(holding->commit());
  auto taken = Transaction::begin(second, TransactionKind::Immediate);
  ASSERT_TRUE(taken);
  EXPECT_TRUE(taken->commit());
}

}  // namespace
}  // namespace corvane_sqlite
