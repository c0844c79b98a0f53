#include "corvane_app/shell/shutdown.hpp"

#include <cstdint>
#include <utility>

#include "corvane_app/shell/shell.hpp"

namespace corvane_app::shell::shutdown {

void ordered_shutdown(Shell& shell, actor::Shutdown command) {
  const bool store_proven = shell.ports.store && shell.ports.store->shutdown_until(command.deadline) ==
                                                     corvane_core::ports::store::ShutdownOutcome::Proven;
  shell.life = store_proven ? LifeState::StoppedProven : LifeState::StoppedUnproven;
  shell.stop_requested = true;
  if (command.status) std::move(*command.status).send(static_cast<std::uint8_t>(shell.life));
}

}  // namespace corvane_app::shell::shutdown
