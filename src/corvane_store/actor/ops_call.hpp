#pragma once
// The shape shared by the store's blocking port operations on a profile's database: the operation posts a
// body to run on the store thread with the profile's connection, and waits for its answer at most `wait`.
// The caller sees why no answer came (never queued, no answer in time, the store ended, the store's own
// failure), so an operation can give its failure value, or "unknown" where its result can say so.

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

#include "corvane_base/completion.hpp"
#include "corvane_base/error.hpp"
#include "corvane_core/ids.hpp"
#include "corvane_sqlite/database.hpp"
#include "corvane_store/actor/store.hpp"
#include "corvane_store/error.hpp"

namespace corvane_store::actor {

template <class T>
using OpsBody = std::move_only_function<corvane_base::Result<T, StoreError>(corvane_sqlite::Database&)>;

template <class T>
using OpsHubBody =
    std::move_only_function<corvane_base::Result<T, StoreError>(hub::Hub&, corvane_sqlite::Database&)>;

// Runs `body` on the store thread with the hub and the profile's connection (the pending session written
// first when it may register the profile) and waits for its answer at most `wait`.
template <class T>
corvane_base::Result<T, ReadFailure> ops_hub_call(SqliteStore& store,
                                                  const corvane_core::ids::ProfileId& profile,
                                                  OpsHubBody<T> body, std::chrono::seconds wait = kReadWait) {
  auto [completion, reply] = corvane_base::make_reply<corvane_base::Result<T, StoreError>>();
  const bool queued = store.post_task(HubTask{[profile, body = std::move(body),
                                               completion = std::move(completion)](hub::Hub& hub) mutable {
    auto database = hub.request_connection(profile);
    if (!database) {
      std::move(completion).finish(corvane_base::Result<T, StoreError>(std::unexpected(database.error())));
      return;
    }
    std::move(completion).finish(body(hub, **database));
  }});
  if (!queued) return std::unexpected(ReadFailure::NotQueued);
  auto answer = reply.wait_for(wait);
  if (!answer) return std::unexpected(read_failure_of(answer.error()));
  if (!*answer) return std::unexpected(ReadFailure::StoreFailed);
  return std::move(**answer);
}

// As ops_hub_call, for a body that needs only the profile's connection.
template <class T>
corvane_base::Result<T, ReadFailure> ops_call(SqliteStore& store, const corvane_core::ids::ProfileId& profile,
                                              OpsBody<T> body, std::chrono::seconds wait = kReadWait) {
  return ops_hub_call<T>(
      store, profile,
      [body = std::move(body)](hub::Hub&, corvane_sqlite::Database& database) mutable {
        return body(database);
      },
      wait);
}

// The answer, or none for every kind of failure.
template <class T>
std::optional<T> ops_value(corvane_base::Result<T, ReadFailure> result) {
  if (!result) return std::nullopt;
  return std::move(*result);
}

// Runs `sql` with the optional bound as ?1: the number of rows it changed.
inline corvane_base::Result<std::uint64_t, StoreError> ops_changes(corvane_sqlite::Database& database,
                                                                   std::string_view sql,
                                                                   const std::optional<std::int64_t>& bound) {
  auto statement = TRY(database.cached(sql));
  if (bound) TRY(statement->bind_int(1, *bound));
  TRY(statement->run());
  return static_cast<std::uint64_t>(database.changes());
}

}  // namespace corvane_store::actor
