#pragma once
// The browser windows: their geometry defaults, the split view each may show, and which window has focus.
// A plain in-memory registry owned by the app shell; window identifiers are a counter of this run and are
// never stored.

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "corvane_core/ids.hpp"
#include "corvane_core/split.hpp"

namespace corvane_core::windows {

using ids::ItemId;
using ids::ProfileId;
using ids::SpaceId;

// 1 for the first window of a run, then the next number; never reused within a run.
using WindowId = std::uint64_t;

inline constexpr double kDefaultSidebarWidth = 240.0;
inline constexpr double kDefaultInset = 8.0;
inline constexpr double kDefaultGap = 8.0;

// One browser window. The geometry fields, in points, are what the window layout is computed from.
struct Window {
  std::optional<ItemId> active;      // the tab shown
  std::optional<split::Pane> split;  // the split view, when the window shows one
  ProfileId profile;                 // the profile the window browses as
  SpaceId space;                     // the space shown
  double width = 0;                  // the content size
  double height = 0;
  double sidebar_width = kDefaultSidebarWidth;
  double inset = kDefaultInset;  // the margin around the content
  double gap = kDefaultGap;      // between the sidebar and the content
  double top_inset = 0;          // extra space above the content
  bool compact = false;          // the sidebar is hidden and floats over the content when shown
  WindowId id = 0;
  bool sidebar_revealed = false;  // the floating sidebar of a compact window is shown

  friend bool operator==(const Window&, const Window&) = default;
};

class Windows {
 public:
  // Creates a window with the default geometry, appends it to the order and focuses it. The counter is
  // never reset and never wraps: a run does not create 2^64 windows.
  WindowId create(ProfileId profile, SpaceId space, double width, double height);
  std::optional<Window> get(WindowId id) const;
  // The focused window; nothing when none is focused or the focused one is gone.
  std::optional<Window> focused() const;

  // For the shell's changes to a window's fields; null for an unknown identifier.
  Window* get_mut(WindowId id);
  // Focuses an existing window; false for an unknown one.
  bool focus(WindowId id);
  // Removes the window from the order and the map; a removed focused window leaves no window focused.
  std::optional<Window> remove(WindowId id);

  std::optional<WindowId> focused_id() const { return focused_; }
  const std::vector<WindowId>& order() const { return order_; }
  std::size_t size() const { return windows_.size(); }

 private:
  std::optional<WindowId> focused_;
  std::vector<WindowId> order_;  // creation order
  std::map<WindowId, Window> windows_;
  WindowId next_ = 0;  // the last identifier given
};

}  // namespace corvane_core::windows
