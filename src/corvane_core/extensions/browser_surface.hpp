#pragma once
// What the extensions of one profile may see of the browser, and what they ask of it. The shell rebuilds a
// profile's surface on every change of its tab list and hands it to the engine; the engine raises requests
// that the shell answers under their numbers. The constructors check every rule and build nothing when one
// fails; they never clamp or repair. Texts are shared immutable strings, and a tab built from its previous
// record reuses the unchanged texts, so an unchanged tab costs no copies from one surface to the next.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "corvane_base/error.hpp"
#include "corvane_core/ids.hpp"
#include "corvane_core/windows.hpp"
#include "corvane_url/url.hpp"

namespace corvane_core::extensions::browser_surface {

using ids::ExtensionInstallId;
using ids::ItemId;
using ids::ProfileId;

using windows::WindowId;
using SharedText = std::shared_ptr<const std::string>;

inline constexpr std::size_t kMaxWindows = 64;
inline constexpr std::size_t kMaxTabs = 1024;  // in one window, and in all windows together
inline constexpr std::size_t kMaxRequestAddressBytes = 8192;

enum class ExtensionBrowserSurfaceError {
  InvalidWindowIdentity,
  InvalidTabTitle,
  InvalidTabUrl,
  TooManyWindows,
  TooManyTabs,
  DuplicateWindow,
  DuplicateTab,
  FocusedWindowMissing,
  ActiveTabMissing,
  MixedPrivacyClass,
};
std::string_view to_string(ExtensionBrowserSurfaceError error);

struct ExtensionBrowserTab {
  ItemId id;
  SharedText url;  // the committed address's serialization; null when the tab has none
  SharedText title;
  bool has_view = false;
  bool adopted = false;
  bool pinned = false;
  bool muted = false;
  bool audible = false;

  // The tab as the extensions see it. `previous` is the tab's record in the last published surface; its
  // texts are shared when byte-equal. muted and audible start false.
  static corvane_base::Result<ExtensionBrowserTab, ExtensionBrowserSurfaceError> from_snapshot(
      const ExtensionBrowserTab* previous, ItemId id, bool has_view, std::string_view title,
      const corvane_url::Url* url, bool adopted, bool pinned);
};

struct ExtensionBrowserWindow {
  std::optional<ItemId> active;
  std::vector<ExtensionBrowserTab> tabs;  // sidebar order
  WindowId window = 0;
  bool incognito = false;

  static corvane_base::Result<ExtensionBrowserWindow, ExtensionBrowserSurfaceError> create(
      WindowId window, bool incognito, std::optional<ItemId> active, std::vector<ExtensionBrowserTab> tabs);
};

struct ExtensionBrowserSurface {
  std::optional<WindowId> focused;
  std::vector<ExtensionBrowserWindow> windows;
  ProfileId profile;
  std::uint64_t generation = 0;

  // The empty surface (no windows, no focused window) is always valid: it withdraws a profile's surface.
  static corvane_base::Result<ExtensionBrowserSurface, ExtensionBrowserSurfaceError> create(
      ProfileId profile, std::uint64_t generation, std::optional<WindowId> focused,
      std::vector<ExtensionBrowserWindow> windows);
};

// A single-thread shared cell, set when made. The engine keeps one with each extension sign-in flow and
// clears it once the flow's tab may no longer be cleaned up. Copies share the cell.
class AuthTabCleanupPermit {
 public:
  static AuthTabCleanupPermit granted() { return AuthTabCleanupPermit(); }
  bool is_set() const { return *cell_; }
  void set(bool value) const { *cell_ = value; }
  bool shares_cell_with(const AuthTabCleanupPermit& other) const { return cell_ == other.cell_; }

 private:
  AuthTabCleanupPermit() : cell_(std::make_shared<bool>(true)) {}
  std::shared_ptr<bool> cell_;
};

// What an extension asks the browser to do. Only OpenTab (when it has an address), SignInAddress and LoadUrl
// carry an address, and only those are checked.
struct ExtensionBrowserRequestKind {
  struct OpenExtensionPage {
    ExtensionInstallId extension;
    std::string page;  // the page's address within the extension (its options page or one it opens)
  };
  struct OpenTab {
    SharedText url;  // null: a new blank tab
    bool active = false;
    std::optional<WindowId> window;
  };
  struct ActivateTab {
    ItemId tab;
  };
  struct CloseTab {
    ItemId tab;
  };
  struct SignInAddress {
    AuthTabCleanupPermit flow;  // kept by the engine for the sign-in flow
    SharedText url;
  };
  struct SignInTab {
    ItemId tab;
  };
  struct LoadUrl {
    ItemId tab;
    SharedText url;
  };
  struct Reload {
    ItemId tab;
  };
  struct GoBack {
    ItemId tab;
  };
  struct GoForward {
    ItemId tab;
  };
  struct DuplicateTab {
    ItemId tab;
  };
  struct SetMuted {
    ItemId tab;
    bool muted = false;
  };
  struct SetZoom {
    ItemId tab;
    bool set = false;           // false resets the zoom
    std::uint32_t percent = 0;  // the engine admits 30 to 300
  };
  struct MoveTabs {
    std::vector<ItemId> tabs;
    std::optional<WindowId> window;
    std::size_t position = 0;
  };

  std::variant<OpenExtensionPage, OpenTab, ActivateTab, CloseTab, SignInAddress, SignInTab, LoadUrl, Reload,
               GoBack, GoForward, DuplicateTab, SetMuted, SetZoom, MoveTabs>
      value;
};

struct ExtensionBrowserRequest {
  ExtensionBrowserRequestKind kind;
  ProfileId profile;
  std::uint64_t request_id = 0;  // the engine's counter with the top bit set; the answer carries it back

  // Nothing when the kind's address is longer than 8192 bytes or is not a browser target.
  static std::optional<ExtensionBrowserRequest> create(ProfileId profile, std::uint64_t request_id,
                                                       ExtensionBrowserRequestKind kind);
};

}  // namespace corvane_core::extensions::browser_surface
