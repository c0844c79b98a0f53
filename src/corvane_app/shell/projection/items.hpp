#pragma once
// The focused window as the chrome's sidebar shows it: the window's identity, and the items snapshot (the
// focused profile, its spaces, the active space's tree flattened in pre-order with one view per tab, the
// active tab and the split group), sent as "corvane:items" only when it changed.

#include <optional>
#include <vector>

#include "corvane_app/api/ui_notice.hpp"
#include "corvane_app/shell/projection/revision.hpp"
#include "corvane_ipc/items.records.hpp"

namespace corvane_app::shell::projection {

using corvane_core::ids::SpaceId;

// At most this many icons stand beside a space's name.
inline constexpr std::size_t kMaxSpacePreviews = 3;
// A split group is shown with 2 to 8 members.
inline constexpr std::size_t kMinSplitMembers = 2;
inline constexpr std::size_t kMaxSplitMembers = 8;

// The focused window's identity: none without a focused window or when its profile is gone.
std::optional<api::FocusedWindowNotice> focused_identity(const Shell& shell);

// The space as the space switcher shows it; none for an unknown space.
std::optional<corvane_ipc::SpaceView> space_view(const Shell& shell, SpaceId space);

// The snapshot of the focused window under the next revision; none without a focused window, a profile of
// it, or a current space that profile owns.
std::optional<corvane_ipc::ItemsState> items_state(Shell& shell);

// Sends the focused window's identity, then its snapshot when it differs from the last one sent in anything
// but the revisions.
void publish_items(Shell& shell);

// The next publish_items sends in full.
void forget_sent_items(Shell& shell);

}  // namespace corvane_app::shell::projection
