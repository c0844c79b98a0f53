#pragma once
// The tab requests that come from outside the sidebar: the page assistant and the work side open a tab with
// an address (`OpenTab`), and read the focused window's tabs (`WindowTabs`).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane_app/actor/command_payloads.hpp"
#include "corvane_app/shell/shell.hpp"

namespace corvane_app::shell::tabs {

// Where a tab opened beside an anchor goes.
inline constexpr std::uint8_t kBeforeAnchor = 0;
inline constexpr std::uint8_t kAfterAnchor = 1;

// Opens a web address ("http" or "https", allowed by the navigation rules, trimmed) in a new tab of today in
// `space`, which must belong to the focused window's profile (not private, not being deleted). The hint
// moves it beside its anchor when the anchor is a root of the same section; with `select` it becomes the
// current tab. A tab whose view the engine refused is closed again. Answers the new tab.
std::optional<ItemId> open_tab(Shell& shell, ProfileId profile, SpaceId space, std::string_view address,
                               std::optional<actor::PlacementHint> hint, bool select);

// The `OpenTab` command: opens the address in the focused window's space and shows it, and finishes the
// completion with the new tab or none.
void handle_open_tab(Shell& shell, actor::OpenTab&& command);

// One tab of the focused window as the work side sees it.
struct WindowTab {
  ItemId tab;
  std::string title;
  std::optional<std::string> address;
  friend bool operator==(const WindowTab&, const WindowTab&) = default;
};

// The tabs of today's roots in the focused window's space when that window shows `profile`; else none.
std::vector<WindowTab> window_tabs(const Shell& shell, ProfileId profile);

}  // namespace corvane_app::shell::tabs
