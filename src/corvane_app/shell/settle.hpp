#pragma once
// Settling after an operation. Almost every shell operation that changes the item tree, the windows or the
// spaces ends here with the view effects it produced: the views are created, the session save is
// scheduled, the focused window is presented again, the per-window bookkeeping of windows and tabs that are
// gone is pruned, each window's most-recently-shown order is kept, and the projections whose content changed
// are sent. The answer is a flag word that operations::outcome_from_flags turns into the operation's outcome.

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "corvane_core/ids.hpp"
#include "corvane_core/items.hpp"
#include "corvane_core/windows.hpp"
#include "corvane_ipc/tabs.records.hpp"

namespace corvane_app::shell {

class Shell;

struct SettleState {
  // The tab each window showed at the last settle, by window.
  std::map<corvane_core::windows::WindowId, corvane_core::ids::ItemId> last_shown;
  // Each window's tabs, most recently shown first.
  std::map<corvane_core::windows::WindowId, std::vector<corvane_core::ids::ItemId>> recently_shown;
  // The private-window indicator last sent with the profile status: whether a private window is shown while
  // the regular one is set aside, and the number of tabs of the set-aside window's space.
  bool private_shown = false;
  std::uint32_t stashed_tabs = 0;
  // The recently closed list last sent.
  std::vector<corvane_ipc::ClosedTabView> recently_closed;

  // The steps other areas own, joined here: the content blocker's gated view creation, which answers its
  // flag word (bit 0 changed, bit 8 failed, bit 16 its third result), and the residency pass. Unset, no view
  // is created and no residency is planned.
  std::function<std::uint32_t(Shell&, std::vector<corvane_core::items::ViewEffect>)> create_views;
  std::function<void(Shell&)> residency_pass;
};

// Brings the shell's derived state in line after a change; answers the flag word: bit 0 the focused window's
// presentation is pending (or view creation changed something), bit 8 presenting was refused, no window is
// focused, or view creation failed, bit 16 view creation's third result.
std::uint32_t settle(Shell& shell, std::vector<corvane_core::items::ViewEffect> effects);

}  // namespace corvane_app::shell
