#include "corvane_app/shell/tabs/lists.hpp"

#include <algorithm>
#include <chrono>

namespace corvane_app::shell::tabs {

namespace {

using corvane_core::item::PageKind;
using corvane_core::item::SpaceSection;

// Times the session keeps survive from 1,000 ms to below 2^53 ms, the integers a JavaScript number holds.
constexpr std::uint64_t kMinWallMs = 1000;
constexpr std::uint64_t kWallLimitMs = std::uint64_t{1} << 53;

// A split layout shown with the tabs of one space holds at most this many tabs.
constexpr std::size_t kMaxPanesInSpace = 8;

}  // namespace

bool profile_deleting(const Shell& shell, ProfileId profile) {
  const auto& deleting = shell.tabs.seams.profile_deleting;
  return deleting && deleting(profile);
}

bool tab_in_space(const Shell& shell, ItemId tab, ProfileId profile, SpaceId space) {
  if (profile_deleting(shell, profile)) return false;
  const auto record = shell.spaces.get(space);
  if (!record || record->profile != profile) return false;
  const auto item = shell.items.get(tab);
  if (!item || item->is_folder()) return false;
  return corvane_core::item::space_of(item->placement) == space;
}

bool focused_space_holds_tab(const Shell& shell, ItemId tab) {
  const auto window = shell.windows.focused();
  return window && tab_in_space(shell, tab, window->profile, window->space);
}

bool tab_in_profile(const Shell& shell, ProfileId profile, ItemId tab) {
  if (profile_deleting(shell, profile)) return false;
  const auto item = shell.items.get(tab);
  if (!item || item->is_folder()) return false;
  return space_profile_of_item(shell, tab) == profile;
}

std::optional<ProfileId> space_profile_of_item(const Shell& shell, ItemId item) {
  return tab_profile(shell, item);
}

std::pair<std::optional<ProfileId>, corvane_core::profiles::ProfileKind> view_profile_of(const Shell& shell,
                                                                                         ItemId item) {
  std::optional<ProfileId> profile = space_profile_of_item(shell, item);
  if (!profile) {
    if (const auto window = shell.windows.focused()) profile = window->profile;
  }
  if (!profile) profile = shell.profiles.default_profile();
  const auto record = profile ? shell.profiles.get(*profile) : std::nullopt;
  return {profile, record ? record->kind : corvane_core::profiles::ProfileKind::Default};
}

std::vector<ItemId> placement_tabs(const Shell& shell, const Placement& placement) {
  // Depth first without recursion: the stack holds what is still to visit, the next item on top, so a
  // folder's children go on in reverse.
  std::vector<ItemId> tabs;
  auto pending = shell.items.roots(placement);
  std::ranges::reverse(pending);
  while (!pending.empty()) {
    const ItemId id = pending.back();
    pending.pop_back();
    const auto item = shell.items.get(id);
    if (!item) continue;
    if (item->is_folder()) {
      auto children = shell.items.children(id);
      pending.insert(pending.end(), children.rbegin(), children.rend());
    } else {
      tabs.push_back(id);
    }
  }
  return tabs;
}

std::vector<ItemId> space_tabs(const Shell& shell, SpaceId space) {
  std::vector<ItemId> tabs = placement_tabs(shell, corvane_core::item::favorites(space));
  for (const SpaceSection section : {SpaceSection::Pinned, SpaceSection::Today}) {
    auto more = placement_tabs(shell, corvane_core::item::in_space(space, section));
    tabs.insert(tabs.end(), more.begin(), more.end());
  }
  return tabs;
}

std::vector<ItemId> today_root_tabs(const Shell& shell, SpaceId space) {
  std::vector<ItemId> tabs;
  for (const ItemId id : shell.items.roots(corvane_core::item::in_space(space, SpaceSection::Today))) {
    if (shell.items.tab(id)) tabs.push_back(id);
  }
  return tabs;
}

std::vector<ItemId> closing_list(const Shell& shell, ProfileId profile, SpaceId space) {
  const auto record = shell.profiles.get(profile);
  if (record && record->kind == corvane_core::profiles::ProfileKind::Incognito)
    return space_tabs(shell, space);
  return placement_tabs(shell, corvane_core::item::in_space(space, SpaceSection::Today));
}

bool panes_in_space(const Shell& shell, const corvane_core::split::Pane& pane, ProfileId profile,
                    SpaceId space) {
  const auto leaves = pane.collect_leaves();
  if (leaves.size() > kMaxPanesInSpace) return false;
  return std::ranges::all_of(leaves, [&](ItemId tab) { return tab_in_space(shell, tab, profile, space); });
}

bool is_blank_new_tab(const Shell& shell, ItemId tab) {
  const auto state = shell.items.tab(tab);
  // A tab that adopted a view the engine made is loading that view's page.
  return state && state->kind == PageKind::Web && !state->url && !state->failure && !state->adopted &&
         !shell.items.pending_navigation_request(tab);
}

bool only_blank_tab(const Shell& shell, ItemId tab) {
  const auto window = shell.windows.focused();
  if (!window || window->active != tab) return false;
  const auto profile = shell.profiles.get(window->profile);
  if (profile && profile->kind == corvane_core::profiles::ProfileKind::Incognito) return false;
  const auto today = placement_tabs(shell, corvane_core::item::in_space(window->space, SpaceSection::Today));
  return today.size() == 1 && today.front() == tab && is_blank_new_tab(shell, tab);
}

std::int64_t utc_now_ms() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::floor<std::chrono::milliseconds>(since_epoch).count();
}

std::optional<std::uint64_t> valid_wall_ms() {
  const std::int64_t now = utc_now_ms();
  if (now < 0) return std::nullopt;
  const auto ms = static_cast<std::uint64_t>(now);
  if (ms < kMinWallMs || ms >= kWallLimitMs) return std::nullopt;
  return ms;
}

bool has_background_mark(const Shell& shell, ItemId tab) {
  return !shell.tabs.in_front.contains(tab);
}

}  // namespace corvane_app::shell::tabs
