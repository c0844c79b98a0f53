#pragma once
// What the shell keeps per tab beside the item tree, and the steps of neighbouring shell areas that the tab
// operations run. Plain data: the tab operations (tabs/lists.hpp, tabs/changes.hpp, tabs/requests.hpp) take
// the whole shell.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "corvane_base/deadline.hpp"
#include "corvane_core/ids.hpp"
#include "corvane_core/items.hpp"
#include "corvane_core/windows.hpp"

namespace corvane_app::shell::tabs {

using corvane_core::ids::ItemId;
using corvane_core::ids::ProfileId;
using corvane_core::ids::SpaceId;
using corvane_core::items::ViewEffect;
using corvane_core::windows::WindowId;
using Instant = corvane_base::Clock::time_point;

// The word `settle` answers (operations::kFlagPending and the others).
using SettleFlags = std::uint32_t;

// A tab a page opened: the tab that opened it, and whether it should come to the front once it shows.
struct OpenerRecord {
  ItemId opener;
  bool foreground = false;
  friend bool operator==(const OpenerRecord&, const OpenerRecord&) = default;
};

// The one tab shown fullscreen, and in which window.
struct FullscreenRecord {
  ItemId tab;
  WindowId window = 0;
  friend bool operator==(const FullscreenRecord&, const FullscreenRecord&) = default;
};

// The steps of other shell areas that the tab and space operations run, each a callable over the shell it
// was installed for: activation times and view holds belong to the view lifecycle, the deletion quarantine
// to profile deletion. Until an area is joined to these, its step is empty and does nothing: no activation
// time, no profile being deleted.
struct Seams {
  // Cancels the tab's view hold, then records its activation instant.
  std::function<void(ItemId)> note_tab_activation;
  // Drops the tab's pending view hold and its deadline.
  std::function<void(ItemId)> cancel_tab_hold;
  // The instant the tab was last activated.
  std::function<std::optional<Instant>(ItemId)> activation_time;
  // Drops what the other areas keep for a tab that went away (recent-tab lists, preview queues, the page
  // source cache, residency records).
  std::function<void(ItemId)> forget_tab_state;
  // Whether the profile waits for its deletion: its tabs are out of every space then.
  std::function<bool(ProfileId)> profile_deleting;
};

struct TabsState {
  // Tabs opened by a page, by the tab opened.
  std::map<ItemId, OpenerRecord> openers;
  std::optional<FullscreenRecord> fullscreen;
  // Tabs whose background mark is cleared: the tab is, or was last, the one in front. Every other tab,
  // a fresh one included, carries the mark.
  std::set<ItemId> in_front;
  // Wall-clock Unix milliseconds of the last time each tab became or stopped being current.
  std::map<ItemId, std::uint64_t> last_active_ms;
  Seams seams;
};

}  // namespace corvane_app::shell::tabs
