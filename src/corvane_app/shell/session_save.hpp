#pragma once
// Saving the session after changes. Every change the saved session must cover grows the session revision
// and schedules a save on the session-save deadline: 400 ms after the last change, but never later than 2 s
// after the first unsaved one, so a burst of changes saves about every 2 s and a single change 400 ms later.
// Changes the engine reports for an existing tab (a new title, an address) are saved 1 s after the first
// unsaved change, and further such changes do not move that time. Nothing is saved before the shell's
// bootstrap has finished.

#include <chrono>
#include <optional>

#include "corvane_base/deadline.hpp"
#include "corvane_core/session.hpp"

namespace corvane_app::shell {

class Shell;

inline constexpr std::chrono::milliseconds kSessionSaveQuiet{400};
inline constexpr std::chrono::seconds kSessionSaveAtMost{2};
inline constexpr std::chrono::seconds kTabChangeSave{1};

struct SessionSaveState {
  // Grows with every change the save must cover.
  unsigned __int128 revision = 0;
  // The monotonic instant of the first change since the last save.
  std::optional<corvane_base::Deadline> first_unsaved;
  // When the armed save falls due.
  std::optional<corvane_base::Deadline> due;
};

// Arms the save at the earlier of `now` + 400 ms and the first unsaved change + 2 s (the first unsaved
// change becoming `now` when there is none). Without a timer the session is saved at once. Nothing before
// the bootstrap.
void schedule_session_save(Shell& shell, corvane_base::Deadline now = corvane_base::Clock::now());
// Grows the session revision and schedules the save.
void note_session_change(Shell& shell, corvane_base::Deadline now = corvane_base::Clock::now());
// An engine-reported change of an existing tab: grows the session revision; the save falls due 1 s after
// the first unsaved change, and a change while one is unsaved leaves the due time as it is.
void note_tab_change(Shell& shell, corvane_base::Deadline now = corvane_base::Clock::now());

// On the session-save deadline and at shutdown: clears the unsaved change and saves, once bootstrapped.
void save_session_now(Shell& shell);
// Hands the session snapshot to the store's queued session write.
void save_session(Shell& shell);

// The session as it is now: profiles, spaces and the item tree, with the focused window's space, shown tab
// and split group, and the recently closed tabs.
corvane_core::session::SessionState session_snapshot(const Shell& shell);

}  // namespace corvane_app::shell
