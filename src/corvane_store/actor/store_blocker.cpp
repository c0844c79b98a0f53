// The content blocker's operations of the store port: each posts one task through the held gate, and the
// task answers the reply on the store thread with what the blocker tables give. A task that never runs (the
// gate or the queue refused it, or it was dropped behind an accepted shutdown) answers its reply's dropped
// value, the operation's failure.

#include <utility>

#include "corvane_store/actor/store.hpp"
#include "corvane_store/hub/blocker/profile_tables.hpp"

namespace corvane_store::actor {

namespace profile_settings = corvane_core::blocker::profile_settings;
using corvane_core::blocker::statistics::BlockerStatistics;
using corvane_core::ids::ProfileId;
using corvane_core::ports::Reply;

bool SqliteStore::update_profile_blocker_config(ProfileId profile, std::int64_t expected_revision,
                                                bool enabled, Reply<profile_settings::ConfigUpdate> reply) {
  return post_task(
      HubTask{[profile, expected_revision, enabled, reply = std::move(reply)](hub::Hub& hub) mutable {
        std::move(reply).answer(hub::blocker::update_config(hub, profile, expected_revision, enabled));
      }},
      Gate::Held);
}

bool SqliteStore::load_profile_blocker_config(ProfileId profile, Reply<profile_settings::ConfigLoad> reply) {
  return post_task(HubTask{[profile, reply = std::move(reply)](hub::Hub& hub) mutable {
                     std::move(reply).answer(hub::blocker::load_config(hub, profile));
                   }},
                   Gate::Held);
}

bool SqliteStore::load_profile_blocker_sites(ProfileId profile, Reply<profile_settings::SitesLoad> reply) {
  return post_task(HubTask{[profile, reply = std::move(reply)](hub::Hub& hub) mutable {
                     std::move(reply).answer(hub::blocker::load_profile_sites(hub, profile));
                   }},
                   Gate::Held);
}

bool SqliteStore::update_profile_blocker_sites(ProfileId profile, std::uint64_t expected_revision,
                                               profile_settings::SharedSitePreferences preferences,
                                               Reply<profile_settings::SitesUpdate> reply) {
  return post_task(HubTask{[profile, expected_revision, preferences = std::move(preferences),
                            reply = std::move(reply)](hub::Hub& hub) mutable {
                     std::move(reply).answer(
                         hub::blocker::update_sites(hub, profile, expected_revision, std::move(preferences)));
                   }},
                   Gate::Held);
}

bool SqliteStore::load_blocker_statistics(ProfileId profile, Reply<std::optional<BlockerStatistics>> reply) {
  return post_task(HubTask{[profile, reply = std::move(reply)](hub::Hub& hub) mutable {
                     auto statistics = hub::blocker::load_statistics(hub, profile);
                     std::move(reply).answer(statistics ? std::optional(*statistics) : std::nullopt);
                   }},
                   Gate::Held);
}

bool SqliteStore::save_blocker_statistics(ProfileId profile, BlockerStatistics statistics,
                                          Reply<bool> reply) {
  return post_task(
      HubTask{[profile, statistics, reply = std::move(reply)](hub::Hub& hub) mutable {
        std::move(reply).answer(hub::blocker::save_statistics(hub, profile, statistics).has_value());
      }},
      Gate::Held);
}

}  // namespace corvane_store::actor
