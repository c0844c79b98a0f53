// The session operations of the store's port: loading the stored session, setting an unrestorable one aside
// and discarding the session backup. The load and the set-aside are preceded by a flush request so that the
// session pending in the loop is written before they look at the stored one; the discard writes it first
// only when its profile is not registered yet (the pending session may be the one that registers it).

#include <utility>

#include "corvane_store/actor/store.hpp"
#include "corvane_store/hub/session_backup.hpp"
#include "corvane_store/hub/session_store.hpp"

namespace corvane_store::actor {

namespace {

using corvane_core::ports::SessionLoad;

}  // namespace

void SqliteStore::post_session_flush() {
  auto [completion, reply] = corvane_base::make_reply<bool>();
  StoreRequest request = Flush{std::move(completion)};
  // A full queue only means the pending session is written by the next turn instead.
  static_cast<void>(post(request));
}

corvane_core::ports::store::Within2s<SessionLoad> SqliteStore::wait_session_task(
    std::move_only_function<SessionLoad(hub::Hub&)> body) {
  const auto deadline = corvane_base::deadline_after(kReadWait);
  post_session_flush();
  auto [completion, reply] = corvane_base::make_reply<SessionLoad>();
  const bool queued =
      post_task(HubTask{[body = std::move(body), completion = std::move(completion)](hub::Hub& hub) mutable {
        std::move(completion).finish(body(hub));
      }});
  if (!queued) return {SessionLoad{SessionLoad::Failed{}}};
  auto answer = reply.wait_until(deadline);
  if (!answer) return {SessionLoad{SessionLoad::Failed{}}};
  return {std::move(*answer)};
}

corvane_core::ports::store::Within2s<SessionLoad> SqliteStore::load_session() {
  return wait_session_task([](hub::Hub& hub) {
    auto fields = hub::session_store::fields_of(hub);
    auto answer = hub::session_store::answer_load(hub.meta(), fields);
    hub::session_store::store_fields(hub, fields);
    return answer;
  });
}

corvane_core::ports::store::Within2s<SessionLoad> SqliteStore::set_aside_session() {
  return wait_session_task([](hub::Hub& hub) {
    auto fields = hub::session_store::fields_of(hub);
    auto answer = hub::session_backup::set_aside_session(hub.meta(), fields);
    hub::session_store::store_fields(hub, fields);
    // A fresh session is committed: profile databases may open again.
    if (!fields.recovery_reason) hub.leave_recovery();
    return answer;
  });
}

bool SqliteStore::discard_session_backup(corvane_core::ids::ProfileId profile,
                                         corvane_core::ports::Reply<bool> reply) {
  return post_task(HubTask{[profile, reply = std::move(reply)](hub::Hub& hub) mutable {
    // A profile the registry does not know yet may be the one the pending session registers.
    static_cast<void>(hub.registered_for_request(profile));
    auto fields = hub::session_store::fields_of(hub);
    const bool discarded =
        hub::session_backup::discard_session_backup(hub.meta(), fields, profile).has_value();
    hub::session_store::store_fields(hub, fields);
    std::move(reply).answer(discarded);
  }});
}

}  // namespace corvane_store::actor
