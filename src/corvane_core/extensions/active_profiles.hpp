#pragma once
// The profiles that currently run extensions: at most three, kept inline in insertion order so the shell's
// bookkeeping never allocates.

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>

#include "corvane_core/ids.hpp"

namespace corvane_core::extensions::active_profiles {

using ids::ProfileId;

inline constexpr std::size_t kMaxActiveProfiles = 3;

class ExtensionActiveProfiles {
 public:
  // True when the profile is present or was appended; false, changing nothing, when three others are present.
  bool try_insert(ProfileId profile) {
    if (contains(profile)) return true;
    if (count_ == kMaxActiveProfiles) return false;
    entries_[count_++] = profile;
    return true;
  }
  // Removes the profile, moving the later entries forward in order; false when absent.
  bool remove(ProfileId profile) {
    for (std::size_t i = 0; i < count_; ++i) {
      if (entries_[i] != profile) continue;
      for (std::size_t j = i + 1; j < count_; ++j) entries_[j - 1] = entries_[j];
      entries_[--count_] = ProfileId();
      return true;
    }
    return false;
  }
  bool contains(ProfileId profile) const {
    for (std::size_t i = 0; i < count_; ++i)
      if (entries_[i] == profile) return true;
    return false;
  }
  std::size_t count() const { return count_; }
  std::span<const ProfileId> profiles() const { return {entries_.data(), count_}; }

  friend bool operator==(const ExtensionActiveProfiles& a, const ExtensionActiveProfiles& b) {
    return std::ranges::equal(a.profiles(), b.profiles());
  }

 private:
  std::array<ProfileId, kMaxActiveProfiles> entries_{};
  std::size_t count_ = 0;
};

}  // namespace corvane_core::extensions::active_profiles
