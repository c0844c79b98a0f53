#include "corvane_app/store_reads/outcome.hpp"

#include <type_traits>

namespace corvane_app::store_reads {

std::uint8_t change_kind(const ExtensionChange& change) {
  return std::visit(
      [](const auto& value) -> std::uint8_t {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, ExtensionChange::Bookmark>) {
          // BookmarkChange lists created, changed, moved, removed and imported first, in that order.
          return static_cast<std::uint8_t>(value.change.value.index());
        } else if constexpr (std::is_same_v<T, ExtensionChange::Visited>) {
          return 5;
        } else {
          return 6;
        }
      },
      change.value);
}

std::uint8_t result_kind(const StoreReadOutcome& outcome) {
  return static_cast<std::uint8_t>(outcome.value.index());
}

}  // namespace corvane_app::store_reads
