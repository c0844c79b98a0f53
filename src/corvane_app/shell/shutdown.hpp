#pragma once
// The shell's ordered shutdown: what the `Shutdown` command runs, over the ports, before the shell thread
// ends. It answers one status byte on the command's reply channel: 1 when every step was proven before the
// deadline, 2 when one was not.

#include "corvane_app/actor/command_payloads.hpp"

namespace corvane_app::shell {
class Shell;
}

namespace corvane_app::shell::shutdown {

// Runs the ordered shutdown, leaves the running life state (1 or 2) and asks the shell thread to stop.
void ordered_shutdown(Shell& shell, actor::Shutdown command);

}  // namespace corvane_app::shell::shutdown
