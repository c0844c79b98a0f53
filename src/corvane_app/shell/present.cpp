#include "corvane_app/shell/present.hpp"

#include "corvane_app/shell/shell.hpp"
#include "corvane_core/layout.hpp"

namespace corvane_app::shell {

std::uint8_t present_focused_window(Shell& shell) {
  auto window = shell.windows.focused();
  if (!window || !shell.ports.engine) return kPresentationRefused;
  // A window without a shown tab gives its whole area to the chrome.
  const bool shows_content = window->active.has_value();
  const auto layout = corvane_core::layout::compute(*window, shows_content, window->width, window->height);
  if (shell.ports.chrome && !shell.ports.chrome->position(layout, false, false)) return kPresentationRefused;
  const auto status = shell.ports.engine->set_content(
      window->id, window->active, window->split, layout.content.value_or(corvane_core::split::Rect{}), false);
  return status == corvane_core::ports::engine::Status::Accepted ? kPresentationPending
                                                                 : kPresentationRefused;
}

}  // namespace corvane_app::shell
