#include "corvane_store/error.hpp"

namespace corvane_store {

std::string to_string(const StoreError& error) {
  if (const std::string* own = error.own_message()) return *own;
  const auto& sqlite = std::get<corvane_sqlite::Error>(error.value);
  std::string text(corvane_sqlite::to_string(sqlite));
  if (!sqlite.message.empty() && sqlite.message != text) text += ": " + sqlite.message;
  return text;
}

}  // namespace corvane_store
