#pragma once
// The profiles: each has its own website data, spaces and tabs. A plain in-memory registry owned by the app
// shell that refuses any change that would break its invariant: the order and the map hold the same
// identifiers, each once, and there are at most 64 profiles.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane_core/ids.hpp"
#include "corvane_core/profiles.records.hpp"

namespace corvane_core::profiles {

using ids::ProfileId;

inline constexpr std::size_t kMaxProfiles = 64;
// Names of profiles, and before their own cut those of spaces, keep at most this many characters.
inline constexpr std::size_t kMaxNameChars = 256;

// A name from a person: white space trimmed, control and bidirectional-formatting characters dropped, cut to
// 256 characters, trimmed again; nothing when nothing is left.
std::optional<std::string> profile_name(std::string_view text);

class Profiles {
 public:
  // Refuses (false, the profile dropped) a 65th profile or an identifier already present.
  bool insert(Profile profile);
  std::optional<Profile> get(ProfileId id) const;
  std::optional<Profile> remove(ProfileId id);
  // Refuses a name that cleans to nothing, an absent profile and an incognito one.
  bool rename(ProfileId id, std::string_view text);
  // The first profile of the default kind in order; else the first profile; nothing when there is none.
  std::optional<ProfileId> default_profile() const;

  const std::vector<ProfileId>& order() const { return order_; }
  std::size_t size() const { return profiles_.size(); }

 private:
  std::vector<ProfileId> order_;  // the order in which the profiles are shown
  std::map<ProfileId, Profile> profiles_;
};

}  // namespace corvane_core::profiles
