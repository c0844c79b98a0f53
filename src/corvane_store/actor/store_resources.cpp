// The resource calls, media imports and the notes of the older rich-text form: admission on the caller's
// thread (the call's own check, the slots shared with media imports), then the call on the profile's database
// on the store thread.

#include <chrono>
#include <memory>
#include <utility>

#include "corvane_core/resources/calls.hpp"
#include "corvane_store/actor/store.hpp"
#include "corvane_store/hub/clock.hpp"
#include "corvane_store/hub/media/import.hpp"
#include "corvane_store/hub/resources/call.hpp"
#include "corvane_store/hub/resources/reads.hpp"

namespace corvane_store::actor {

namespace {

using corvane_core::ids::ProfileId;
using corvane_core::ports::Reply;
using corvane_core::resources::ResourceError;
using corvane_core::resources::ResourceResponse;

ResourceResponse resources_failure(ResourceError error) {
  return ResourceResponse{ResourceResponse::Error{error}};
}

}  // namespace

void SqliteStore::post_resource_work(Reply<ResourceResponse> reply,
                                     std::move_only_function<ResourceResponse(hub::Hub&)> work) {
  auto slot = import_slots_->try_acquire();
  if (!slot) {
    std::move(reply).answer(resources_failure(ResourceError::Capacity));
    return;
  }
  // The reply waits beside the task: a queue that refuses the task destroys it unrun, and the caller then
  // answers "unavailable" rather than the dropped reply's "outcome_unknown".
  auto pending = std::make_shared<std::optional<Reply<ResourceResponse>>>(std::move(reply));
  const bool queued =
      post_task(HubTask{[work = std::move(work), pending, slot = std::move(*slot)](hub::Hub& hub) mutable {
        std::move(**pending).answer(work(hub));
        // The slot is given back once the call is answered.
        release_port_handle(slot);
      }});
  if (!queued) std::move(**pending).answer(resources_failure(ResourceError::Unavailable));
}

void SqliteStore::resource_call(ProfileId profile, corvane_core::resources::ResourceCall call,
                                Reply<ResourceResponse> reply) {
  if (!corvane_core::resources::validate(call)) {
    std::move(reply).answer(resources_failure(ResourceError::Invalid));
    return;
  }
  post_resource_work(std::move(reply), [profile, call = std::move(call)](hub::Hub& hub) {
    // A profile the pending session is about to register is written first; any refusal of the profile
    // (unknown, degraded, recovery mode) is "unavailable".
    auto database = hub.request_connection(profile);
    return database ? hub::resources::carry_out(**database, call, hub::unix_seconds_now())
                    : resources_failure(ResourceError::Unavailable);
  });
}

void SqliteStore::import_media(ProfileId profile, corvane_core::resources::MediaImport import,
                               Reply<ResourceResponse> reply) {
  post_resource_work(std::move(reply), [profile, import = std::move(import)](hub::Hub& hub) {
    if (!hub.registered_for_request(profile)) return resources_failure(ResourceError::Invalid);
    auto database = hub.connection_for(profile);
    if (!database) return resources_failure(ResourceError::Unavailable);
    const hub::media::MediaStore media(hub.folder() / "media");
    return hub::media::import_media(**database, media, profile, import, hub::unix_seconds_now());
  });
}

void SqliteStore::legacy_notes(
    ProfileId profile, Reply<std::optional<std::vector<corvane_core::resources::ResourceRecord>>> reply) {
  static_cast<void>(post_task(HubTask{[profile, reply = std::move(reply)](hub::Hub& hub) mutable {
    auto database = hub.request_connection(profile);
    if (!database) {
      std::move(reply).answer(std::nullopt);
      return;
    }
    auto notes = hub::resources::legacy_notes(**database);
    if (!notes) {
      std::move(reply).answer(std::nullopt);
      return;
    }
    std::move(reply).answer(std::move(*notes));
  }}));
}

void SqliteStore::retire_legacy_notes(ProfileId profile, std::vector<std::string> ids, Reply<bool> reply) {
  static_cast<void>(
      post_task(HubTask{[profile, ids = std::move(ids), reply = std::move(reply)](hub::Hub& hub) mutable {
        auto database = hub.connection_for(profile);
        std::move(reply).answer(database && hub::resources::retire_legacy_notes(**database, ids).has_value());
      }}));
}

}  // namespace corvane_store::actor
