#include "corvane_core/profiles.hpp"

#include <algorithm>

#include "corvane_base/text.hpp"

namespace corvane_core::profiles {

std::optional<std::string> profile_name(std::string_view text) {
  std::string name = corvane_base::text::sanitize_label(text, kMaxNameChars);
  if (name.empty()) return std::nullopt;
  return name;
}

bool Profiles::insert(Profile profile) {
  if (profiles_.size() >= kMaxProfiles || profiles_.contains(profile.id)) return false;
  order_.push_back(profile.id);
  const ProfileId id = profile.id;
  profiles_.emplace(id, std::move(profile));
  return true;
}

std::optional<Profile> Profiles::get(ProfileId id) const {
  const auto it = profiles_.find(id);
  if (it == profiles_.end()) return std::nullopt;
  return it->second;
}

std::optional<Profile> Profiles::remove(ProfileId id) {
  const auto it = profiles_.find(id);
  if (it == profiles_.end()) return std::nullopt;
  Profile profile = std::move(it->second);
  profiles_.erase(it);
  std::erase(order_, id);
  return profile;
}

bool Profiles::rename(ProfileId id, std::string_view text) {
  std::optional<std::string> name = profile_name(text);
  if (!name) return false;
  const auto it = profiles_.find(id);
  if (it == profiles_.end() || it->second.kind == ProfileKind::Incognito) return false;
  it->second.name = std::move(*name);
  return true;
}

std::optional<ProfileId> Profiles::default_profile() const {
  const auto it = std::ranges::find_if(
      order_, [&](ProfileId id) { return profiles_.at(id).kind == ProfileKind::Default; });
  if (it != order_.end()) return *it;
  if (order_.empty()) return std::nullopt;
  return order_.front();
}

}  // namespace corvane_core::profiles
