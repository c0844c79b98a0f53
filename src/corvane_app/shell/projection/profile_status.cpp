#include "corvane_app/shell/projection/profile_status.hpp"

#include "corvane_app/shell/shell.hpp"

namespace corvane_app::shell::projection {
namespace {

corvane_ipc::ProfileKindView entry_kind(corvane_core::profiles::ProfileKind kind) {
  return kind == corvane_core::profiles::ProfileKind::Default ? corvane_ipc::ProfileKindView::Default
                                                              : corvane_ipc::ProfileKindView::Named;
}

}  // namespace

corvane_ipc::ProfilesView profiles_view(const Shell& shell, bool private_shown,
                                        std::optional<std::uint32_t> private_tabs) {
  corvane_ipc::ProfilesView view;
  if (auto window = shell.windows.focused()) view.current = window->profile.text().str();
  view.private_ = private_shown;
  view.private_tabs = private_tabs;
  for (ProfileId id : shell.profiles.order()) {
    auto profile = shell.profiles.get(id);
    if (!profile || profile->kind == corvane_core::profiles::ProfileKind::Incognito) continue;
    // Avatars are drawn from the profile's stored avatar once it is loaded; until then, its initials.
    corvane_ipc::ProfileAvatarView avatar{corvane_ipc::ProfileAvatarStyleView::Initials, 0, 0, 1};
    view.profiles.push_back({id.text().str(), profile->name, entry_kind(profile->kind), avatar});
  }
  return view;
}

std::vector<corvane_ipc::ClosedTabView> recently_closed_view(const Shell& shell) {
  std::vector<corvane_ipc::ClosedTabView> view;
  auto window = shell.windows.focused();
  if (!window) return view;
  // The list keeps the oldest first; the menu shows the newest first.
  for (auto it = shell.recently_closed.rbegin(); it != shell.recently_closed.rend(); ++it) {
    if (view.size() == kMaxRecentlyClosedShown) break;
    // An entry of an older version has no identifier to reopen it by.
    if (it->profile != window->profile || !it->session_id) continue;
    view.push_back({it->session_id->text().str(), it->url, it->title, std::nullopt});
  }
  return view;
}

}  // namespace corvane_app::shell::projection
