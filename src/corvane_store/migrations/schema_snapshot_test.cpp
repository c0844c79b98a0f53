#include "corvane_store/migrations/schema_snapshot.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_base/temp_dir.hpp"
#include "corvane_store/schema_test_support.hpp"

namespace corvane_store::migrations {
namespace {

using corvane_base::TempDir;
using schema_test_support::failure_text;
using schema_test_support::open_profile_file;

TEST(NormalizeSql, FoldsSpacingAndCaseOutsideQuotesAndComments) {
  struct Case {
    std::string in;
    std::string out;
  };
  const std::vector<Case> cases{
      {"  CREATE\tTABLE\n\n  T (X INTEGER)  ", "create table t (x integer)"},
      // U+00A0, U+2028 and U+3000 are white space; U+200B is not.
      {"A\u00A0\u2028B\u3000C\u200BD", "a b c\u200Bd"},
      {"SELECT 'It''S  A' , \"Col\"\"X  Y\" , `Q``Z  W`", "select 'It''S  A' , \"Col\"\"X  Y\" , `Q``Z  W`"},
      {"SELECT [My  Col]] X]", "select [My  Col]] x]"},
      {"A -- Line  COMMENT\n  B", "a -- Line  COMMENT\n b"},
      {"A -- to the end  ", "a -- to the end  "},
      {"A /* Block\n  *  Comment */  B /*/ STILL */ C", "a /* Block\n  *  Comment */ b /*/ STILL */ c"},
      {"A - B / C", "a - b / c"},
      // Lower-casing is Unicode's, one character at a time.
      {"ÉCOLE ΣΑΣ İ", "école σασ i\u0307"},
      {"'unterminated  TEXT", "'unterminated  TEXT"},
      {"", ""},
      {" \t\n", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(normalize_sql(c.in), c.out) << c.in;
}

TEST(SchemaSnapshot, ReadsTypeNameTableAndNormalisedSqlInOrder) {
  TempDir dir;
  auto database = open_profile_file(dir / "s.sqlite");
  ASSERT_TRUE(
      database.exec("CREATE TABLE Beta (Id TEXT PRIMARY KEY, V INTEGER) STRICT;"
                    "CREATE   INDEX  Beta_V ON Beta(V);"
                    "CREATE TABLE alpha (x INTEGER) STRICT;"));
  const SchemaSnapshot snapshot = schema_snapshot(database).value();
  const SchemaSnapshot expected{
      {"index", "Beta_V", "Beta", "create index beta_v on beta(v)"},
      {"index", "sqlite_autoindex_Beta_1", "Beta", std::nullopt},
      {"table", "Beta", "Beta", "create table beta (id text primary key, v integer) strict"},
      {"table", "alpha", "alpha", "create table alpha (x integer) strict"},
  };
  EXPECT_EQ(snapshot, expected);
}

TEST(SchemaSnapshot, RefusesSchemasBeyondItsBounds) {
  struct Case {
    std::string name;
    std::string sql;
    std::string message;
  };
  std::string many;
  for (int i = 0; i < 193; ++i) many += "CREATE TABLE t" + std::to_string(i) + " (x INTEGER) STRICT;";
  std::string at_limit;
  for (int i = 0; i < 192; ++i) at_limit += "CREATE TABLE t" + std::to_string(i) + " (x INTEGER) STRICT;";
  const std::string long_name(257, 'n');
  const std::string name_at_limit(256, 'n');
  const std::string long_text(262'144, 'x');
  const std::vector<Case> cases{
      {"193 objects", many, "database schema object count exceeds limit"},
      {"192 objects", at_limit, "(success)"},
      {"long name", "CREATE TABLE " + long_name + " (x INTEGER) STRICT", "schema object name exceeds limit"},
      {"name at limit", "CREATE TABLE " + name_at_limit + " (x INTEGER) STRICT", "(success)"},
      // The index comes first (ordered by type) and its own name is short; its table's is not.
      {"long table name",
       "CREATE TABLE " + long_name + " (x INTEGER) STRICT; CREATE INDEX i ON " + long_name + "(x)",
       "schema table name exceeds limit"},
      {"long sql", "CREATE VIEW v AS SELECT '" + long_text + "' AS x",
       "schema SQL exceeds limit or has invalid type"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A damaged schema comes from outside: the store's own connections are defensive and cannot write it.
    auto database = std::move(corvane_sqlite::Database::open(dir / (c.name + ".sqlite"), {}).value());
    ASSERT_TRUE(database.exec(c.sql));
    EXPECT_EQ(failure_text(schema_snapshot(database)), c.message);
  }
}

TEST(SchemaSnapshot, RefusesAnOverlongTypeAndSqlThatIsNotText) {
  struct Case {
    std::string name;
    std::string row;
    std::string message;
  };
  const std::vector<Case> cases{
      {"type", "INSERT INTO sqlite_schema VALUES ('averyveryverylongtype', 'z', 'z', 0, NULL)",
       "schema object type exceeds limit"},
      {"blob sql", "INSERT INTO sqlite_schema VALUES ('zzz', 'z', 'z', 0, x'00')",
       "schema SQL exceeds limit or has invalid type"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A damaged schema comes from outside: the store's own connections are defensive and cannot write it.
    auto database = std::move(corvane_sqlite::Database::open(dir / (c.name + ".sqlite"), {}).value());
    ASSERT_TRUE(database.exec("PRAGMA writable_schema=ON;" + c.row + ";"));
    EXPECT_EQ(failure_text(schema_snapshot(database)), c.message);
  }
}

}  // namespace
}  // namespace corvane_store::migrations
