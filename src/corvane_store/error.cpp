#include "corvane_store/error.hpp"

namespace corvane_store {

std::string to_string(const StoreError& error) {
  if (const std::string* own = error.own_message()) return *own;
  // The variant holds one of the two; reading the SQLite error through its pointer keeps g++ from seeing a
  // null path when the function is compiled together with its callers.
  const corvane_sqlite::Error* sqlite = error.sqlite();
  if (sqlite == nullptr) return {};
  std::string text(corvane_sqlite::to_string(*sqlite));
  if (!sqlite->message.empty() && sqlite->message != text) text += ": " + sqlite->message;
  return text;
}

}  // namespace corvane_store
