#pragma once
// The content blocker's part of the shell thread's start, run once after admission and before the first
// command: seed the shell's filter-list catalog from the compiler's snapshot (unless it holds one), register
// the change waker that posts `ContentPolicyChanged` into the queue when the catalog changes, and start the
// catalog wait. The shell's blocker state and the catalog port's `maintain` come with the content-blocker
// service; until then this step does nothing.

#include "corvane_app/shell/shell.hpp"

namespace corvane_app::actor {

void start_content_blocker(shell::Shell& shell);

}  // namespace corvane_app::actor
