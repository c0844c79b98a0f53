#pragma once
// Presenting the focused window: the chrome is placed for the window's layout and the engine is handed the
// content to show (the shown tab, the split group, the page frame). The engine applies it on the main
// thread, so a presentation the engine took is still pending when this returns.

#include <cstdint>

namespace corvane_app::shell {

class Shell;

// The engine took the content layout; its presentation is pending.
inline constexpr std::uint8_t kPresentationPending = 0;
// No focused window, or the chrome or the engine refused.
inline constexpr std::uint8_t kPresentationRefused = 1;

std::uint8_t present_focused_window(Shell& shell);

}  // namespace corvane_app::shell
