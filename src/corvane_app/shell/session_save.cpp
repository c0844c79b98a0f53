#include "corvane_app/shell/session_save.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "corvane_app/actor/timers.hpp"
#include "corvane_app/shell/shell.hpp"

namespace corvane_app::shell {
namespace {

void arm(Shell& shell, corvane_base::Deadline at) {
  shell.session_save.due = at;
  actor::timers::arm_session_save_deadline(shell.actor.timers(), at);
}

}  // namespace

void schedule_session_save(Shell& shell, corvane_base::Deadline now) {
  if (!shell.ready) return;
  if (!shell.actor.queue) {
    save_session_now(shell);
    return;
  }
  auto& state = shell.session_save;
  if (!state.first_unsaved) state.first_unsaved = now;
  arm(shell, std::min(now + kSessionSaveQuiet, *state.first_unsaved + kSessionSaveAtMost));
}

void note_session_change(Shell& shell, corvane_base::Deadline now) {
  if (!shell.ready) return;
  ++shell.session_save.revision;
  schedule_session_save(shell, now);
}

void note_tab_change(Shell& shell, corvane_base::Deadline now) {
  if (!shell.ready) return;
  auto& state = shell.session_save;
  ++state.revision;
  if (state.first_unsaved) return;
  if (!shell.actor.queue) {
    save_session_now(shell);
    return;
  }
  state.first_unsaved = now;
  arm(shell, now + kTabChangeSave);
}

void save_session_now(Shell& shell) {
  shell.session_save.first_unsaved.reset();
  shell.session_save.due.reset();
  if (!shell.ready) return;
  save_session(shell);
}

void save_session(Shell& shell) {
  if (shell.ports.store) shell.ports.store->save_session(session_snapshot(shell));
}

corvane_core::session::SessionState session_snapshot(const Shell& shell) {
  std::optional<SpaceId> space;
  std::optional<ItemId> shown;
  std::optional<corvane_core::split::Pane> split;
  if (auto window = shell.windows.focused()) {
    space = window->space;
    shown = window->active;
    split = window->split;
  }
  const std::vector<corvane_core::session::PersistedClosedTab> closed(shell.recently_closed.begin(),
                                                                      shell.recently_closed.end());
  return corvane_core::session::snapshot_with_recently_closed(shell.profiles, shell.spaces, shell.items,
                                                              space, shown, split, closed);
}

}  // namespace corvane_app::shell
