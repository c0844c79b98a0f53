#include "corvane_sqlite/database.hpp"

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "corvane_sqlite/test_support.hpp"

namespace corvane_sqlite {
namespace {

using test_support::TempDir;

Database open_file(const std::filesystem::path& file, OpenOptions options = {}) {
  auto database = Database::open(file, options);
  EXPECT_TRUE(database.has_value()) << (database ? "" : database.error().message);
  return std::move(*database);
}

std::int64_t count_rows(Database& database, std::string_view table_query) {
  auto statement = database.prepare(table_query);
  EXPECT_TRUE(statement.has_value());
  EXPECT_EQ(statement->step(), true);
  return statement->column_int(0);
}

TEST(Database, WritesSurviveClosingAndReopeningTheFile) {
  TempDir dir;
  {
    Database database = open_file(dir / "a.sqlite");
    ASSERT_TRUE(database.exec("CREATE TABLE t(a TEXT NOT NULL) STRICT; INSERT INTO t VALUES('one');"));
    EXPECT_EQ(database.changes(), 1);
    EXPECT_EQ(database.last_insert_rowid(), 1);
  }
  ASSERT_TRUE(std::filesystem::is_regular_file(dir / "a.sqlite"));
  Database database = open_file(dir / "a.sqlite", OpenOptions{.read_only = true});
  auto statement = database.prepare("SELECT a FROM t");
  ASSERT_TRUE(statement);
  ASSERT_EQ(statement->step(), true);
  EXPECT_EQ(statement->column_text(0), "one");
  EXPECT_EQ(statement->step(), false);
}

TEST(Database, OpenOptionsRefuseWhatTheyExclude) {
  TempDir dir;
  { Database made = open_file(dir / "present.sqlite"); }
  std::filesystem::create_symlink(dir / "present.sqlite", dir / "link.sqlite");

  struct Case {
    std::string name;
    OpenOptions options;
    int code;  // expected failure of the open, or SQLITE_OK
  };
  const std::vector<Case> cases = {
      {"missing.sqlite", OpenOptions{.create = false}, SQLITE_CANTOPEN},
      {"missing.sqlite", OpenOptions{.read_only = true}, SQLITE_CANTOPEN},
      {"link.sqlite", OpenOptions{.no_follow = true}, SQLITE_CANTOPEN},
      {"link.sqlite", OpenOptions{}, SQLITE_OK},
      {"present.sqlite", OpenOptions{.create = false, .no_mutex = true, .no_follow = true}, SQLITE_OK},
  };
  for (const Case& c : cases) {
    auto database = Database::open(dir / c.name, c.options);
    if (c.code == SQLITE_OK) {
      EXPECT_TRUE(database.has_value()) << c.name;
    } else {
      ASSERT_FALSE(database.has_value()) << c.name;
      EXPECT_EQ(database.error().code, c.code) << c.name;
      EXPECT_FALSE(database.error().message.empty());
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "missing.sqlite"));

  Database read_only = open_file(dir / "present.sqlite", OpenOptions{.read_only = true});
  auto refused = read_only.exec("CREATE TABLE t(a)");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, SQLITE_READONLY);
}

TEST(Database, ErrorsCarryCodeExtendedCodeAndMessage) {
  TempDir dir;
  Database database = open_file(dir / "e.sqlite");
  ASSERT_TRUE(database.exec(
      "CREATE TABLE t(a TEXT PRIMARY KEY NOT NULL, n INTEGER) STRICT; INSERT INTO t(a) VALUES('x');"));

  auto duplicate = database.exec("INSERT INTO t(a) VALUES('x')");
  ASSERT_FALSE(duplicate);
  EXPECT_EQ(duplicate.error().code, SQLITE_CONSTRAINT);
  EXPECT_EQ(duplicate.error().extended_code, SQLITE_CONSTRAINT_PRIMARYKEY);
  EXPECT_EQ(duplicate.error().message, "UNIQUE constraint failed: t.a");
  EXPECT_EQ(to_string(duplicate.error()), "constraint failed");

  auto strict = database.exec("INSERT INTO t(a,n) VALUES('w','many')");
  ASSERT_FALSE(strict);
  EXPECT_EQ(strict.error().extended_code, SQLITE_CONSTRAINT_DATATYPE);
  EXPECT_EQ(strict.error().message, "cannot store TEXT value in INTEGER column t.n");

  // A batch stops at its first failure: the statements after it do not run.
  auto batch = database.exec(
      "INSERT INTO t(a) VALUES('y'); INSERT INTO t(a) VALUES('x'); INSERT INTO t(a) VALUES('z');");
  ASSERT_FALSE(batch);
  EXPECT_EQ(count_rows(database, "SELECT count(*) FROM t"), 2);
}

TEST(Database, PrepareTakesExactlyOneStatement) {
  TempDir dir;
  Database database = open_file(dir / "p.sqlite");
  struct Case {
    std::string sql;
    int code;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"SELECT 1", SQLITE_OK, ""},
      {"SELECT 1;", SQLITE_OK, ""},
      {"  SELECT 1 ; \n", SQLITE_OK, ""},
      {"SELECT 1; SELECT 2", SQLITE_MISUSE, "more than one statement in the text"},
      {"", SQLITE_MISUSE, "no statement in the text"},
      {" ; ", SQLITE_MISUSE, "no statement in the text"},
      {"SELEKT 1", SQLITE_ERROR, "near \"SELEKT\": syntax error"},
      {"SELECT * FROM missing", SQLITE_ERROR, "no such table: missing"},
      {"SELECT \"not a column\"", SQLITE_ERROR,
       "no such column: \"not a column\" - should this be a string literal in single-quotes?"},
  };
  for (const Case& c : cases) {
    auto statement = database.prepare(c.sql);
    if (c.code == SQLITE_OK) {
      ASSERT_TRUE(statement) << c.sql << ": " << statement.error().message;
      EXPECT_EQ(statement->step(), true);
      EXPECT_EQ(statement->column_int(0), 1);
    } else {
      ASSERT_FALSE(statement) << c.sql;
      EXPECT_EQ(statement.error().code, c.code) << c.sql;
      EXPECT_EQ(statement.error().message, c.message) << c.sql;
    }
  }
}

