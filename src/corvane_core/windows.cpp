#include "corvane_core/windows.hpp"

#include <algorithm>

namespace corvane_core::windows {

WindowId Windows::create(ProfileId profile, SpaceId space, double width, double height) {
  const WindowId id = ++next_;
  Window window;
  window.profile = profile;
  window.space = space;
  window.width = width;
  window.height = height;
  window.id = id;
  order_.push_back(id);
  windows_.emplace(id, std::move(window));
  focused_ = id;
  return id;
}

std::optional<Window> Windows::get(WindowId id) const {
  const auto it = windows_.find(id);
  if (it == windows_.end()) return std::nullopt;
  return it->second;
}

std::optional<Window> Windows::focused() const {
  if (!focused_) return std::nullopt;
  return get(*focused_);
}

Window* Windows::get_mut(WindowId id) {
  const auto it = windows_.find(id);
  return it == windows_.end() ? nullptr : &it->second;
}

bool Windows::focus(WindowId id) {
  if (!windows_.contains(id)) return false;
  focused_ = id;
  return true;
}

std::optional<Window> Windows::remove(WindowId id) {
  const auto it = windows_.find(id);
  if (it == windows_.end()) return std::nullopt;
  Window window = std::move(it->second);
  windows_.erase(it);
  std::erase(order_, id);
  if (focused_ == id) focused_.reset();
  return window;
}

}  // namespace corvane_core::windows
