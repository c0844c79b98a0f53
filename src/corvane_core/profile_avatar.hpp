#pragma once
// How a profile is drawn: its initials or a symbol on a colour, or a photo. Colour and symbol index the
// front end's curated sets; the photo is the small picture the store keeps (PNG or JPEG, at most 65,536
// bytes), shared rather than copied on its way.

#include <cstdint>
#include <memory>
#include <vector>

namespace corvane_core::profile_avatar {

enum class AvatarStyle { Initials, Symbol, Photo };

inline constexpr std::uint8_t kMaxAvatarColor = 9;
inline constexpr std::uint8_t kMaxAvatarSymbol = 15;
inline constexpr std::size_t kMaxAvatarPhotoBytes = 65'536;

struct ProfileAvatar {
  AvatarStyle style = AvatarStyle::Initials;
  std::uint8_t color = 0;
  std::uint8_t symbol = 0;
  // Raised by each change, so a cached photo is known stale; at least 1.
  std::uint32_t revision = 1;

  friend bool operator==(const ProfileAvatar&, const ProfileAvatar&) = default;
};

using AvatarPhoto = std::shared_ptr<const std::vector<std::uint8_t>>;

}  // namespace corvane_core::profile_avatar
