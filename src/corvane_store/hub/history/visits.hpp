#pragma once
// Visits as callers leave them for the store thread, and their writing into the profiles' history.

#include <map>
#include <string>
#include <utility>

#include "corvane_core/ids.hpp"
#include "corvane_store/hub/hub.hpp"

namespace corvane_store::hub::history {

// (profile, page address) -> title.
using VisitKey = std::pair<corvane_core::ids::ProfileId, std::string>;
using PendingVisits = std::map<VisitKey, std::string>;

// Writes the visits, removing each one written (or one whose profile has nowhere to keep it) from
// `visits`; true when none is left.
bool write_visits(Hub& hub, PendingVisits& visits);

}  // namespace corvane_store::hub::history
