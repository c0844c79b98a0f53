#pragma once
// The browser window's chrome (the front end's webview around the pages) as the app moves it. The app
// computes the window's layout with the core's rules and hands it over; the desktop places the chrome on the
// main thread and coalesces placements that arrive faster than it can apply them.

#include "corvane_core/layout.hpp"

namespace corvane_core::ports::chrome {

class Chrome {
 public:
  virtual ~Chrome() = default;

  // Places the chrome for `layout`; `content_covered` says whether something covers the page area, `animate`
  // whether the change is animated. True when the placement stands (applied, already pending, or what is
  // shown already); false when it was refused, for example because the window is gone.
  virtual bool position(const layout::WindowLayout& layout, bool content_covered, bool animate) = 0;
};

}  // namespace corvane_core::ports::chrome
