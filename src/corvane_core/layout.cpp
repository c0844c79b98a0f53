#include "corvane_core/layout.hpp"

#include <algorithm>
#include <cmath>

namespace corvane_core::layout {

WindowLayout compute(const windows::Window& window, bool shows_content, double width, double height) {
  if (!shows_content)
    return WindowLayout{std::nullopt, Rect{0, 0, std::max(width, 0.0), std::max(height, 0.0)}};
  const double edge = window.inset + window.sidebar_width;
  double x = 0;
  double chrome_width = 0;
  if (window.compact) {
    // The sidebar floats over the content, so the content starts at the margin.
    x = window.inset;
    chrome_width = std::max(std::min(edge + kCompactChromeExtra, width), 0.0);
  } else {
    x = edge + window.gap;
    chrome_width = std::max(edge, 0.0);
  }
  const Rect content{x, window.inset + window.top_inset, std::max(width - x - window.inset, 0.0),
                     std::max(height - 2 * window.inset - window.top_inset, 0.0)};
  return WindowLayout{content, Rect{0, 0, chrome_width, std::max(height, 0.0)}};
}

std::optional<Rect> clamp_work_pane_rect(Rect rect, double width, double height) {
  for (const double n : {rect.x, rect.y, rect.width, rect.height, width, height}) {
    if (!std::isfinite(n)) return std::nullopt;
  }
  if (width < kMinWorkPaneWidth || height < kMinWorkPaneHeight) return std::nullopt;
  Rect out;
  out.width = std::min(std::max(rect.width, kMinWorkPaneWidth), width);
  out.height = std::min(std::max(rect.height, kMinWorkPaneHeight), height);
  out.x = std::min(std::max(rect.x, 0.0), width - out.width);
  out.y = std::min(std::max(rect.y, 0.0), height - out.height);
  return out;
}

}  // namespace corvane_core::layout
