#include <utility>

#include "corvane_app/shell/shell.hpp"
#include "corvane_app/shell/shutdown.hpp"

namespace corvane_app::shell {

void Shell::handle(actor::Command command) {
  if (!running()) {
    // Only a shutdown is answered once the shell has stopped: with the status it stopped with.
    if (auto* shutdown = command.get<actor::Shutdown>(); shutdown && shutdown->status) {
      std::move(*shutdown->status).send(static_cast<std::uint8_t>(life));
    }
    return;
  }
  if (auto* shutdown = command.get<actor::Shutdown>()) {
    shutdown::ordered_shutdown(*this, std::move(*shutdown));
    return;
  }
  // Kinds without a handler yet are released unhandled: their channels close and their completions are
  // released, so no poster waits for an answer.
}

}  // namespace corvane_app::shell
