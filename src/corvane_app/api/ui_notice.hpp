#pragma once
// What the shell tells the front end and the desktop: one notice at a time, handed to the UI sink on the
// shell thread. The sink returns at once and never answers; a notice it cannot deliver is dropped. Each kind
// keeps the number by which the desktop knows it; the tab view notice has none.
//
// Large payloads are shared and immutable: the desktop keeps the latest of some of them (the tab view per
// tab, the focused window's identity) and compares it with the next.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "corvane_core/ids.hpp"
#include "corvane_ipc/items.records.hpp"
#include "corvane_ipc/operation.records.hpp"
#include "corvane_ipc/profiles.records.hpp"
#include "corvane_ipc/runtime_status.records.hpp"
#include "corvane_ipc/tab_view.records.hpp"
#include "corvane_ipc/tabs.records.hpp"

namespace corvane_app::api {

// 4: the desktop cancels the profile's reminders, screen capture and recitation audio.
struct ProfileRetiredNotice {
  corvane_core::ids::ProfileId profile;
};
// 5: "corvane:work-environment-changed" for the window (its id as decimal text).
struct WorkEnvironmentChangedNotice {
  std::string window;
};
// 6: "corvane:work-changed".
struct WorkChangedNotice {
  std::string window;
};
// 7: the focused window's identity; applied to the main window when it differs from the last one.
struct FocusedWindowNotice {
  std::string window;
  corvane_core::ids::ProfileId profile;
  std::string profile_name;
  corvane_core::ids::SpaceId space;
  bool private_ = false;

  friend bool operator==(const FocusedWindowNotice&, const FocusedWindowNotice&) = default;
};
// 9: the focused window's sidebar snapshot, delivered as "corvane:items".
struct ItemsNotice {
  std::shared_ptr<const corvane_ipc::ItemsState> state;
};
// The tab view notice (no number): one tab's view, delivered as "corvane:tab"; the desktop keeps the latest
// per tab.
struct TabNotice {
  std::shared_ptr<const corvane_ipc::TabView> view;
};
// 19: one UI command text ("url.focus", "browser.return-failed", "bookmark.added=<id>" and the others),
// delivered as "corvane:ui-command".
struct UiCommandNotice {
  std::string command;
};
// 24: whether something covers the page area of the main window.
struct CoverPageNotice {
  bool covered = false;
};
// 25: bring the browser window forward.
struct BringForwardNotice {};
// 26: "corvane:runtime-status".
struct RuntimeStatusNotice {
  corvane_ipc::RuntimeStatus status;
};
// 30: the profile list with the current profile, and the private window's state: none without a private
// window, else whether it is the one shown. Delivered as "corvane:profiles".
struct ProfilesNotice {
  std::shared_ptr<const corvane_ipc::ProfilesView> profiles;
  std::optional<bool> private_window_shown;
};
// 31: the recently closed tabs of the focused profile, newest first, for the "Recently Closed" menu.
struct RecentlyClosedNotice {
  std::shared_ptr<const std::vector<corvane_ipc::ClosedTabView>> tabs;
};
// 29: "corvane:operation-processed" for an operation the desktop reserved.
struct OperationProcessedNotice {
  corvane_ipc::operation::OperationDisposition disposition;
};

using UiNotice =
    std::variant<ProfileRetiredNotice, WorkEnvironmentChangedNotice, WorkChangedNotice, FocusedWindowNotice,
                 UiCommandNotice, CoverPageNotice, BringForwardNotice, OperationProcessedNotice, ItemsNotice,
                 TabNotice, RuntimeStatusNotice, ProfilesNotice, RecentlyClosedNotice>;

// The desktop's side: called on the shell thread only; must not wait for the front end.
class UiSink {
 public:
  virtual ~UiSink() = default;
  virtual void notify(UiNotice notice) = 0;
};

}  // namespace corvane_app::api
