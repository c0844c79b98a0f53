#include "corvane_app/shell/settle.hpp"

#include <algorithm>
#include <limits>
#include <memory>
#include <utility>

#include "corvane_app/shell/present.hpp"
#include "corvane_app/shell/projection/items.hpp"
#include "corvane_app/shell/projection/profile_status.hpp"
#include "corvane_app/shell/session_save.hpp"
#include "corvane_app/shell/shell.hpp"

namespace corvane_app::shell {
namespace {

void prune_windows(Shell& shell) {
  auto gone = [&](const auto& entry) { return !shell.windows.get(entry.first); };
  std::erase_if(shell.settled.last_shown, gone);
  std::erase_if(shell.settled.recently_shown, gone);
}

void keep_recently_shown(Shell& shell) {
  auto& state = shell.settled;
  for (WindowId id : shell.windows.order()) {
    auto window = shell.windows.get(id);
    if (!window) continue;
    auto& list = state.recently_shown[id];
    std::erase_if(list, [&](ItemId tab) { return !shell.items.get(tab); });
    if (!window->active) continue;
    auto last = state.last_shown.find(id);
    if (last != state.last_shown.end() && last->second == *window->active) continue;
    state.last_shown[id] = *window->active;
    std::erase(list, *window->active);
    list.insert(list.begin(), *window->active);
  }
}

void project(Shell& shell) {
  projection::publish_items(shell);

  // No private window yet: the indicator stays as it starts (nothing shown, nothing set aside), so the
  // profile status goes out only when a private window changes it.
  const bool private_shown = false;
  const std::uint32_t stashed_tabs = 0;
  auto& state = shell.settled;
  if (private_shown != state.private_shown || stashed_tabs != state.stashed_tabs) {
    state.private_shown = private_shown;
    state.stashed_tabs = stashed_tabs;
    notify(shell, api::ProfilesNotice{std::make_shared<const corvane_ipc::ProfilesView>(
                                          projection::profiles_view(shell, private_shown, std::nullopt)),
                                      std::nullopt});
  }

  auto closed = projection::recently_closed_view(shell);
  if (closed != state.recently_closed) {
    state.recently_closed = closed;
    notify(shell, api::RecentlyClosedNotice{
                      std::make_shared<const std::vector<corvane_ipc::ClosedTabView>>(std::move(closed))});
  }
}

}  // namespace

std::uint32_t settle(Shell& shell, std::vector<corvane_core::items::ViewEffect> effects) {
  std::uint32_t views = 0;
  if (shell.settled.create_views) views = shell.settled.create_views(shell, std::move(effects));

  if (shell.ready) {
    if (shell.projection_revision != std::numeric_limits<unsigned __int128>::max())
      ++shell.projection_revision;
    note_session_change(shell);
  }

  const std::uint32_t b0 = views & 0xFF;
  const std::uint32_t b2 = (views >> 16) & 0xFF;
  const std::uint32_t flags = present_focused_window(shell) == kPresentationPending
                                  ? (b2 << 16) | (views & 0xFF00) | 1
                                  : (b2 << 16) | (1U << 8) | b0;

  if (shell.settled.residency_pass) shell.settled.residency_pass(shell);
  prune_windows(shell);
  keep_recently_shown(shell);
  project(shell);
  return flags;
}

}  // namespace corvane_app::shell
