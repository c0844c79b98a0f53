#pragma once
// The projection revision every view takes, and what other areas read of the views sent.

#include <string>

#include "corvane_app/shell/projection/state.hpp"
#include "corvane_app/shell/shell.hpp"

namespace corvane_app::shell::projection {

// Takes the next revision (saturating at the largest value) and answers its text.
std::string next_revision(Shell& shell);

// The title a tab was last projected with; none before its first view went out.
const std::string* projected_title(const Shell& shell, ItemId tab);

}  // namespace corvane_app::shell::projection
