// The port side of deleting a profile: the pending deletions read through the store thread, and the two
// deadline-bound steps, which wait no longer than their caller's deadline, neither for room in the queue
// nor for the answer.

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include "corvane_base/completion.hpp"
#include "corvane_base/log.hpp"
#include "corvane_store/actor/store.hpp"
#include "corvane_store/hub/deletion/operations.hpp"

namespace corvane_store::actor {

namespace {

using corvane_base::Clock;
using corvane_core::profile_deletion::ProfileDeletionAuthorization;
using corvane_core::profile_deletion::ProfileDeletionCompletion;

enum class DeletionPosted { Queued, NotQueued };

// Posts the task `make` builds (a fresh one per attempt: a refused post drops its task) until the store
// takes it or the deadline passes. A full queue is tried again after at most 1 ms; a closed one gives up at
// once.
DeletionPosted deletion_post_until(SqliteStore& store, corvane_base::Deadline deadline,
                                   const std::function<HubTask()>& make) {
  while (true) {
    if (store.post_task(make())) return DeletionPosted::Queued;
    // A refusal with room in the queue is a closed queue: the store is gone.
    if (store.queued() < kRequestQueueCapacity) return DeletionPosted::NotQueued;
    const auto now = Clock::now();
    if (now >= deadline) return DeletionPosted::NotQueued;
    std::this_thread::sleep_for(std::min<Clock::duration>(deadline - now, std::chrono::milliseconds(1)));
  }
}

// Runs `body` on the store thread, waiting for its answer until the deadline: `not_queued` when it was never
// taken, `open` when no answer came.
template <class T>
T deletion_call(SqliteStore& store, corvane_base::Deadline deadline, T not_queued, T open,
                std::function<T(hub::Hub&)> body) {
  if (Clock::now() >= deadline) return not_queued;
  auto shared_body = std::make_shared<std::function<T(hub::Hub&)>>(std::move(body));
  std::optional<corvane_base::Reply<T>> reply;
  const auto posted = deletion_post_until(store, deadline, [&] {
    auto [completion, waiter] = corvane_base::make_reply<T>();
    reply.emplace(std::move(waiter));
    return HubTask{[shared_body, completion = std::move(completion)](hub::Hub& hub) mutable {
      std::move(completion).finish((*shared_body)(hub));
    }};
  });
  if (posted != DeletionPosted::Queued) return not_queued;
  if (Clock::now() >= deadline) return open;
  auto answer = reply->wait_until(deadline);
  return answer ? *answer : open;
}

}  // namespace

corvane_core::ports::store::Within2s<std::optional<std::vector<corvane_core::ids::ProfileId>>>
SqliteStore::pending_profile_deletions() {
  using Answer = std::optional<std::vector<corvane_core::ids::ProfileId>>;
  auto [completion, reply] = corvane_base::make_reply<Answer>();
  HubTask task{[completion = std::move(completion)](hub::Hub& hub) mutable {
    auto pending = hub::deletion::report_pending_deletions(hub);
    if (!pending) {
      corvane_base::log::error("store", "cannot reconcile profile deletion journal",
                               {{"error", to_string(pending.error())}});
      std::move(completion).finish(std::nullopt);
      return;
    }
    std::move(completion).finish(std::move(*pending));
  }};
  // The answer decides what the queued writes may still do, so it must not wait behind them.
  task.flush_first = false;
  if (!post_task(std::move(task))) return {std::nullopt};
  auto answer = reply.wait_for(kReadWait);
  if (!answer) return {std::nullopt};
  return {std::move(*answer)};
}

ProfileDeletionAuthorization SqliteStore::authorize_profile_deletion(
    corvane_core::ids::ProfileId profile, corvane_core::session::SessionState session,
    corvane_base::Deadline deadline) {
  const bool holds_profile =
      std::any_of(session.profiles.begin(), session.profiles.end(),
                  [&](const corvane_core::session::PersistedProfile& entry) { return entry.id == profile; });
  if (holds_profile || !session_within_limits(session) ||
      corvane_core::session::canonicalize(session) != session) {
    return ProfileDeletionAuthorization::Refused;
  }
  auto shared = std::make_shared<const corvane_core::session::SessionState>(std::move(session));
  return deletion_call<ProfileDeletionAuthorization>(
      *this, deadline, ProfileDeletionAuthorization::NotQueued, ProfileDeletionAuthorization::OutcomeOpen,
      [profile, shared](hub::Hub& hub) { return hub::deletion::authorize(hub, profile, *shared); });
}

ProfileDeletionCompletion SqliteStore::finalize_profile_deletion(corvane_core::ids::ProfileId profile,
                                                                 corvane_base::Deadline deadline) {
  return deletion_call<ProfileDeletionCompletion>(
      *this, deadline, ProfileDeletionCompletion::NotQueued, ProfileDeletionCompletion::OutcomeOpen,
      [profile](hub::Hub& hub) {
        return hub::deletion::finalize(hub, profile, hub::deletion::store_services());
      });
}

}  // namespace corvane_store::actor
