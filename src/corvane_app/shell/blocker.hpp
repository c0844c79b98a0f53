#pragma once
// The content-blocker side of view creation. `create_views_gated` is the one place where the shell asks the
// engine to create, navigate or close a tab's view: each view effect of the item tree passes the profile
// deletion quarantine, the profile's content policy (a page never loads before its profile has a policy in
// the engine) and the resident ceiling. Effects that cannot pass yet are held per profile and released when
// the policy admits views; effects that never can are refused and recorded on the tab as failures.
//
// Until the content-policy compiler is wired in, preparing a profile installs the allow-everything policy
// at once, so a profile with a policy record admits views as soon as its first view is asked for.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <variant>
#include <vector>

#include "corvane_app/shell/forward.hpp"
#include "corvane_core/ids.hpp"
#include "corvane_core/items.hpp"

namespace corvane_app::shell::blocker {

using corvane_core::ids::ItemId;
using corvane_core::ids::ProfileId;
using ViewEffect = corvane_core::items::ViewEffect;

// The flag word of `create_views_gated`.
inline constexpr std::uint32_t kChanged = 0x1;
inline constexpr std::uint32_t kFailed = 0x100;
inline constexpr std::uint32_t kThirdResult = 0x10000;

inline constexpr std::size_t kMaxPolicies = 64;
inline constexpr std::size_t kMaxHeldEffects = 2048;

// Where a profile's content policy stands.
struct PolicyState {
  struct Initial {};
  struct Compiling {
    std::uint8_t retries_remaining = 0;
    std::uint64_t desired_generation = 0;
    std::optional<std::uint64_t> retained_generation;
  };
  struct Installing {
    std::uint8_t retries_remaining = 0;
    std::uint64_t desired_generation = 0;
    std::optional<std::uint64_t> retained_generation;
  };
  struct Installed {
    std::uint64_t generation = 0;
  };
  struct Failed {
    std::uint8_t retries_remaining = 0;
    std::uint8_t kind = 0;
    std::uint8_t detail = 0;
    std::uint64_t desired_generation = 0;
    std::optional<std::uint64_t> retained_generation;
  };
  struct Retired {};

  std::variant<Initial, Compiling, Installing, Installed, Failed, Retired> value;
};

// The generation the engine last confirmed and still runs.
std::optional<std::uint64_t> retained_generation(const PolicyState& state);

struct ProfilePolicy {
  PolicyState state;
  std::uint8_t applied_enabled = 2;  // 0 off, 1 on, 2 nothing installed
  bool placeholder = false;          // the current generation is the allow-everything policy
  // While set, the profile's new views wait for its real policy.
  std::optional<std::uint64_t> startup_protection;
  bool protection_expired = false;
  std::deque<ViewEffect> held;  // at most 2,048
};

// A retained generation with a known enabled state.
bool admits_views(const ProfilePolicy& policy);

struct BlockerState {
  std::map<ProfileId, ProfilePolicy> profiles;  // at most 64
  // The shell's id counter: each use takes the value and stores the next; none once exhausted.
  std::optional<std::uint64_t> generation = 1;
  // Creations opened for a profile whose startup protection ran out first; saturating.
  std::uint64_t opened_unprotected_total = 0;
  // Tabs whose view still runs filters of a replaced policy.
  std::set<ItemId> stale_filter_tabs;
};

// The next id of the counter; none when refused (exhausted, or the unused 0).
std::optional<std::uint64_t> take_generation(BlockerState& state);

// A fresh record for the profile; false when 64 exist or the profile has one.
bool add_profile_policy(Shell& shell, ProfileId profile);
// Prepares the profile in the engine and, for a record still `Initial`, gives it its first policy; false when
// no generation could be taken.
bool ensure_profile_policy(Shell& shell, ProfileId profile);

// Carries the effects out through the three gates, in order; answers the flag word.
std::uint32_t create_views_gated(Shell& shell, std::vector<ViewEffect> effects);
// Gates the profile's held effects again, then lays out, plans residency and publishes the focused window.
void release_held_views(Shell& shell, ProfileId profile);
// The startup-protection deadline of the profile ran out.
void startup_protection_expired(Shell& shell, ProfileId profile, std::uint64_t token);

}  // namespace corvane_app::shell::blocker
