#include "corvane_core/extensions/browser_surface.hpp"

#include <set>

#include "corvane_core/item.hpp"
#include "corvane_core/navigation.hpp"

namespace corvane_core::extensions::browser_surface {

namespace {

// The previous text when it is byte-equal, otherwise a fresh copy.
SharedText share_or_copy(const SharedText& previous, std::string_view text) {
  if (previous && *previous == text) return previous;
  return std::make_shared<const std::string>(text);
}

bool request_address_allowed(const SharedText& url) {
  return url && url->size() <= kMaxRequestAddressBytes && navigation::is_browser_target_str(*url);
}

}  // namespace

std::string_view to_string(ExtensionBrowserSurfaceError error) {
  switch (error) {
    case ExtensionBrowserSurfaceError::InvalidWindowIdentity:
      return "invalid window identity";
    case ExtensionBrowserSurfaceError::InvalidTabTitle:
      return "invalid tab title";
    case ExtensionBrowserSurfaceError::InvalidTabUrl:
      return "invalid tab url";
    case ExtensionBrowserSurfaceError::TooManyWindows:
      return "too many windows";
    case ExtensionBrowserSurfaceError::TooManyTabs:
      return "too many tabs";
    case ExtensionBrowserSurfaceError::DuplicateWindow:
      return "duplicate window";
    case ExtensionBrowserSurfaceError::DuplicateTab:
      return "duplicate tab";
    case ExtensionBrowserSurfaceError::FocusedWindowMissing:
      return "focused window missing";
    case ExtensionBrowserSurfaceError::ActiveTabMissing:
      return "active tab missing";
    case ExtensionBrowserSurfaceError::MixedPrivacyClass:
      return "mixed privacy class";
  }
  return "invalid window identity";
}

corvane_base::Result<ExtensionBrowserTab, ExtensionBrowserSurfaceError> ExtensionBrowserTab::from_snapshot(
    const ExtensionBrowserTab* previous, ItemId id, bool has_view, std::string_view title,
    const corvane_url::Url* url, bool adopted, bool pinned) {
  if (!item::page_title_is_sanitized(title))
    return std::unexpected(ExtensionBrowserSurfaceError::InvalidTabTitle);
  if (url && !navigation::is_allowed(*url))
    return std::unexpected(ExtensionBrowserSurfaceError::InvalidTabUrl);
  ExtensionBrowserTab tab;
  tab.id = id;
  tab.title = share_or_copy(previous ? previous->title : nullptr, title);
  if (url) tab.url = share_or_copy(previous ? previous->url : nullptr, url->href());
  tab.has_view = has_view;
  tab.adopted = adopted;
  tab.pinned = pinned;
  return tab;
}

corvane_base::Result<ExtensionBrowserWindow, ExtensionBrowserSurfaceError> ExtensionBrowserWindow::create(
    WindowId window, bool incognito, std::optional<ItemId> active, std::vector<ExtensionBrowserTab> tabs) {
  if (window == 0) return std::unexpected(ExtensionBrowserSurfaceError::InvalidWindowIdentity);
  if (tabs.size() > kMaxTabs) return std::unexpected(ExtensionBrowserSurfaceError::TooManyTabs);
  std::set<unsigned __int128> seen;
  for (const auto& tab : tabs)
    if (!seen.insert(tab.id.value()).second)
      return std::unexpected(ExtensionBrowserSurfaceError::DuplicateTab);
  if (active && !seen.contains(active->value()))
    return std::unexpected(ExtensionBrowserSurfaceError::ActiveTabMissing);
  return ExtensionBrowserWindow{active, std::move(tabs), window, incognito};
}

corvane_base::Result<ExtensionBrowserSurface, ExtensionBrowserSurfaceError> ExtensionBrowserSurface::create(
    ProfileId profile, std::uint64_t generation, std::optional<WindowId> focused,
    std::vector<ExtensionBrowserWindow> windows) {
  if (windows.size() > kMaxWindows) return std::unexpected(ExtensionBrowserSurfaceError::TooManyWindows);
  std::set<WindowId> window_ids;
  std::set<unsigned __int128> tab_ids;
  std::size_t total_tabs = 0;
  for (std::size_t i = 0; i < windows.size(); ++i) {
    const auto& window = windows[i];
    if (!window_ids.insert(window.window).second)
      return std::unexpected(ExtensionBrowserSurfaceError::DuplicateWindow);
    if (i > 0 && window.incognito != windows[i - 1].incognito)
      return std::unexpected(ExtensionBrowserSurfaceError::MixedPrivacyClass);
    // Each window holds at most kMaxTabs, so the running total cannot overflow before it passes the limit.
    total_tabs += window.tabs.size();
    if (total_tabs > kMaxTabs) return std::unexpected(ExtensionBrowserSurfaceError::TooManyTabs);
    for (const auto& tab : window.tabs)
      if (!tab_ids.insert(tab.id.value()).second)
        return std::unexpected(ExtensionBrowserSurfaceError::DuplicateTab);
  }
  if (focused && !window_ids.contains(*focused))
    return std::unexpected(ExtensionBrowserSurfaceError::FocusedWindowMissing);
  return ExtensionBrowserSurface{focused, std::move(windows), profile, generation};
}

std::optional<ExtensionBrowserRequest> ExtensionBrowserRequest::create(ProfileId profile,
                                                                       std::uint64_t request_id,
                                                                       ExtensionBrowserRequestKind kind) {
  using Kind = ExtensionBrowserRequestKind;
  bool accepted = true;
  if (const auto* open = std::get_if<Kind::OpenTab>(&kind.value); open && open->url)
    accepted = request_address_allowed(open->url);
  else if (const auto* sign_in = std::get_if<Kind::SignInAddress>(&kind.value))
    accepted = request_address_allowed(sign_in->url);
  else if (const auto* load = std::get_if<Kind::LoadUrl>(&kind.value))
    accepted = request_address_allowed(load->url);
  if (!accepted) return std::nullopt;
  return ExtensionBrowserRequest{std::move(kind), profile, request_id};
}

}  // namespace corvane_core::extensions::browser_surface
