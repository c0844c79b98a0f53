#include "corvane_core/layout.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace corvane_core::layout {
namespace {

windows::Window window(bool compact, double sidebar_width = 240) {
  windows::Window w;
  w.compact = compact;
  w.sidebar_width = sidebar_width;
  return w;
}

TEST(WindowLayout, Compute) {
  struct Case {
    windows::Window window;
    bool shows_content;
    double width;
    double height;
    WindowLayout expected;
  };
  windows::Window with_top = window(false);
  with_top.top_inset = 30;
  const Case cases[] = {
      {window(false), false, 1000, 700, {std::nullopt, Rect{0, 0, 1000, 700}}},
      {window(false), false, -5, 700, {std::nullopt, Rect{0, 0, 0, 700}}},
      {window(false), true, 1000, 700, {Rect{256, 8, 736, 684}, Rect{0, 0, 248, 700}}},
      {with_top, true, 1000, 700, {Rect{256, 38, 736, 654}, Rect{0, 0, 248, 700}}},
      {window(true), true, 1000, 700, {Rect{8, 8, 984, 684}, Rect{0, 0, 312, 700}}},
      // A compact window narrower than its chrome strip: the strip is the window's width.
      {window(true), true, 200, 700, {Rect{8, 8, 184, 684}, Rect{0, 0, 200, 700}}},
      {window(false), true, 100, 10, {Rect{256, 8, 0, 0}, Rect{0, 0, 248, 10}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compute(c.window, c.shows_content, c.width, c.height), c.expected)
        << c.width << "x" << c.height;
  }
}

TEST(WorkPane, ClampedInsideTheWindow) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    Rect rect;
    double width;
    double height;
    std::optional<Rect> expected;
  };
  const Case cases[] = {
      {Rect{10, 10, 500, 400}, 479, 800, std::nullopt},
      {Rect{10, 10, 500, 400}, 800, 319, std::nullopt},
      {Rect{-50, 10, 300, 400}, 1000, 800, Rect{0, 10, 480, 400}},
      {Rect{900, 700, 500, 400}, 1000, 800, Rect{500, 400, 500, 400}},
      {Rect{0, 0, 5000, 5000}, 1000, 800, Rect{0, 0, 1000, 800}},
      {Rect{0, 0, 480, 320}, 480, 320, Rect{0, 0, 480, 320}},
      {Rect{nan, 0, 500, 400}, 1000, 800, std::nullopt},
      {Rect{0, 0, 500, 400}, inf, 800, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(clamp_work_pane_rect(c.rect, c.width, c.height), c.expected) << c.rect.x << " " << c.width;
  }
}

}  // namespace
}  // namespace corvane_core::layout
