#pragma once
// The authoritative state the store starts from: the session snapshot kept in the meta database (row 1 of
// `session_snapshot`) and the content blocker's per-profile settings, checked against the profile registry.
// A folder that holds none of them (a first start) has no authoritative state, which is not an error;
// profiles or blocker settings without the session that lists them are.
//
//   auto state = TRY(hub.load_authoritative());
//   if (state) restore(state->session);

#include <cstdint>
#include <optional>
#include <vector>

#include "corvane_base/error.hpp"
#include "corvane_core/blocker/profile_settings.hpp"
#include "corvane_core/ids.hpp"
#include "corvane_core/session.hpp"
#include "corvane_sqlite/database.hpp"
#include "corvane_store/error.hpp"
#include "corvane_store/hub/profiles.hpp"

namespace corvane_store::hub {

namespace session_store {
struct SessionFields;
}

// The stored session is read only up to this many bytes.
inline constexpr std::int64_t kMaxAuthoritativeSessionBytes = 16'777'216;
// At most one settings row per profile of a session, which holds at most this many profiles.
inline constexpr std::int64_t kMaxBlockerSettingRows = 64;

// A profile's blocker switch as the meta database keeps it.
using BlockerSetting = corvane_core::blocker::profile_settings::BlockerConfig;

struct AuthoritativeState {
  corvane_core::session::SessionState session;
  // In profile id order.
  std::vector<BlockerSetting> blocker_settings;
};

// Every settings row of `profile_blocker_settings`, checked one by one, in profile id order.
corvane_base::Result<std::vector<BlockerSetting>, StoreError> read_blocker_settings(
    corvane_sqlite::Database& meta);

// Whether the settings name exactly the registry's profiles.
bool blocker_settings_match(const std::vector<BlockerSetting>& settings, const profiles::Registry& registry);

// The stored session (session_store::read_authoritative) and then the blocker settings; settings that do not
// match the registry enter recovery mode. None when nothing is stored.
corvane_base::Result<std::optional<AuthoritativeState>, StoreError> load_authoritative(
    corvane_sqlite::Database& meta, session_store::SessionFields& fields);

}  // namespace corvane_store::hub
