#pragma once
// The profile status the chrome's profile menu shows (the regular profile, whether the private window is
// the one shown, and every persistent profile) and the recently closed tabs of the focused profile.

#include <cstdint>
#include <optional>
#include <vector>

#include "corvane_app/shell/projection/revision.hpp"
#include "corvane_ipc/profiles.records.hpp"
#include "corvane_ipc/tabs.records.hpp"

namespace corvane_app::shell::projection {

// The recently closed projection lists at most this many tabs.
inline constexpr std::size_t kMaxRecentlyClosedShown = 10;

// The focused window's profile as the current one, and every profile that is kept (private ones never are).
// `private_tabs` is none without a private window.
corvane_ipc::ProfilesView profiles_view(const Shell& shell, bool private_shown,
                                        std::optional<std::uint32_t> private_tabs);

// The focused profile's recently closed tabs that can be reopened, newest first, at most ten.
std::vector<corvane_ipc::ClosedTabView> recently_closed_view(const Shell& shell);

}  // namespace corvane_app::shell::projection
