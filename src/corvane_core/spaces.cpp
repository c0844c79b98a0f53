#include "corvane_core/spaces.hpp"

#include <algorithm>

#include "corvane_base/text.hpp"
#include "corvane_core/profiles.hpp"
#include "corvane_core/theme.hpp"

namespace corvane_core::spaces {

namespace text = corvane_base::text;

namespace {

constexpr char32_t kCombiningEnclosingKeycap = 0x20E3;

// The characters an emoji icon never holds: controls, the space and every other white space.
bool blank_or_control(char32_t c) {
  return c <= 0x20 || text::is_control(c) || text::is_white_space(c);
}

bool valid_emoji(std::string_view emoji) {
  if (emoji.empty() || emoji.size() > kMaxEmojiBytes || text::char_count(emoji) > kMaxEmojiChars)
    return false;
  bool has_keycap = false;
  for (std::size_t pos = 0; pos < emoji.size();) {
    const text::DecodedChar c = text::decode_char(emoji, pos);
    if (blank_or_control(c.value)) return false;
    has_keycap = has_keycap || c.value == kCombiningEnclosingKeycap;
    pos += c.size;
  }
  // Plain letters and digits are no icon; a keycap emoji starts with one.
  const bool starts_ascii = static_cast<unsigned char>(emoji.front()) < 0x80;
  return !starts_ascii || has_keycap;
}

}  // namespace

std::optional<std::string> space_name(std::string_view name_text) {
  const std::optional<std::string> cleaned = profiles::profile_name(name_text);
  if (!cleaned) return std::nullopt;
  const std::string_view cut = text::trim_white_space(text::cut_to_chars(*cleaned, kMaxNameChars));
  if (cut.empty()) return std::nullopt;
  return std::string(cut);
}

bool valid(const SpaceIcon& icon) {
  if (const auto* symbol = std::get_if<SpaceIcon::Symbol>(&icon.value)) return *symbol < kSymbolCount;
  return valid_emoji(std::get<SpaceIcon::Emoji>(icon.value));
}

bool valid(const SpaceTheme& space_theme) {
  if (const std::string* preset = preset_name(space_theme)) return theme::preset(*preset).has_value();
  return theme::parse_custom(std::get<kCustomThemeIndex>(space_theme.value)).has_value();
}

SpaceTheme preset_theme(std::string name) {
  return SpaceTheme{decltype(SpaceTheme::value){std::in_place_index<kPresetThemeIndex>, std::move(name)}};
}

SpaceTheme custom_theme(std::string text) {
  return SpaceTheme{decltype(SpaceTheme::value){std::in_place_index<kCustomThemeIndex>, std::move(text)}};
}

const std::string* preset_name(const SpaceTheme& space_theme) {
  return std::get_if<kPresetThemeIndex>(&space_theme.value);
}

const std::string* custom_text(const SpaceTheme& space_theme) {
  return std::get_if<kCustomThemeIndex>(&space_theme.value);
}

bool valid(const SpaceLook& look) {
  return (!look.icon || valid(*look.icon)) && look.color <= kMaxColor && (!look.theme || valid(*look.theme));
}

bool is_default(const SpaceLook& look) {
  return look.color == 0 && !look.icon && !look.theme;
}

SpaceLook sanitized(const SpaceLook& look) {
  SpaceLook out = look;
  if (out.icon && !valid(*out.icon)) out.icon.reset();
  if (out.color > kMaxColor) out.color = 0;
  if (out.theme && !valid(*out.theme)) out.theme.reset();
  return out;
}

bool Spaces::insert(Space space) {
  if (spaces_.size() >= kMaxSpaces || spaces_.contains(space.id)) return false;
  order_.push_back(space.id);
  const SpaceId id = space.id;
  spaces_.emplace(id, std::move(space));
  return true;
}

bool Spaces::create(SpaceId id, ProfileId profile, std::string_view name_text, SpaceLook look) {
  std::optional<std::string> name = space_name(name_text);
  if (!name || !valid(look) || count_of(profile) >= kMaxSpacesPerProfile) return false;
  return insert(Space{std::move(look), id, profile, std::move(*name)});
}

bool Spaces::update(SpaceId id, std::string_view name_text, SpaceLook look) {
  std::optional<std::string> name = space_name(name_text);
  if (!name || !valid(look)) return false;
  const auto it = spaces_.find(id);
  if (it == spaces_.end()) return false;
  Space& space = it->second;
  if (space.name == *name && space.look == look) return false;
  space.name = std::move(*name);
  space.look = std::move(look);
  return true;
}

std::optional<Space> Spaces::remove(SpaceId id) {
  const auto it = spaces_.find(id);
  if (it == spaces_.end() || count_of(it->second.profile) < 2) return std::nullopt;
  Space space = std::move(it->second);
  spaces_.erase(it);
  std::erase(order_, id);
  return space;
}

std::pair<ProfileId, std::vector<SpaceId>> Spaces::remove_for_profile(ProfileId profile) {
  std::vector<SpaceId> removed = of(profile);
  for (const SpaceId id : removed) spaces_.erase(id);
  std::erase_if(order_, [&](SpaceId id) { return !spaces_.contains(id); });
  return {profile, std::move(removed)};
}

bool Spaces::reorder(SpaceId id, std::optional<SpaceId> before) {
  const auto it = spaces_.find(id);
  if (it == spaces_.end()) return false;
  const ProfileId profile = it->second.profile;
  if (before) {
    const auto other = spaces_.find(*before);
    if (*before == id || other == spaces_.end() || other->second.profile != profile) return false;
  }
  std::vector<SpaceId> order = order_;
  std::erase(order, id);
  if (before) {
    order.insert(std::ranges::find(order, *before), id);
  } else {
    const auto last = std::ranges::find_if(
        order.rbegin(), order.rend(), [&](SpaceId other) { return spaces_.at(other).profile == profile; });
    // After the profile's last other space; at the end when it has none.
    if (last == order.rend()) {
      order.push_back(id);
    } else {
      order.insert(last.base(), id);
    }
  }
  if (order == order_) return false;
  order_ = std::move(order);
  return true;
}

std::optional<Space> Spaces::get(SpaceId id) const {
  const auto it = spaces_.find(id);
  if (it == spaces_.end()) return std::nullopt;
  return it->second;
}

std::vector<SpaceId> Spaces::of(ProfileId profile) const {
  std::vector<SpaceId> out;
  for (const SpaceId id : order_) {
    if (spaces_.at(id).profile == profile) out.push_back(id);
  }
  return out;
}

std::optional<SpaceId> Spaces::first_for(ProfileId profile) const {
  const auto it = std::ranges::find_if(order_, [&](SpaceId id) { return spaces_.at(id).profile == profile; });
  if (it == order_.end()) return std::nullopt;
  return *it;
}

std::size_t Spaces::count_of(ProfileId profile) const {
  return static_cast<std::size_t>(
      std::ranges::count_if(spaces_, [&](const auto& entry) { return entry.second.profile == profile; }));
}

}  // namespace corvane_core::spaces
