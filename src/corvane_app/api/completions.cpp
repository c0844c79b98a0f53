#include "corvane_app/api/completions.hpp"

#include <memory>
#include <optional>
#include <utility>

namespace corvane_app::api {

TabReply tab_reply() {
  auto [replier, reply] = reply::channel<std::optional<corvane_core::ids::ItemId>>();
  auto completion = TabCompletion::create(
      [replier = std::move(replier)](std::optional<corvane_core::ids::ItemId> tab) mutable {
        std::move(replier).send(std::move(tab));
      });
  return TabReply{std::move(completion), std::move(reply)};
}

corvane_base::Result<std::optional<corvane_core::ids::ItemId>, reply::WaitError> await_tab(
    reply::Reply<std::optional<corvane_core::ids::ItemId>>& reply, corvane_base::Deadline deadline) {
  auto answer = TRY(reply.wait_until(deadline));
  if (!answer) return std::optional<corvane_core::ids::ItemId>();
  return std::move(*answer);
}

SharedSlot new_shared_slot(std::uint64_t parts, BrowsingDataCompletion completion) {
  auto slot = std::make_shared<corvane_base::Guarded<BrowsingDataSlot>>();
  auto state = slot->lock_ignoring_poison();
  state->pending = parts;
  state->completion.emplace(std::move(completion));
  return slot;
}

void report_shared_part(const SharedSlot& slot, std::uint8_t status) {
  // A holder that failed while holding the lock leaves counters that are still meaningful; the clearing must
  // be answered all the same, so the lock is used as it is.
  auto state = slot->lock_ignoring_poison();
  if (status == kPartSucceededFlagged) {
    state->flagged = true;
  } else if (status != kPartSucceeded && state->first_failure == kPartSucceeded) {
    state->first_failure = status;
  }
  const std::uint64_t before = state->pending;
  if (before > 0) state->pending = before - 1;
  if (before >= 2 || !state->completion) return;
  BrowsingDataCompletion completion = std::move(*state->completion);
  state->completion.reset();
  BrowsingDataOutcome outcome =
      state->first_failure == kPartSucceeded
          ? BrowsingDataOutcome{BrowsingDataOutcome::Succeeded{.flagged = state->flagged}}
          : BrowsingDataOutcome{BrowsingDataOutcome::Failed{.status = state->first_failure}};
  state->first_failure = kPartSucceeded;
  std::move(completion).finish(std::move(outcome));
}

}  // namespace corvane_app::api
