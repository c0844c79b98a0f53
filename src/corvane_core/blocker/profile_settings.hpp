#pragma once
// What the store answers about a profile's content-blocker switch and site preferences. Both are kept with a
// revision that every change raises by one; a change names the revision its sender saw, and a stale one is
// answered with what is stored now, so the app can merge and try again rather than overwrite. The site
// preferences travel shared and immutable, so an answer hands them over without copying.

#include <cstdint>
#include <memory>
#include <variant>

#include "corvane_core/blocker/sites/preferences.hpp"
#include "corvane_core/ids.hpp"

namespace corvane_core::blocker::profile_settings {

using SharedSitePreferences = std::shared_ptr<const sites::BlockerSitePreferences>;

// A profile's blocker switch at a revision.
struct BlockerConfig {
  ids::ProfileId profile;
  std::int64_t revision = 1;
  bool enabled = true;
  friend bool operator==(const BlockerConfig&, const BlockerConfig&) = default;
};

// The profile is not in the registry.
struct UnknownProfile {
  friend bool operator==(const UnknownProfile&, const UnknownProfile&) = default;
};
// The change was sent to the database, but whether it was committed is not known: read back.
struct OutcomeUnknown {
  friend bool operator==(const OutcomeUnknown&, const OutcomeUnknown&) = default;
};
// Nothing was changed or read.
struct Failed {
  friend bool operator==(const Failed&, const Failed&) = default;
};

// --- The switch ------------------------------------------------------------------------------------------

struct ConfigUpdated {
  BlockerConfig config;
  friend bool operator==(const ConfigUpdated&, const ConfigUpdated&) = default;
};
// The stored revision was not the expected one; this is what is stored.
struct ConfigConflict {
  std::int64_t revision = 0;
  bool enabled = false;
  friend bool operator==(const ConfigConflict&, const ConfigConflict&) = default;
};
using ConfigUpdate = std::variant<ConfigUpdated, ConfigConflict, UnknownProfile, OutcomeUnknown, Failed>;

struct ConfigNotFound {
  friend bool operator==(const ConfigNotFound&, const ConfigNotFound&) = default;
};
using ConfigLoad = std::variant<BlockerConfig, ConfigNotFound, Failed>;

// --- The site preferences ----------------------------------------------------------------------------------
// (Kinds beside a shared value rather than variants holding it: the value is shared either way.)

struct SitesLoad {
  enum class Kind {
    Loaded,
    UnknownProfile,
    // Not read now (the database failed, or the store runs read-only); never carries an error text.
    Unavailable,
  };
  Kind kind = Kind::Unavailable;
  // The stored preferences when Loaded, else null.
  SharedSitePreferences preferences;
};

struct SitesUpdate {
  enum class Kind {
    // The value given is stored now (also when it already was, unchanged, at that revision).
    Applied,
    // The stored revision was not the expected one.
    Conflict,
    UnknownProfile,
    // Sent to the database, but whether it was committed is not known: read back.
    OutcomeUnknown,
    // Nothing was changed.
    Failed,
  };
  Kind kind = Kind::Failed;
  // Applied: the value given; Conflict: the stored preferences; otherwise null.
  SharedSitePreferences preferences;
};

}  // namespace corvane_core::blocker::profile_settings
