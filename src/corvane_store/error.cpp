#include "corvane_store/error.hpp"

namespace corvane_store {

std::string to_string(const StoreError& error) {
  if (const std::string* own = error.own_message()) return *own;
  // std::get, not *sqlite(): with no pointer in between, GCC cannot see a null dereference that its
  // inlining in a larger unity batch would otherwise report.
  const auto& sqlite = std::get<corvane_sqlite::Error>(error.value);
  std::string text(corvane_sqlite::to_string(sqlite));
  if (!sqlite.message.empty() && sqlite.message != text) text += ": " + sqlite.message;
  return text;
}

}  // namespace corvane_store
