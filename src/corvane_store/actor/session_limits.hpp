#pragma once
// The limits a session must keep to be stored. Checked on the caller's thread before the session reaches the
// store, so an oversized session costs no queue slot and never overwrites the last good one.

#include <cstddef>
#include <optional>
#include <string_view>

#include "corvane_core/session.hpp"

namespace corvane_store::actor {

inline constexpr std::size_t kSessionNameLimit = 1024;
inline constexpr std::size_t kSessionUrlLimit = 8192;
inline constexpr std::size_t kSessionTitleLimit = 2048;

// A limit a session breaks: which ("profiles", "profile name", "incognito profile", "spaces", "space name",
// "items", "folder name", "tab url", "tab title", "tab zoom", "recently closed", "closed tab url", "closed
// tab title", "closed tab zoom", "split"), the size found and the largest size allowed (both 0 for a rule
// that is not a size: a zoom out of range, an incognito profile, a split's ratios).
struct SessionLimitBreach {
  std::string_view limit;
  std::size_t size = 0;
  std::size_t maximum = 0;

  friend bool operator==(const SessionLimitBreach&, const SessionLimitBreach&) = default;
};

// The first limit the session breaks; none when it keeps them all.
std::optional<SessionLimitBreach> broken_session_limit(const corvane_core::session::SessionState& session);

inline bool session_within_limits(const corvane_core::session::SessionState& session) {
  return !broken_session_limit(session).has_value();
}

}  // namespace corvane_store::actor
