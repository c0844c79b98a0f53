#pragma once
// Which tabs count as being in a window's space, and the ordered tab lists the shell walks: all read-only
// views of the item tree, the registries and the shell's per-tab state.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "corvane_app/shell/shell.hpp"
#include "corvane_core/item.hpp"
#include "corvane_core/profiles.hpp"
#include "corvane_core/split.hpp"

namespace corvane_app::shell::tabs {

using corvane_core::item::Placement;

// The profile waits for its deletion.
bool profile_deleting(const Shell& shell, ProfileId profile);

// The tab exists, is a tab (not a folder), and lies in `space`, which belongs to `profile`; never while the
// profile waits for its deletion.
bool tab_in_space(const Shell& shell, ItemId tab, ProfileId profile, SpaceId space);
// `tab_in_space` with the focused window's profile and space; false without a focused window.
bool focused_space_holds_tab(const Shell& shell, ItemId tab);
// The tab lies in a space of the profile, which does not wait for its deletion.
bool tab_in_profile(const Shell& shell, ProfileId profile, ItemId tab);
// The profile of the space the item's placement names; none when the item or the space is missing.
std::optional<ProfileId> space_profile_of_item(const Shell& shell, ItemId item);
// The profile a view of the item browses as: the item's, else the focused window's, else the default
// profile; with its kind (Default for a profile that is missing).
std::pair<std::optional<ProfileId>, corvane_core::profiles::ProfileKind> view_profile_of(const Shell& shell,
                                                                                         ItemId item);

// The tabs of a placement in display order: its roots, each folder replaced by its children in order.
std::vector<ItemId> placement_tabs(const Shell& shell, const Placement& placement);
// The favorites, then the pinned tabs, then today's tabs of the space.
std::vector<ItemId> space_tabs(const Shell& shell, SpaceId space);
// The roots of the space's Today section that are tabs (folders are skipped, not opened).
std::vector<ItemId> today_root_tabs(const Shell& shell, SpaceId space);
// The list a closed tab's successor is chosen from: every tab of the space for a private profile, else
// today's tabs.
std::vector<ItemId> closing_list(const Shell& shell, ProfileId profile, SpaceId space);
// A split layout of at most 8 tabs, all in the space.
bool panes_in_space(const Shell& shell, const corvane_core::split::Pane& pane, ProfileId profile,
                    SpaceId space);

// A web tab with no address, no failure, not loading and no navigation on its way: what a new tab is.
bool is_blank_new_tab(const Shell& shell, ItemId tab);
// The focused window's current tab is this blank new tab and the only tab of today in a window that is not
// private: closing it would only open another.
bool only_blank_tab(const Shell& shell, ItemId tab);

// The wall clock in whole milliseconds since the Unix epoch.
std::int64_t utc_now_ms();
// The wall clock's milliseconds when they lie from 1,000 to below 2^53; none otherwise.
std::optional<std::uint64_t> valid_wall_ms();

// Whether the tab carries the background mark (it is not the one in front).
bool has_background_mark(const Shell& shell, ItemId tab);

}  // namespace corvane_app::shell::tabs
