#pragma once
// Statement: one prepared SQLite statement, finalised when it goes. Values are bound by their 1-based
// index (`?1`, `?2` ...), never spliced into the SQL text, so no outside input is ever read as SQL. Text
// and blobs are copied by SQLite when bound, so the caller's buffers need not outlive the call.
//
// The cycle of a statement: bind, then `step` until it answers false (done) or fails, reading the columns
// of each row in between, then `reset` before the next use. Column values that are views (`column_text`,
// `column_blob`) stay valid only until the next step, reset or read of the same column as another type.
// A statement that has stepped holds a read snapshot of the database until it is reset or done, which in
// WAL mode keeps the log from being checkpointed: reset a statement as soon as its rows are read (the
// statement cache's lease does so when it goes).
//
// A statement belongs to the connection it was prepared on and, like it, is used by one thread at a time.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "corvane_base/error.hpp"
#include "corvane_sqlite/error.hpp"

struct sqlite3_stmt;

namespace corvane_sqlite {

// The storage class of a column value in the current row.
enum class ColumnType { Integer, Float, Text, Blob, Null };

class Statement {
 public:
  // Wraps a prepared statement and takes it over (the database's prepare calls this).
  explicit Statement(sqlite3_stmt* statement) : statement_(statement) {}
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Binding fails for an index outside 1 ..= parameter_count() (SQLITE_RANGE) or a text or blob above
  // SQLite's length limit (SQLITE_TOOBIG).
  corvane_base::Result<void, Error> bind_text(int index, std::string_view value);
  corvane_base::Result<void, Error> bind_blob(int index, std::span<const std::byte> value);
  corvane_base::Result<void, Error> bind_int(int index, std::int64_t value);
  corvane_base::Result<void, Error> bind_null(int index);
  int parameter_count() const;

  // Advances to the next row: true when a row is ready to be read, false when the statement is done.
  corvane_base::Result<bool, Error> step();
  // Steps a statement that is not expected to give rows (an insert, an update) until it is done. A row
  // that does come is skipped.
  corvane_base::Result<void, Error> run();

  // Columns of the current row, 0-based. An integer read as text gives its decimal text, NULL reads as
  // 0 or the empty text, as SQLite converts them.
  int column_count() const;
  ColumnType column_type(int column) const;
  bool column_is_null(int column) const { return column_type(column) == ColumnType::Null; }
  std::int64_t column_int(int column) const;
  std::string_view column_text(int column) const;
  std::span<const std::byte> column_blob(int column) const;

  // Rewinds the statement for another run and clears its bindings to NULL. The outcome of the last step
  // was already reported by step, so reset reports nothing.
  void reset();

  // The SQL text the statement was prepared from.
  std::string_view sql() const;

 private:
  Error failure(int code) const;

  sqlite3_stmt* statement_ = nullptr;
};

}  // namespace corvane_sqlite
