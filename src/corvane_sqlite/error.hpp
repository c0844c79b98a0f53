#pragma once
// Error: one failure of SQLite as a value. It keeps the primary result code (SQLITE_BUSY, SQLITE_CONSTRAINT
// ...), the extended code that says which variant it was (SQLITE_CONSTRAINT_UNIQUE ...) and the message the
// connection gave at the moment of the failure, which names the table, column or syntax at fault. The fixed
// display text (`to_string`) is SQLite's own text of the extended code, so it never carries data; the
// message is for diagnostics.
//
// The layer's own refusals (a statement text with more than one statement in it, a bind index out of range
// reported by SQLite) use SQLite's codes too, so a caller needs only one error type.

#include <string>
#include <string_view>

struct sqlite3;

namespace corvane_sqlite {

struct Error {
  int code = 0;           // the primary result code: the low byte of extended_code
  int extended_code = 0;  // SQLite's extended result code
  std::string message;    // the connection's message at the failure, or the layer's own

  bool operator==(const Error&) const = default;
};

// SQLite's fixed text for the extended code ("database is locked", "constraint failed" ...).
std::string_view to_string(const Error& error);

// An error from a result code and the connection's current message (the code's own text when the
// connection is absent).
Error error_from(sqlite3* connection, int extended_code);
// An error with a message of the caller's.
Error error_with(int extended_code, std::string message);

}  // namespace corvane_sqlite
