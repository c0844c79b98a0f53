#pragma once
// What the chrome projection keeps between changes: the last items snapshot and the last view of each tab
// that went to the chrome (so only changes are sent), the title each tab was last shown with, and the
// runtime facts that other areas report for the runtime status. The chrome itself keeps no state: it shows
// the views the shell sends.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "corvane_core/ids.hpp"
#include "corvane_ipc/items.records.hpp"
#include "corvane_ipc/tab_view.records.hpp"

namespace corvane_app::shell::projection {

using corvane_core::ids::ItemId;
using corvane_core::ids::ProfileId;

// The projection revision: one counter for every view the shell builds, never wrapping.
using Revision = unsigned __int128;

struct ProjectionState {
  // The last snapshot sent; none until one is, and again after forget_sent_items.
  std::shared_ptr<const corvane_ipc::ItemsState> last_items;
  // The last view sent per tab, pruned to live tabs whenever a snapshot is built.
  std::map<ItemId, std::shared_ptr<const corvane_ipc::TabView>> last_tabs;
  // The title each tab was last projected with.
  std::map<ItemId, std::string> titles;
  // Set while a cache is being updated, so a nested update of the same cache is skipped rather than run
  // against a half-updated one.
  bool items_busy = false;
  bool tabs_busy = false;

  // Runtime facts other areas keep up to date for the runtime status.
  // Profiles whose engine can only be trusted again after a restart.
  std::set<ProfileId> profiles_needing_restart;
  // User-content scopes whose latest native settlement was not applied exactly.
  std::uint32_t degraded_user_content_scopes = 0;
  // An over-capacity observation was seen; it counts once however large it was.
  bool user_content_over_capacity = false;
};

// The revision as the chrome reads it: 32 lower-case hexadecimal digits with leading zeros, so two revisions
// order the same way as text and as numbers.
std::string revision_text(Revision revision);

}  // namespace corvane_app::shell::projection
