#include "corvane_app/store_reads/perform.hpp"

#include <charconv>
#include <chrono>
#include <limits>
#include <system_error>
#include <type_traits>
#include <utility>
#include <variant>

namespace corvane_app::store_reads {

std::int64_t unix_now() {
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  return seconds < 0 ? 0 : static_cast<std::int64_t>(seconds);
}

std::optional<std::int64_t> read_cursor(std::string_view text) {
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return std::nullopt;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  // The magnitude reads as unsigned, so the most negative value, whose magnitude has no signed form, reads
  // too.
  std::uint64_t magnitude = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
  if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  constexpr auto kLargest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (!negative) {
    if (magnitude > kLargest) return std::nullopt;
    return static_cast<std::int64_t>(magnitude);
  }
  if (magnitude > kLargest + 1) return std::nullopt;
  if (magnitude == kLargest + 1) return std::numeric_limits<std::int64_t>::min();
  return -static_cast<std::int64_t>(magnitude);
}

std::optional<std::int64_t> range_start(corvane_ipc::HistoryRange range, std::int64_t now) {
  switch (range) {
    case corvane_ipc::HistoryRange::Hour:
      return now - 3'600;
    case corvane_ipc::HistoryRange::Day:
      return now - 86'400;
    case corvane_ipc::HistoryRange::Week:
      return now - 604'800;
    case corvane_ipc::HistoryRange::Everything:
      return std::nullopt;
  }
  return std::nullopt;
}

BookmarkRun run_bookmark_operation(Store& store, const corvane_core::ids::ProfileId& profile,
                                   corvane_core::bookmarks::BookmarkRequest request, bool observe) {
  if (!observe) return BookmarkRun{store.bookmarks(profile, std::move(request)).answer, std::nullopt};
  auto observed = store.bookmarks_observed(profile, std::move(request)).answer;
  std::optional<ExtensionChange> change;
  if (!std::holds_alternative<corvane_core::bookmarks::BookmarkChange::None>(observed.change.value)) {
    change = ExtensionChange{ExtensionChange::Bookmark{std::move(observed.change)}};
  }
  return BookmarkRun{std::move(observed.reply), std::move(change)};
}

std::vector<StoreReadOutcome> perform_read(Store& store, const ReadQueue& queue, StoreRead read) {
  return std::visit(
      [&](auto&& value) -> std::vector<StoreReadOutcome> {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, SuggestionsRead>) {
          return perform_suggestions(store, std::move(value));
        } else if constexpr (std::is_same_v<T, TabIconRead>) {
          return perform_tab_icon(store, std::move(value));
        } else if constexpr (std::is_same_v<T, IconBatchRead>) {
          return perform_icon_batch(store, std::move(value));
        } else if constexpr (std::is_same_v<T, SiteIconsRead>) {
          return perform_site_icons(store, std::move(value));
        } else if constexpr (std::is_same_v<T, ExportRead>) {
          return perform_export(store, std::move(value));
        } else {
          // The kinds that may change what web extensions listen for read the profile's interest when they
          // run, so a change of interest made while they waited counts.
          const auto interest = queue.interest(value.profile);
          if constexpr (std::is_same_v<T, HistoryRead>) {
            return perform_history(store, interest, std::move(value));
          } else if constexpr (std::is_same_v<T, BookmarksRead>) {
            return perform_bookmarks(store, interest, std::move(value));
          } else if constexpr (std::is_same_v<T, ImportRead>) {
            return perform_import(store, interest, std::move(value));
          } else {
            return perform_extension_data(store, interest, std::move(value));
          }
        }
      },
      std::move(read.value));
}

}  // namespace corvane_app::store_reads
