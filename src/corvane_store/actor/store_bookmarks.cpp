// The store's bookmark operations: the request posted to the store thread with the wait of its kind, and
// the failure value when no answer comes.

#include <utility>

#include "corvane_core/bookmarks/requests.hpp"
#include "corvane_store/actor/ops_call.hpp"
#include "corvane_store/actor/store.hpp"
#include "corvane_store/hub/bookmarks/operations.hpp"

namespace corvane_store::actor {

namespace {

namespace core_bookmarks = corvane_core::bookmarks;

// Runs `serve` on the profile's connection and waits as long as the operation's kind allows; every kind of
// failure (not queued, no answer in time, the store gone, the profile not admitted) answers `failure`.
template <class T, class Serve>
T bookmarks_call(SqliteStore& store, const corvane_core::ids::ProfileId& profile,
                 core_bookmarks::BookmarkRequest request, Serve serve, T failure) {
  const auto wait = core_bookmarks::answer_wait(request);
  auto answer = ops_call<T>(
      store, profile,
      [profile, request = std::move(request), serve](corvane_sqlite::Database& database)
          -> corvane_base::Result<T, StoreError> { return serve(database, profile, request); },
      wait);
  if (!answer) return failure;
  return std::move(*answer);
}

}  // namespace

corvane_core::ports::store::Within<core_bookmarks::BookmarkReply, 60> SqliteStore::bookmarks(
    corvane_core::ids::ProfileId profile, core_bookmarks::BookmarkRequest request) {
  return {bookmarks_call(*this, profile, std::move(request), hub::bookmarks::answer,
                         core_bookmarks::unavailable_reply())};
}

corvane_core::ports::store::Within<core_bookmarks::ObservedReply, 60> SqliteStore::bookmarks_observed(
    corvane_core::ids::ProfileId profile, core_bookmarks::BookmarkRequest request) {
  return {bookmarks_call(*this, profile, std::move(request), hub::bookmarks::answer_observed,
                         core_bookmarks::unavailable_observed())};
}

}  // namespace corvane_store::actor
