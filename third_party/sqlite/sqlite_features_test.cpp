// The stores rely on two FTS5 features that Debian's own SQLite lacks: the secure-delete option and
// deletes from contentless tables. These tests prove the pinned build has them, on a real database file.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

namespace {

class Database {
 public:
  Database() {
    path_ = std::filesystem::temp_directory_path() /
            ("corvane-sqlite-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".sqlite");
    std::filesystem::remove(path_);
    EXPECT_EQ(sqlite3_open(path_.c_str(), &db_), SQLITE_OK);
  }
  ~Database() {
    sqlite3_close(db_);
    std::filesystem::remove(path_);
  }

  // Runs SQL and returns the error text, empty on success.
  std::string exec(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return "";
    std::string text = message ? message : "error";
    sqlite3_free(message);
    return text;
  }

  long long count(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_step(statement), SQLITE_ROW);
    long long value = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return value;
  }

 private:
  std::filesystem::path path_;
  sqlite3* db_ = nullptr;
};

TEST(Sqlite, IsThePinnedThreadSafeBuild) {
  EXPECT_STREQ(sqlite3_libversion(), "3.53.2");
  EXPECT_EQ(sqlite3_threadsafe(), 1);
  EXPECT_EQ(sqlite3_compileoption_used("ENABLE_FTS5"), 1);
  EXPECT_EQ(sqlite3_compileoption_used("DQS=0"), 1);
}

TEST(Sqlite, DoubleQuotedStringsAreNotLiterals) {
  Database db;
  EXPECT_EQ(db.exec("CREATE TABLE t(a TEXT)"), "");
  EXPECT_NE(db.exec("SELECT * FROM t WHERE a = \"not a column\""), "");
}

TEST(Sqlite, Fts5SecureDeleteRemovesTermsFromTheIndex) {
  Database db;
  ASSERT_EQ(db.exec("CREATE VIRTUAL TABLE notes USING fts5(body)"), "");
  ASSERT_EQ(db.exec("INSERT INTO notes(notes, rank) VALUES('secure-delete', 1)"), "");
  ASSERT_EQ(db.exec("INSERT INTO notes(rowid, body) VALUES(1, 'confidential meeting'), (2, 'lunch')"), "");
  ASSERT_EQ(db.exec("DELETE FROM notes WHERE rowid = 1"), "");
  EXPECT_EQ(db.count("SELECT count(*) FROM notes WHERE notes MATCH 'confidential'"), 0);
  // With secure-delete the term is gone from the index pages themselves, not only masked.
  ASSERT_EQ(db.exec("CREATE VIRTUAL TABLE vocab USING fts5vocab(notes, row)"), "");
  EXPECT_EQ(db.count("SELECT count(*) FROM vocab WHERE term = 'confidential'"), 0);
  EXPECT_EQ(db.count("SELECT count(*) FROM vocab WHERE term = 'lunch'"), 1);
}

TEST(Sqlite, Fts5ContentlessDeleteAndReplace) {
  Database db;
  ASSERT_EQ(db.exec("CREATE VIRTUAL TABLE idx USING fts5(title, body, content='', contentless_delete=1)"),
            "");
  ASSERT_EQ(db.exec("INSERT INTO idx(rowid, title, body) VALUES(7, 'groceries', 'apples pears')"), "");
  ASSERT_EQ(db.exec("DELETE FROM idx WHERE rowid = 7"), "");
  EXPECT_EQ(db.count("SELECT count(*) FROM idx WHERE idx MATCH 'apples'"), 0);
  ASSERT_EQ(db.exec("INSERT OR REPLACE INTO idx(rowid, title, body) VALUES(8, 'a', 'plums')"), "");
  ASSERT_EQ(db.exec("INSERT OR REPLACE INTO idx(rowid, title, body) VALUES(8, 'b', 'cherries')"), "");
  EXPECT_EQ(db.count("SELECT count(*) FROM idx WHERE idx MATCH 'plums'"), 0);
  EXPECT_EQ(db.count("SELECT count(*) FROM idx WHERE idx MATCH 'cherries'"), 1);
}

}  // namespace
