// Profile avatars: the store thread's work on the meta database's `profile_avatars`.

#include <chrono>
#include <memory>
#include <utility>

#include "corvane_store/actor/store.hpp"
#include "corvane_store/hub/profile_avatars.hpp"

namespace corvane_store::actor {

namespace {

using corvane_core::ids::ProfileId;
using corvane_core::ports::Reply;

}  // namespace

corvane_core::ports::store::Within2s<corvane_core::ports::store::ProfileAvatars>
SqliteStore::load_profile_avatars() {
  auto [completion, reply] = corvane_base::make_reply<corvane_core::ports::store::ProfileAvatars>();
  const bool queued = post_task(HubTask{[completion = std::move(completion)](hub::Hub& hub) mutable {
    auto avatars = hub::profile_avatars::load_profile_avatars(hub.meta());
    std::move(completion)
        .finish(avatars ? std::move(*avatars) : corvane_core::ports::store::ProfileAvatars{});
  }});
  if (!queued) return {};
  auto answer = reply.wait_for(kReadWait);
  if (!answer) return {};
  return {std::move(*answer)};
}

void SqliteStore::save_profile_avatar(ProfileId profile, corvane_core::profile_avatar::ProfileAvatar avatar,
                                      corvane_core::profile_avatar::AvatarPhoto photo, Reply<bool> reply) {
  static_cast<void>(post_task(
      HubTask{[profile, avatar, photo = std::move(photo), reply = std::move(reply)](hub::Hub& hub) mutable {
        // The meta database is read-only while the store recovers its session.
        if (hub.in_recovery() || !hub.registered_for_request(profile)) {
          std::move(reply).answer(false);
          return;
        }
        std::move(reply).answer(
            hub::profile_avatars::save_profile_avatar(hub.meta(), profile, avatar, photo).has_value());
      }},
      Gate::Checked));
}

void SqliteStore::profile_avatar_photo(ProfileId profile,
                                       Reply<std::optional<std::vector<std::uint8_t>>> reply) {
  static_cast<void>(post_task(HubTask{[profile, reply = std::move(reply)](hub::Hub& hub) mutable {
    auto photo = hub::profile_avatars::avatar_photo(hub.meta(), profile);
    std::move(reply).answer(photo ? std::move(*photo) : std::nullopt);
  }}));
}

}  // namespace corvane_store::actor
