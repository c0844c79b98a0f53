#pragma once
// The shell's name for the area headers whose records the shell holds: they take the shell in their
// callbacks and functions, but cannot include shell.hpp, which includes them.

namespace corvane_app::shell {
class Shell;
}  // namespace corvane_app::shell
