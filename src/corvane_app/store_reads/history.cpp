// The history calls of the front end: pages of visits, forgetting addresses and clearing a range.

#include <limits>
#include <type_traits>
#include <utility>
#include <variant>

#include "corvane_app/store_reads/perform.hpp"

namespace corvane_app::store_reads {
namespace {

using corvane_core::history::ExtensionHistoryReply;
using corvane_core::history::ExtensionHistoryRequest;
using corvane_ipc::HistoryCall;

std::uint32_t saturate_u32(std::uint64_t count) {
  return count > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                           : static_cast<std::uint32_t>(count);
}

StoreReadOutcome history_failure(const HistoryRead& read) {
  return StoreReadOutcome{HistoryFailure{read.sequence, read.profile}};
}

StoreReadOutcome history_removed(const HistoryRead& read, std::uint64_t count) {
  return StoreReadOutcome{
      HistoryResult{read.sequence, read.profile, HistoryResult::Removed{saturate_u32(count)}}};
}

std::vector<StoreReadOutcome> read_page(Store& store, const HistoryRead& read,
                                        const HistoryCall::Page& page) {
  const auto start = range_start(page.range, unix_now());
  const auto cursor = read_cursor(page.before.value_or(""));
  auto rows = store.history_page_checked(read.profile, page.query, start, cursor, page.limit).answer;
  if (!rows) return {history_failure(read)};
  std::optional<std::int64_t> next;
  // A full page may be followed by more; the next one reads below its last row.
  if (page.limit != 0 && rows->size() == page.limit) next = rows->back().id;
  return {StoreReadOutcome{
      HistoryResult{read.sequence, read.profile, HistoryResult::Page{std::move(*rows), next}}}};
}

std::vector<StoreReadOutcome> forget(Store& store, bool tell_extensions, const HistoryRead& read,
                                     const HistoryCall::Forget& call) {
  const auto removed = store.forget_history_urls_checked(read.profile, call.urls).answer;
  if (!removed) return {history_failure(read)};
  std::vector<StoreReadOutcome> outcomes{history_removed(read, *removed)};
  if (tell_extensions) {
    outcomes.push_back(StoreReadOutcome{
        ExtensionChanged{read.profile, ExtensionChange{ExtensionChange::VisitsRemoved{call.urls, false}}}});
  }
  return outcomes;
}

// Clears the visits from `start` on (all of them without one). When extensions listen for history changes
// the visits are first removed through the extensions' own deletion, whose answer names the addresses left
// without a visit; the history clearing then removes the rest, and the answer counts both.
std::vector<StoreReadOutcome> clear(Store& store, bool tell_extensions, const HistoryRead& read,
                                    std::optional<std::int64_t> start) {
  // Chats of the cleared range go with it; a failure there does not fail the clearing.
  (void)store.clear_chats(read.profile, start);
  std::uint64_t count = 0;
  std::optional<ExtensionChanged> change;
  if (tell_extensions) {
    ExtensionHistoryRequest removal = start ? ExtensionHistoryRequest{ExtensionHistoryRequest::DeleteRange{
                                                  *start, std::numeric_limits<std::int64_t>::max()}}
                                            : ExtensionHistoryRequest{ExtensionHistoryRequest::DeleteAll{}};
    auto answer = store.extension_history(read.profile, std::move(removal)).answer;
    if (auto* removed = std::get_if<ExtensionHistoryReply::Removed>(&answer.value)) {
      count = removed->count;
      if (removed->count > 0 || removed->all_history) {
        change = ExtensionChanged{read.profile, ExtensionChange{ExtensionChange::VisitsRemoved{
                                                    std::move(removed->urls), removed->all_history}}};
      }
    }
  }
  const auto cleared = store.clear_history_checked(read.profile, start).answer;
  std::vector<StoreReadOutcome> outcomes;
  outcomes.push_back(cleared ? history_removed(read, count + *cleared) : history_failure(read));
  // What the first step removed is gone whatever the second answered.
  if (change) outcomes.push_back(StoreReadOutcome{std::move(*change)});
  return outcomes;
}

}  // namespace

std::vector<StoreReadOutcome> perform_history(Store& store, std::optional<ExtensionInterest> interest,
                                              HistoryRead read) {
  const bool tell_extensions = interest && interest->history;
  return std::visit(
      [&](const auto& call) -> std::vector<StoreReadOutcome> {
        using T = std::decay_t<decltype(call)>;
        if constexpr (std::is_same_v<T, HistoryCall::Page>) {
          return read_page(store, read, call);
        } else if constexpr (std::is_same_v<T, HistoryCall::Forget>) {
          return forget(store, tell_extensions, read, call);
        } else if constexpr (std::is_same_v<T, HistoryCall::Clear>) {
          return clear(store, tell_extensions, read, range_start(call.range, unix_now()));
        } else if constexpr (std::is_same_v<T, HistoryCall::ClearSince>) {
          return clear(store, tell_extensions, read, call.since);
        } else {
          // ClosedTabs and ReopenClosed are the shell's own and never queued; one that got here is answered
          // as a failure rather than left without an answer.
          return {history_failure(read)};
        }
      },
      read.call.value);
}

}  // namespace corvane_app::store_reads
