#pragma once
// What the shell tells the front end and the desktop: one notice at a time, handed to the UI sink on the
// shell thread. The sink returns at once and never answers; a notice it cannot deliver is dropped. Each kind
// keeps the number by which the desktop knows it; the tab view notice has none.
//
// Large payloads are shared and immutable: the desktop keeps the latest of some of them (the tab view per
// tab, the focused window's identity) and compares it with the next.

#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "corvane_core/ids.hpp"
#include "corvane_ipc/operation.records.hpp"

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
// 29: "corvane:operation-processed" for an operation the desktop reserved.
struct OperationProcessedNotice {
  corvane_ipc::operation::OperationDisposition disposition;
};

using UiNotice =
    std::variant<ProfileRetiredNotice, WorkEnvironmentChangedNotice, WorkChangedNotice, FocusedWindowNotice,
                 UiCommandNotice, CoverPageNotice, BringForwardNotice, OperationProcessedNotice>;

// The desktop's side: called on the shell thread only; must not wait for the front end.
class UiSink {
 public:
  virtual ~UiSink() = default;
  virtual void notify(UiNotice notice) = 0;
};

}  // namespace corvane_app::api
