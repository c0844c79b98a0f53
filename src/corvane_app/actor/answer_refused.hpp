#pragma once
// The answer for a command that will not be handled: the queue refused it, start-up was abandoned, or the
// shell thread ended with it still queued. Every poster hears back at once instead of waiting out its
// deadline: the status queries get their refusal value, a `Shutdown` the status it is given, and every other
// command is released, which closes its reply channels and releases its completions unanswered.

#include <cstdint>

#include "corvane_app/actor/command.hpp"

namespace corvane_app::actor {

// The binding status that answers a refused `WorkProfileBinding`; the shell's own answers are 0 to 4.
inline constexpr std::uint8_t kRefusedBindingStatus = 5;

// The status a `Shutdown` hears when the actor is gone or its threads end without running it.
inline constexpr std::uint8_t kShutdownNotProven = 2;

// Answers `command` as refused and releases it. `status` is what a `Shutdown` hears.
//
// The views some queries answer with (web-extension targets, element-picker answers, site permissions,
// content-policy status, blocker statistics, the focused page's blocker status) have no record yet, so their
// refusal values are the empty view pointer, which the shell's own answers never use.
void answer_refused(Command command, std::uint8_t status);

}  // namespace corvane_app::actor
