#include "corvane_core/windows.hpp"

#include <algorithm>

#include <gtest/gtest.h>

namespace corvane_core::windows {
namespace {

ProfileId profile() {
  return ProfileId(static_cast<unsigned __int128>(1));
}
SpaceId space() {
  return SpaceId(static_cast<unsigned __int128>(2));
}

// The order and the map hold the same windows, each once, in increasing identifiers.
void expect_invariant(const Windows& windows) {
  EXPECT_EQ(windows.order().size(), windows.size());
  EXPECT_TRUE(std::ranges::is_sorted(windows.order()));
  EXPECT_EQ(std::ranges::adjacent_find(windows.order()), windows.order().end());
  for (const WindowId id : windows.order()) EXPECT_TRUE(windows.get(id).has_value());
}

TEST(Windows, CreateGivesDefaultsAndFocus) {
  Windows windows;
  EXPECT_FALSE(windows.focused().has_value());
  const WindowId first = windows.create(profile(), space(), 1200, 800);
  EXPECT_EQ(first, 1u);
  const Window w = windows.get(first).value();
  EXPECT_EQ(w.id, 1u);
  EXPECT_EQ(w.profile, profile());
  EXPECT_EQ(w.space, space());
  EXPECT_EQ(w.width, 1200);
  EXPECT_EQ(w.height, 800);
  EXPECT_EQ(w.sidebar_width, 240.0);
  EXPECT_EQ(w.inset, 8.0);
  EXPECT_EQ(w.gap, 8.0);
  EXPECT_EQ(w.top_inset, 0.0);
  EXPECT_FALSE(w.compact);
  EXPECT_FALSE(w.sidebar_revealed);
  EXPECT_FALSE(w.active.has_value());
  EXPECT_FALSE(w.split.has_value());

  const WindowId second = windows.create(profile(), space(), 600, 400);
  EXPECT_EQ(second, 2u);
  EXPECT_EQ(windows.focused()->id, 2u);
  EXPECT_EQ(windows.order(), (std::vector<WindowId>{1, 2}));
  expect_invariant(windows);
}

TEST(Windows, IdentifiersAreNeverReusedAndFocusNeverDangles) {
  Windows windows;
  windows.create(profile(), space(), 1, 1);
  windows.create(profile(), space(), 1, 1);
  EXPECT_TRUE(windows.focus(1));
  EXPECT_FALSE(windows.focus(7));
  EXPECT_EQ(windows.focused_id(), 1u);

  EXPECT_TRUE(windows.remove(1).has_value());
  EXPECT_FALSE(windows.focused().has_value());
  EXPECT_FALSE(windows.remove(1).has_value());
  EXPECT_EQ(windows.create(profile(), space(), 1, 1), 3u);
  EXPECT_EQ(windows.order(), (std::vector<WindowId>{2, 3}));
  expect_invariant(windows);

  windows.get_mut(3)->compact = true;
  EXPECT_TRUE(windows.get(3)->compact);
  EXPECT_EQ(windows.get_mut(1), nullptr);
}

}  // namespace
}  // namespace corvane_core::windows
