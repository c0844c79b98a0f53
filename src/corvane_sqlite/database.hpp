#pragma once
// Database: one SQLite connection, closed when it goes. It opens a database file with explicit options,
// runs batches of fixed SQL, prepares statements and keeps a cache of the statements a caller runs again
// and again. Its errors are `Error` values; nothing throws.
//
// A connection is used by one thread at a time: the store and the notes index each keep theirs on the
// one thread that owns it (an actor), so the connection can be opened without SQLite's own mutex. Nothing
// here builds SQL text from values: statement texts are fixed by the caller and values are bound.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "corvane_base/error.hpp"
#include "corvane_sqlite/error.hpp"
#include "corvane_sqlite/statement.hpp"

struct sqlite3;

namespace corvane_sqlite {

struct OpenOptions {
  bool read_only = false;  // read-only; otherwise read-write
  bool create = true;      // create a missing file (read-write only)
  bool no_mutex = false;   // leave out the connection's mutex: the caller keeps it on one thread at a time
  bool no_follow = false;  // refuse a symbolic link at the file's place (SQLITE_CANTOPEN)
  std::chrono::milliseconds busy_timeout{
      0};  // how long to wait for another connection's lock; 0: fail at once
};

// A statement handed out by the cache (Database::cached): it works like the Statement it points to and, when
// it goes, resets that statement and clears its bindings so that it holds no snapshot and no stale values.
// A lease must not outlive its database.
class CachedStatement {
 public:
  CachedStatement(CachedStatement&& other) noexcept;
  CachedStatement& operator=(CachedStatement&&) = delete;
  CachedStatement(const CachedStatement&) = delete;
  CachedStatement& operator=(const CachedStatement&) = delete;
  ~CachedStatement();

  Statement& operator*() { return *statement_; }
  Statement* operator->() { return statement_; }

 private:
  friend class Database;
  CachedStatement(Statement* statement, bool* in_use) : statement_(statement), in_use_(in_use) {}
  explicit CachedStatement(Statement owned);

  Statement* statement_ = nullptr;
  bool* in_use_ = nullptr;          // the cache entry's mark, cleared when the lease goes
  std::optional<Statement> owned_;  // a statement of the lease's own when the cached one was already out
};

class Database {
 public:
  // Opens (and with `create` makes) the database file. The failure of a file that cannot be opened is
  // SQLITE_CANTOPEN; a file that is not a database shows only at its first read (SQLITE_NOTADB).
  static corvane_base::Result<Database, Error> open(const std::filesystem::path& file,
                                                    const OpenOptions& options);

  Database(Database&&) noexcept;
  Database& operator=(Database&&) noexcept;
  ~Database();

  // Runs a batch of fixed SQL statements, one after another, stopping at the first failure. Rows that
  // the statements give are dropped.
  corvane_base::Result<void, Error> exec(std::string_view sql);

  // Prepares the one statement of the text. A text with no statement, or with more than one, is refused
  // (SQLITE_MISUSE) rather than cut at the first: a second statement would otherwise never run.
  corvane_base::Result<Statement, Error> prepare(std::string_view sql);

  // The statement of the text from the connection's cache, prepared on first use and kept until the
  // connection closes. When the cached statement is already out (a caller runs the same text inside a
  // loop over it), the lease gets a fresh statement of its own.
  corvane_base::Result<CachedStatement, Error> cached(std::string_view sql);

  corvane_base::Result<void, Error> set_busy_timeout(std::chrono::milliseconds timeout);

  // Rows changed by the most recent insert, update or delete of this connection.
  std::int64_t changes() const;
  std::int64_t last_insert_rowid() const;
  // Whether a transaction is open (the connection is out of autocommit mode).
  bool in_transaction() const;

  // The connection's handle, for calls the layer does not wrap.
  sqlite3* handle() const;

 private:
  struct Connection;
  explicit Database(std::unique_ptr<Connection> connection);

  std::unique_ptr<Connection> connection_;
};

}  // namespace corvane_sqlite
