#include "corvane_store/hub/profile_avatars.hpp"

#include <cstring>

#include "corvane_image/image.hpp"
#include "corvane_store/hub/stored_rows.hpp"

namespace corvane_store::hub::profile_avatars {

namespace {

using corvane_core::profile_avatar::AvatarStyle;
using corvane_core::profile_avatar::ProfileAvatar;

constexpr std::uint64_t kPhotoMaxInputBytes = 33'554'432;
constexpr std::uint32_t kPhotoMaxSide = 12'000;
constexpr std::uint64_t kPhotoMaxDecodeBytes = 536'870'912;
constexpr std::uint32_t kPhotoSide = 256;
constexpr int kPhotoQualities[] = {88, 80, 70, 60, 50};

std::string_view avatar_style_name(AvatarStyle style) {
  switch (style) {
    case AvatarStyle::Initials:
      return "initials";
    case AvatarStyle::Symbol:
      return "symbol";
    case AvatarStyle::Photo:
      return "photo";
  }
  return "initials";
}

std::optional<AvatarStyle> avatar_style_of(std::string_view name) {
  if (name == "initials") return AvatarStyle::Initials;
  if (name == "symbol") return AvatarStyle::Symbol;
  if (name == "photo") return AvatarStyle::Photo;
  return std::nullopt;
}

}  // namespace

std::string_view to_string(PhotoFailure failure) {
  switch (failure) {
    case PhotoFailure::Empty:
      return "empty";
    case PhotoFailure::TooLarge:
      return "too large";
    case PhotoFailure::UnsupportedFormat:
      return "unsupported format";
    case PhotoFailure::Undecodable:
      return "undecodable";
  }
  return "undecodable";
}

corvane_base::Result<std::vector<std::uint8_t>, PhotoFailure> prepare_avatar_photo(
    std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return std::unexpected(PhotoFailure::Empty);
  if (bytes.size() > kPhotoMaxInputBytes) return std::unexpected(PhotoFailure::TooLarge);
  if (!corvane_image::decodable_format(corvane_image::sniff(bytes))) {
    return std::unexpected(PhotoFailure::UnsupportedFormat);
  }
  auto decoded = corvane_image::decode(
      bytes, {.max_width = kPhotoMaxSide, .max_height = kPhotoMaxSide, .max_bytes = kPhotoMaxDecodeBytes});
  if (!decoded) return std::unexpected(PhotoFailure::Undecodable);
  corvane_image::orient(decoded->image, decoded->orientation);
  const corvane_image::Image square = corvane_image::crop_centred_square(decoded->image);
  if (square.width == 0) return std::unexpected(PhotoFailure::Undecodable);
  const std::uint32_t side = std::min(square.width, kPhotoSide);
  const corvane_image::Image photo = corvane_image::resize_lanczos3(square, side, side);
  if (corvane_image::has_transparency(photo)) {
    if (auto png = corvane_image::encode_png(photo);
        png && png->size() <= corvane_core::profile_avatar::kMaxAvatarPhotoBytes) {
      return std::move(*png);
    }
  }
  for (int quality : kPhotoQualities) {
    auto jpeg = corvane_image::encode_jpeg_over_white(photo, quality);
    if (jpeg && jpeg->size() <= corvane_core::profile_avatar::kMaxAvatarPhotoBytes) return std::move(*jpeg);
  }
  return std::unexpected(PhotoFailure::TooLarge);
}

corvane_base::Result<StoredAvatars, StoreError> load_profile_avatars(corvane_sqlite::Database& meta) {
  auto statement = TRY(meta.cached("SELECT profile_id, style, color, symbol, revision FROM profile_avatars"));
  StoredAvatars avatars;
  while (TRY(statement->step())) {
    auto profile = corvane_core::ids::ProfileId::parse_canonical(statement->column_text(0));
    auto style = avatar_style_of(statement->column_text(1));
    const std::int64_t color = statement->column_int(2);
    const std::int64_t symbol = statement->column_int(3);
    const std::int64_t revision = statement->column_int(4);
    if (!profile || !style || color < 0 || color > corvane_core::profile_avatar::kMaxAvatarColor ||
        symbol < 0 || symbol > corvane_core::profile_avatar::kMaxAvatarSymbol || revision < 1 ||
        revision > UINT32_MAX) {
      continue;
    }
    avatars.emplace_back(
        *profile, ProfileAvatar{*style, static_cast<std::uint8_t>(color), static_cast<std::uint8_t>(symbol),
                                static_cast<std::uint32_t>(revision)});
  }
  return avatars;
}

corvane_base::Result<void, StoreError> save_profile_avatar(
    corvane_sqlite::Database& meta, const corvane_core::ids::ProfileId& profile, const ProfileAvatar& avatar,
    const corvane_core::profile_avatar::AvatarPhoto& photo) {
  const bool wants_photo = avatar.style == AvatarStyle::Photo;
  if (avatar.color > corvane_core::profile_avatar::kMaxAvatarColor ||
      avatar.symbol > corvane_core::profile_avatar::kMaxAvatarSymbol || avatar.revision == 0 ||
      wants_photo != (photo != nullptr) ||
      (photo && (photo->empty() || photo->size() > corvane_core::profile_avatar::kMaxAvatarPhotoBytes))) {
    return stored_rows::refusal("invalid profile avatar");
  }
  auto upsert = TRY(meta.cached(
      "INSERT INTO profile_avatars(profile_id, style, color, symbol, revision, photo) VALUES (?1, ?2, ?3, "
      "?4, ?5, ?6) "
      "ON CONFLICT(profile_id) DO UPDATE SET style = excluded.style, color = excluded.color, symbol = "
      "excluded.symbol, revision = excluded.revision, photo = excluded.photo"));
  TRY(upsert->bind_text(1, profile.to_string()));
  TRY(upsert->bind_text(2, avatar_style_name(avatar.style)));
  TRY(upsert->bind_int(3, avatar.color));
  TRY(upsert->bind_int(4, avatar.symbol));
  TRY(upsert->bind_int(5, avatar.revision));
  if (photo) {
    TRY(upsert->bind_blob(6, std::as_bytes(std::span(*photo))));
  } else {
    TRY(upsert->bind_null(6));
  }
  TRY(upsert->run());
  return {};
}

corvane_base::Result<std::optional<std::vector<std::uint8_t>>, StoreError> avatar_photo(
    corvane_sqlite::Database& meta, const corvane_core::ids::ProfileId& profile) {
  auto statement =
      TRY(meta.cached("SELECT photo FROM profile_avatars WHERE profile_id = ?1 AND photo IS NOT NULL"));
  TRY(statement->bind_text(1, profile.to_string()));
  if (!TRY(statement->step())) return std::optional<std::vector<std::uint8_t>>{};
  const auto blob = statement->column_blob(0);
  if (blob.empty() || blob.size() > corvane_core::profile_avatar::kMaxAvatarPhotoBytes) {
    return std::optional<std::vector<std::uint8_t>>{};
  }
  std::vector<std::uint8_t> photo(blob.size());
  std::memcpy(photo.data(), blob.data(), blob.size());
  return std::optional{std::move(photo)};
}

}  // namespace corvane_store::hub::profile_avatars
