#pragma once
// One tab as the chrome draws it: the `TabView` built from the item tree and the engine's answers, and its
// delivery as "corvane:tab" when it changed.

#include <optional>

#include "corvane_app/shell/projection/revision.hpp"
#include "corvane_core/item.hpp"
#include "corvane_ipc/tab_view.records.hpp"

namespace corvane_app::shell::projection {

// The tab's view under the next revision. Every field mirrors state other areas keep: the item's page state,
// the pending navigation (loading), the engine's mute capability.
corvane_ipc::TabView build_tab_view(Shell& shell, ItemId tab, const corvane_core::item::TabState& state);

// Builds the tab's view and sends it. A view equal to the last one sent apart from its revision keeps that
// revision, so the chrome sees no newer projection of an unchanged tab. Nothing for a missing tab or a
// folder.
void publish_tab(Shell& shell, ItemId tab);

// The zoom as the chrome shows it: whole percent, rounded, within 30 to 300; 100 when not finite.
std::uint16_t zoom_percent(double scale);

// The failure as the chrome shows it; reason codes beyond the tree's own (5 a refused certificate, 6 the
// filter lists, 7 no view) follow the engine's classification order.
corvane_ipc::TabFailure failure_view(const corvane_core::item::NavigationFailure& failure);

}  // namespace corvane_app::shell::projection
