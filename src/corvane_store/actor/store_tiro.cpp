// The calls of the profile's small front-end documents: posted without waiting, and answered once through
// their reply on the store thread (hub/tiro.hpp, hub/image_visibility.hpp). A call the queue refuses is
// dropped with its task, and its reply answers its dropped value, "unavailable".

#include <utility>

#include "corvane_store/actor/store.hpp"
#include "corvane_store/hub/image_visibility.hpp"
#include "corvane_store/hub/tiro.hpp"

namespace corvane_store::actor {

using corvane_core::ids::ProfileId;
namespace ports = corvane_core::ports;

void SqliteStore::tiro_call(ProfileId profile, corvane_core::tiro::TiroCall call,
                            ports::Reply<ports::store::TiroAnswer> reply) {
  static_cast<void>(
      post_task(HubTask{[profile, call = std::move(call), reply = std::move(reply)](hub::Hub& hub) mutable {
        std::move(reply).answer(hub::tiro::tiro_call(hub, profile, call));
      }}));
}

void SqliteStore::tiro_library_call(ProfileId profile, corvane_core::tiro_library::TiroLibraryCall call,
                                    ports::Reply<ports::store::TiroLibraryAnswer> reply) {
  static_cast<void>(
      post_task(HubTask{[profile, call = std::move(call), reply = std::move(reply)](hub::Hub& hub) mutable {
        std::move(reply).answer(hub::tiro::tiro_library_call(hub, profile, call));
      }}));
}

void SqliteStore::image_visibility_call(ProfileId profile,
                                        corvane_core::image_visibility::ImageVisibilityCall call,
                                        ports::Reply<ports::store::ImageVisibilityAnswer> reply) {
  static_cast<void>(
      post_task(HubTask{[profile, call = std::move(call), reply = std::move(reply)](hub::Hub& hub) mutable {
        std::move(reply).answer(hub::image_visibility::image_visibility_call(hub, profile, call));
      }}));
}

}  // namespace corvane_store::actor
