// The web extensions' bookmark and history calls, and the visits the shell reports to the extensions that
// listen for them.

#include <type_traits>
#include <utility>
#include <variant>

#include "corvane_app/store_reads/perform.hpp"

namespace corvane_app::store_reads {

std::vector<StoreReadOutcome> perform_extension_data(Store& store, std::optional<ExtensionInterest> interest,
                                                     ExtensionDataRead read) {
  using corvane_core::history::ExtensionHistoryReply;
  using corvane_core::history::ExtensionHistoryRequest;
  const bool history_listeners = interest && interest->history;
  std::vector<StoreReadOutcome> outcomes;
  std::optional<ExtensionChange> change;
  std::visit(
      [&](auto&& request) {
        using T = std::decay_t<decltype(request)>;
        if constexpr (std::is_same_v<T, corvane_core::bookmarks::BookmarkRequest>) {
          auto run = run_bookmark_operation(store, read.profile, std::move(request),
                                            interest && interest->bookmarks);
          change = std::move(run.change);
          outcomes.push_back(
              StoreReadOutcome{ExtensionDataResult{read.sequence, read.profile, std::move(run.reply)}});
        } else if constexpr (std::is_same_v<T, ExtensionHistoryRequest>) {
          auto answer = store.extension_history(read.profile, std::move(request)).answer;
          if (const auto* removed = std::get_if<ExtensionHistoryReply::Removed>(&answer.value);
              removed != nullptr && history_listeners && (removed->count > 0 || removed->all_history)) {
            change = ExtensionChange{ExtensionChange::VisitsRemoved{removed->urls, removed->all_history}};
          }
          outcomes.push_back(
              StoreReadOutcome{ExtensionDataResult{read.sequence, read.profile, std::move(answer)}});
        } else {
          // A visit report waits for no answer: only the visit, as the store now knows its address, is told.
          auto answer = store
                            .extension_history(
                                read.profile,
                                ExtensionHistoryRequest{ExtensionHistoryRequest::AddressQuery{request.url}})
                            .answer;
          if (auto* items = std::get_if<ExtensionHistoryReply::Items>(&answer.value);
              items != nullptr && history_listeners && !items->items.empty()) {
            change = ExtensionChange{ExtensionChange::Visited{std::move(items->items.front())}};
          }
        }
      },
      std::move(read.request));
  if (change) outcomes.push_back(StoreReadOutcome{ExtensionChanged{read.profile, std::move(*change)}});
  return outcomes;
}

}  // namespace corvane_app::store_reads