TEST(Database, BoundValuesComeBackAsTheyWent) {
  TempDir dir;
  Database database = open_file(dir / "b.sqlite");
  ASSERT_TRUE(database.exec("CREATE TABLE t(k INTEGER PRIMARY KEY, v ANY) STRICT"));
  auto insert = database.prepare("INSERT INTO t(k,v) VALUES(?1,?2)");
  ASSERT_TRUE(insert);
  EXPECT_EQ(insert->parameter_count(), 2);

  const std::string with_nul("a\0b", 3);
  const std::string hostile = "'); DROP TABLE t; --";
  const std::vector<std::byte> blob = {std::byte{0}, std::byte{0xff}, std::byte{7}};
  auto bind_and_run = [&](std::int64_t key, auto bind) {
    ASSERT_TRUE(insert->bind_int(1, key));
    ASSERT_TRUE(bind());
    ASSERT_TRUE(insert->run());
    insert->reset();
  };
  bind_and_run(1, [&] { return insert->bind_text(2, with_nul); });
  bind_and_run(2, [&] { return insert->bind_text(2, hostile); });
  bind_and_run(3, [&] { return insert->bind_blob(2, blob); });
  bind_and_run(4, [&] { return insert->bind_blob(2, {}); });
  bind_and_run(5, [&] { return insert->bind_int(2, std::numeric_limits<std::int64_t>::min()); });
  bind_and_run(6, [&] { return insert->bind_int(2, std::numeric_limits<std::int64_t>::max()); });
  bind_and_run(7, [&] { return insert->bind_null(2); });
  bind_and_run(8, [&] { return insert->bind_text(2, ""); });
  // reset clears the bindings: a run without binding ?2 stores NULL.
  ASSERT_TRUE(insert->bind_int(1, 9));
  ASSERT_TRUE(insert->run());

  auto select = database.prepare("SELECT v FROM t ORDER BY k");
  ASSERT_TRUE(select);
  auto next = [&] {
    auto row = select->step();
    EXPECT_EQ(row, true);
  };
  next();
  EXPECT_EQ(select->column_type(0), ColumnType::Text);
  EXPECT_EQ(select->column_text(0), with_nul);
  next();
  EXPECT_EQ(select->column_text(0), hostile);
  next();
  EXPECT_EQ(select->column_type(0), ColumnType::Blob);
  EXPECT_EQ(std::vector<std::byte>(select->column_blob(0).begin(), select->column_blob(0).end()), blob);
  next();
  EXPECT_EQ(select->column_type(0), ColumnType::Blob);
  EXPECT_TRUE(select->column_blob(0).empty());
  next();
  EXPECT_EQ(select->column_type(0), ColumnType::Integer);
  EXPECT_EQ(select->column_int(0), std::numeric_limits<std::int64_t>::min());
  next();
  EXPECT_EQ(select->column_int(0), std::numeric_limits<std::int64_t>::max());
  next();
  EXPECT_TRUE(select->column_is_null(0));
  EXPECT_EQ(select->column_text(0), "");
  next();
  EXPECT_EQ(select->column_type(0), ColumnType::Text);
  EXPECT_EQ(select->column_text(0), "");
  next();
  EXPECT_TRUE(select->column_is_null(0));
  EXPECT_EQ(select->step(), false);
  EXPECT_EQ(count_rows(database, "SELECT count(*) FROM t"), 9);

  insert->reset();
  auto out_of_range = insert->bind_int(3, 0);
  ASSERT_FALSE(out_of_range);
  EXPECT_EQ(out_of_range.error().code, SQLITE_RANGE);
}

