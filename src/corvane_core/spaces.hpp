#pragma once
// Spaces: named, ordered sets of tabs inside a profile, each with its own look. The registry holds every
// space of every profile in one global order (a profile's spaces keep their relative order in it) and
// refuses any change that would break its invariants: the order and the map hold the same identifiers, each
// once, and there are at most 512 spaces. Outside input goes through `create`, which also checks the name,
// the look and the per-profile limit; `insert` (a restored session) checks only the global limit.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvane_core/ids.hpp"
#include "corvane_core/spaces.records.hpp"

namespace corvane_core::spaces {

using ids::ProfileId;
using ids::SpaceId;

inline constexpr std::size_t kMaxSpaces = 512;
// The limit `create` holds per profile.
inline constexpr std::size_t kMaxSpacesPerProfile = 24;
inline constexpr std::size_t kMaxNameChars = 48;
inline constexpr std::uint8_t kSymbolCount = 20;
inline constexpr std::uint8_t kMaxColor = 9;
inline constexpr std::size_t kMaxEmojiBytes = 32;
inline constexpr std::size_t kMaxEmojiChars = 10;

// A name from a person: cleaned as profile names are, then cut to 48 characters and trimmed; nothing when
// nothing is left.
std::optional<std::string> space_name(std::string_view text);

// Both theme variants hold a text, so they are told apart by their place in the variant.
inline constexpr std::size_t kPresetThemeIndex = 0;
inline constexpr std::size_t kCustomThemeIndex = 1;
SpaceTheme preset_theme(std::string name);
SpaceTheme custom_theme(std::string text);
// The preset's name or the custom text; null for the other variant.
const std::string* preset_name(const SpaceTheme& space_theme);
const std::string* custom_text(const SpaceTheme& space_theme);

// A symbol below 20; an emoji text of 1 to 32 bytes and at most 10 characters, without control or white-space
// characters, that starts outside ASCII or holds the combining enclosing keycap U+20E3 (so a keycap digit
// passes and a plain letter does not).
bool valid(const SpaceIcon& icon);
// A preset the themes know, or a custom text they read.
bool valid(const SpaceTheme& theme);
bool valid(const SpaceLook& look);
// No icon, no color, no theme.
bool is_default(const SpaceLook& look);
// The look with every invalid part dropped (a color above 9 becomes 0), for looks read from a saved session.
SpaceLook sanitized(const SpaceLook& look);

struct Space {
  SpaceLook look;
  SpaceId id;
  ProfileId profile;  // the owner
  std::string name;   // cleaned by space_name

  friend bool operator==(const Space&, const Space&) = default;
};

class Spaces {
 public:
  // Refuses (false, the space dropped) a 513th space or an identifier already present.
  bool insert(Space space);
  // Refuses a name that cleans to nothing, an invalid look, or a 25th space of the profile.
  bool create(SpaceId id, ProfileId profile, std::string_view name_text, SpaceLook look);
  // Refuses as `create` does, and an absent space; false without change when name and look stay the same.
  bool update(SpaceId id, std::string_view name_text, SpaceLook look);
  // Refuses an absent space and the only space of its profile.
  std::optional<Space> remove(SpaceId id);
  // Removes every space of the profile, even the last; gives their identifiers in their former order.
  std::pair<ProfileId, std::vector<SpaceId>> remove_for_profile(ProfileId profile);
  // Moves the space just before `before` (a space of the same profile), or without it just after the
  // profile's last other space. False when refused or when the order stays the same.
  bool reorder(SpaceId id, std::optional<SpaceId> before);

  std::optional<Space> get(SpaceId id) const;
  // The profile's spaces in order.
  std::vector<SpaceId> of(ProfileId profile) const;
  std::optional<SpaceId> first_for(ProfileId profile) const;

  const std::vector<SpaceId>& order() const { return order_; }
  std::size_t size() const { return spaces_.size(); }

 private:
  std::size_t count_of(ProfileId profile) const;

  std::vector<SpaceId> order_;  // the global order
  std::map<SpaceId, Space> spaces_;
};

}  // namespace corvane_core::spaces
