#pragma once
// The authoritative state the store starts from: the session snapshot kept in the meta database (row 1 of
// `session_snapshot`) and the content blocker's per-profile settings, checked against the profile registry.
// A folder that holds none of them (a first start) has no authoritative state, which is not an error;
// profiles or blocker settings without the session that lists them are.
//
//   auto state = TRY(hub.load_authoritative());
//   if (state) restore(state->session);

#include <cstdint>
#include <vector>

#include "corvane_core/ids.hpp"
#include "corvane_core/session.hpp"

namespace corvane_store::hub {

// The stored session is read only up to this many bytes.
inline constexpr std::int64_t kMaxAuthoritativeSessionBytes = 16'777'216;
// At most one settings row per profile of a session, which holds at most this many profiles.
inline constexpr std::int64_t kMaxBlockerSettingRows = 64;

struct BlockerSetting {
  corvane_core::ids::ProfileId profile;
  std::int64_t revision = 1;
  bool enabled = false;

  friend bool operator==(const BlockerSetting&, const BlockerSetting&) = default;
};

struct AuthoritativeState {
  corvane_core::session::SessionState session;
  // In profile id order.
  std::vector<BlockerSetting> blocker_settings;
};

}  // namespace corvane_store::hub
