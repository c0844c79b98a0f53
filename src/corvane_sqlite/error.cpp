#include "corvane_sqlite/error.hpp"

#include <sqlite3.h>

namespace corvane_sqlite {

std::string_view to_string(const Error& error) {
  return sqlite3_errstr(error.extended_code);
}

Error error_from(sqlite3* connection, int extended_code) {
  // sqlite3_errmsg describes the most recent failure of the connection, which is this one as long as the
  // connection is used by one thread at a time (the layer's rule).
  const char* message = connection != nullptr ? sqlite3_errmsg(connection) : sqlite3_errstr(extended_code);
  return Error{extended_code & 0xff, extended_code, message != nullptr ? message : ""};
}

Error error_with(int extended_code, std::string message) {
  return Error{extended_code & 0xff, extended_code, std::move(message)};
}

}  // namespace corvane_sqlite
