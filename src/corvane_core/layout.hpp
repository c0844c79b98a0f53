#pragma once
// Where the browser chrome and the page content go inside a window, from the window's geometry fields, and
// the floating work pane kept inside the window. Plain arithmetic on doubles in window points.

#include <optional>

#include "corvane_core/split.hpp"
#include "corvane_core/windows.hpp"

namespace corvane_core::layout {

using split::Rect;

// The work pane is never smaller than this, so a smaller window has none.
inline constexpr double kMinWorkPaneWidth = 480;
inline constexpr double kMinWorkPaneHeight = 320;
// How much wider than its sidebar area the chrome strip of a compact window is.
inline constexpr double kCompactChromeExtra = 64;

struct WindowLayout {
  std::optional<Rect> content;  // where page views go; none when the window shows no page
  Rect chrome;

  friend bool operator==(const WindowLayout&, const WindowLayout&) = default;
};

WindowLayout compute(const windows::Window& window, bool shows_content, double width, double height);
// The work pane moved and resized to lie inside a window of this size; none when a number is not finite or
// the window is smaller than the smallest work pane.
std::optional<Rect> clamp_work_pane_rect(Rect rect, double width, double height);

}  // namespace corvane_core::layout
