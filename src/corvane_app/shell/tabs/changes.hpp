#pragma once
// The steps that create, select and close a tab, with everything the shell keeps per tab. Each answers the
// item tree's view effects for the caller to settle, or settles itself and answers the settle flags.

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "corvane_app/shell/shell.hpp"
#include "corvane_core/session.hpp"

namespace corvane_app::shell::tabs {

// At most this many items below a closed tab have their shell records dropped.
inline constexpr std::size_t kMaxForgottenItems = 1024;
// The recently closed list keeps the newest this many.
inline constexpr std::size_t kMaxRecentlyClosed = 32;
// New identifiers tried for a tab that stands in for a closed favorite.
inline constexpr int kReplacementAttempts = 8;

// The view lifecycle's activation note and hold cancel, through the shell's seams.
void note_tab_activation(Shell& shell, ItemId tab);
void cancel_tab_hold(Shell& shell, ItemId tab);

// A new blank tab at the root of the focused window's Today section (just after the current tab when
// `after_current` and the current tab is a Today root), selected. None without a focused window, for a
// profile being deleted, or when the tree refuses the tab (at its item limit).
std::optional<std::pair<ItemId, std::vector<ViewEffect>>> insert_new_tab(Shell& shell, bool after_current);
// The same at the place "tabs.new-position" names.
std::optional<std::pair<ItemId, std::vector<ViewEffect>>> insert_new_tab(Shell& shell);

// Makes a tab of the focused window's space the current one: the fullscreen tab leaves fullscreen, the old
// tab hands its video to picture-in-picture and takes the background mark, the new tab is activated and
// asks for its view (and those of its split panes). No effects for a tab outside the window's space.
std::vector<ViewEffect> select_tab(Shell& shell, ItemId tab);

// Selects the tab that takes over in the window's space after the tab at `position` of `closing_list`
// left (none: the tab was not in the list), by "tabs.after-close"; a new blank tab when the list is empty
// (none for a private profile). Answers the effects of activating it.
std::vector<ViewEffect> after_close_choice(Shell& shell, ProfileId profile, SpaceId space,
                                           std::optional<std::size_t> position);

// Closes a tab of the focused window's space, records it as recently closed (a favorite is replaced by an
// unloaded tab instead), chooses the next current tab and settles. Nothing for a tab outside that space or
// the only blank tab.
SettleFlags close_tab_in_focused_window(Shell& shell, ItemId tab);
// Closes a tab (or a folder with what lies under it) wherever it is; windows that showed it fall back on
// the first tab of today. A tab of the focused space is closed as `close_tab_in_focused_window` does.
SettleFlags close_tab_anywhere(Shell& shell, ItemId tab);
// The shell's one way to close a tab and what lies under it: `close_tab_anywhere`.
SettleFlags close_tab_and_settle(Shell& shell, ItemId tab);

// Drops the shell's records of the item and the items below it (at most 1,024), and the engine's kept state
// of discarded views.
void forget_tab_subtree(Shell& shell, ItemId tab);

// The record that brings a tab back, for a tab with an address in a section of a space of a profile that is
// not private; none otherwise.
std::optional<corvane_core::session::PersistedClosedTab> closed_tab_record(const Shell& shell, ItemId tab);
// Appends the record, dropping the oldest at 32.
void remember_closed_tab(Shell& shell, corvane_core::session::PersistedClosedTab record);

}  // namespace corvane_app::shell::tabs
