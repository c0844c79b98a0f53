#pragma once
// Every space of a profile carries the same favourites. Sessions of the older form kept a profile's
// favourites once; once the loader has put them in one space of the profile (the source), this copies them
// to the profile's other spaces, within the session's item budget, and puts the items in their canonical
// order: per space its favourites, pinned and today groups, then everything of spaces not listed.

#include <map>
#include <vector>

#include "corvane_core/ids.hpp"
#include "corvane_core/session.hpp"

namespace corvane_store::essentials {

using corvane_core::ids::ProfileId;
using corvane_core::ids::SpaceId;

inline constexpr std::size_t kMaxSessionItems = corvane_core::session::kMaxItems;

// `sources` maps a profile to the space holding its favourites. A profile whose copies would not all fit
// the budget (1,024 items less those stored) gets none; a copy gets a new time-ordered id, and a copy whose
// parent was copied with it points at the parent's copy. Favourites a target space had are replaced.
std::vector<corvane_core::session::PersistedItem> essential_session(
    const std::vector<corvane_core::session::PersistedItem>& items,
    const std::vector<corvane_core::session::PersistedSpace>& spaces,
    const std::map<ProfileId, SpaceId>& sources);

}  // namespace corvane_store::essentials