TEST(Database, CachedStatementsAreResetWhenTheLeaseGoes) {
  TempDir dir;
  Database database = open_file(dir / "c.sqlite");
  ASSERT_TRUE(database.exec("CREATE TABLE t(a INTEGER) STRICT; INSERT INTO t VALUES(1),(2),(3);"));
  constexpr std::string_view kSelect = "SELECT a FROM t WHERE a>=?1 ORDER BY a";

  const Statement* first = nullptr;
  {
    auto lease = database.cached(kSelect);
    ASSERT_TRUE(lease);
    first = &**lease;
    ASSERT_TRUE((*lease)->bind_int(1, 2));
    ASSERT_EQ((*lease)->step(), true);
    EXPECT_EQ((*lease)->column_int(0), 2);

    // The same text while the first lease is out: a statement of its own, from the first row.
    auto inner = database.cached(kSelect);
    ASSERT_TRUE(inner);
    EXPECT_NE(&**inner, first);
    ASSERT_TRUE((*inner)->bind_int(1, 1));
    ASSERT_EQ((*inner)->step(), true);
    EXPECT_EQ((*inner)->column_int(0), 1);
    EXPECT_EQ((*lease)->step(), true);
    EXPECT_EQ((*lease)->column_int(0), 3);
  }
  // Back in the cache, rewound and with its binding cleared: NULL matches nothing.
  auto again = database.cached(kSelect);
  ASSERT_TRUE(again);
  EXPECT_EQ(&**again, first);
  EXPECT_EQ((*again)->step(), false);

  auto broken = database.cached("SELECT missing_column FROM t");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().message, "no such column: missing_column");
}

TEST(Database, ALeasedStatementReleasesItsSnapshotForACheckpoint) {
  TempDir dir;
  Database database = open_file(dir / "w.sqlite");
  ASSERT_TRUE(database.exec(
      "PRAGMA journal_mode=WAL; CREATE TABLE t(a INTEGER) STRICT; INSERT INTO t VALUES(1),(2);"));
  Database writer = open_file(dir / "w.sqlite");
  {
    auto lease = database.cached("SELECT a FROM t");
    ASSERT_TRUE(lease);
    ASSERT_EQ((*lease)->step(), true);  // a read snapshot is now held
    ASSERT_TRUE(writer.exec("INSERT INTO t VALUES(3)"));
    int log = 0;
    int checkpointed = 0;
    ASSERT_EQ(
        sqlite3_wal_checkpoint_v2(writer.handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, &log, &checkpointed),
        SQLITE_OK);
    EXPECT_LT(checkpointed, log);  // the reader's snapshot holds the newest frames back
  }
  int log = 0;
  int checkpointed = 0;
  ASSERT_EQ(
      sqlite3_wal_checkpoint_v2(writer.handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, &log, &checkpointed),
      SQLITE_OK);
  EXPECT_EQ(checkpointed, log);
}

}  // namespace
}  // namespace corvane_sqlite
