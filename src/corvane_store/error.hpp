#pragma once
// StoreError: the store's one error. Either a failure the store names itself (a limit broken, a schema that
// does not match its version, a thread that could not start), whose display text is the message, or a
// failure of SQLite passed through unchanged.
//
//   return std::unexpected(StoreError::message("unknown migration family"));
//   TRY(database.exec(sql));   // a corvane_sqlite::Error converts to a StoreError

#include <string>
#include <string_view>
#include <variant>

#include "corvane_sqlite/error.hpp"

namespace corvane_store {

struct StoreError {
  std::variant<std::string, corvane_sqlite::Error> value;

  StoreError(corvane_sqlite::Error error)
      : value(std::move(error)) {}  // NOLINT: SQLite's errors pass up as they are

  static StoreError message(std::string text) { return StoreError(std::move(text)); }

  // The store's own message; none for a failure of SQLite.
  const std::string* own_message() const { return std::get_if<std::string>(&value); }
  const corvane_sqlite::Error* sqlite() const { return std::get_if<corvane_sqlite::Error>(&value); }

  bool operator==(const StoreError&) const = default;

 private:
  explicit StoreError(std::string text) : value(std::move(text)) {}
};

// The display text: the store's message, or SQLite's fixed text of the code followed by its message.
std::string to_string(const StoreError& error);

}  // namespace corvane_store
