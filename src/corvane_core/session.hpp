#pragma once
// The saved session: the live browser state (profiles, spaces, the item tree, the space and item in front,
// the split group, the recently closed tabs) turned into a plain SessionState and back. Both directions
// filter: an entry that breaks a rule is dropped, never repaired, and nothing is fatal. Incognito profiles,
// their spaces and their tabs are never written.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "corvane_core/ids.hpp"
#include "corvane_core/items.hpp"
#include "corvane_core/profiles.hpp"
#include "corvane_core/session.records.hpp"
#include "corvane_core/spaces.hpp"
#include "corvane_core/split.hpp"
#include "corvane_json/record.hpp"

namespace corvane_core::session {

using ids::ItemId;
using ids::SpaceId;
using split::Pane;

// What is read from a session; later entries are ignored.
inline constexpr std::size_t kMaxProfiles = 64;
inline constexpr std::size_t kMaxSpaces = 512;
inline constexpr std::size_t kMaxItems = 1024;
inline constexpr std::size_t kMaxRecentlyClosed = 32;

inline constexpr double kMinZoom = 0.3;
inline constexpr double kMaxZoom = 3.0;
// Times in Unix milliseconds survive from 1000 to below 2^53, the integers a JavaScript number holds.
inline constexpr std::uint64_t kMinTimeMs = 1000;
inline constexpr std::uint64_t kTimeLimitMs = std::uint64_t{1} << 53;

// A split group of 64 branches nests two JSON levels per branch, below the document's own object and above
// the last leaf's: 130 levels, more than the reader's default. The session is read with room for that, so
// the deepest group a snapshot writes reads back; a deeper one (from a damaged document) still reads up to
// this limit and is then dropped by the split rule, and only a document nested beyond it is unreadable.
inline constexpr std::uint32_t kDepthLimit = 256;

struct RestoredSession {
  profiles::Profiles profiles;
  spaces::Spaces spaces;
  items::Items items;
  std::optional<SpaceId> active_space;
  std::optional<ItemId> active_item;
  std::optional<Pane> split;
  std::vector<PersistedClosedTab> recently_closed;  // oldest first
};

// The zoom clamped to 0.3..3.0; 1.0 for a value that is not finite.
double clamp_zoom(double zoom);
// From 1000 to below 2^53.
bool time_in_range(std::uint64_t ms);
// At most 64 branches deep, ratios finite within 0.05..0.95, at most 1024 leaves, each a distinct web tab of
// an existing space `space` (any section).
bool split_valid_for(const Pane& pane, SpaceId space, const spaces::Spaces& spaces,
                     const items::Items& items);

SessionState snapshot_with_recently_closed(const profiles::Profiles& profiles, const spaces::Spaces& spaces,
                                           const items::Items& items, std::optional<SpaceId> active_space,
                                           std::optional<ItemId> active_item,
                                           const std::optional<Pane>& split,
                                           const std::vector<PersistedClosedTab>& recently_closed);
RestoredSession restore(const SessionState& state);
// What a restore accepts, written again: the form the store keeps.
SessionState canonicalize(const SessionState& state);

// The session document read with the depth a split group needs.
corvane_json::Result<SessionState> read_json(std::string_view text);
std::string to_json(const SessionState& state);
// The restored document; a document that does not read (truncated, wrong types) restores as nothing: no
// profile, no space, no tab, and the shell starts fresh.
RestoredSession restore_json(std::string_view text);

}  // namespace corvane_core::session
