#include "corvane_store/hub/profile_avatars.hpp"

#include <gtest/gtest.h>

#include "corvane_base/temp_dir.hpp"
#include "corvane_image/image.hpp"
#include "corvane_store/migrations/families.hpp"
#include "corvane_store/schema_test_support.hpp"

namespace corvane_store::hub::profile_avatars {
namespace {

using namespace corvane_store::schema_test_support;
using corvane_core::profile_avatar::AvatarStyle;
using corvane_core::profile_avatar::ProfileAvatar;

// A smooth picture: small to encode, so the test spends its time on the avatar's own work.
corvane_image::Image avatar_picture(std::uint32_t width, std::uint32_t height, std::uint8_t alpha) {
  corvane_image::Image image{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::size_t at = (std::size_t{y} * width + x) * 4;
      image.rgba[at] = static_cast<std::uint8_t>(x * 255 / width);
      image.rgba[at + 1] = static_cast<std::uint8_t>(y * 255 / height);
      image.rgba[at + 2] = 90;
      image.rgba[at + 3] = alpha;
    }
  }
  return image;
}

TEST(AvatarPhoto, APictureBecomesASmallSquare) {
  const auto jpeg = *corvane_image::encode_jpeg_over_white(avatar_picture(1200, 900, 255), 90);
  auto photo = prepare_avatar_photo(jpeg);
  ASSERT_TRUE(photo.has_value());
  EXPECT_LE(photo->size(), 65'536u);
  auto decoded = corvane_image::decode(*photo, {.max_width = 512, .max_height = 512, .max_bytes = 1 << 24});
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->format, corvane_image::ImageFormat::Jpeg);
  EXPECT_EQ(decoded->image.width, 256u);
  EXPECT_EQ(decoded->image.height, 256u);

  const auto png = *corvane_image::encode_png(avatar_picture(100, 50, 128));
  photo = prepare_avatar_photo(png);
  ASSERT_TRUE(photo.has_value());
  decoded = corvane_image::decode(*photo, {.max_width = 512, .max_height = 512, .max_bytes = 1 << 24});
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->format, corvane_image::ImageFormat::Png);
  EXPECT_EQ(decoded->image.width, 50u);

  const std::vector<std::uint8_t> bmp = {'B', 'M', 0x3a, 0, 0, 0};
  const std::vector<std::uint8_t> damaged = {0xFF, 0xD8, 0xFF, 0xE0, 0, 1, 2};
  EXPECT_EQ(prepare_avatar_photo({}).error(), PhotoFailure::Empty);
  EXPECT_EQ(prepare_avatar_photo(bmp).error(), PhotoFailure::UnsupportedFormat);
  EXPECT_EQ(prepare_avatar_photo(damaged).error(), PhotoFailure::Undecodable);
}

TEST(ProfileAvatars, StoredAvatarsKeepTheirRules) {
  corvane_base::TempDir dir;
  auto meta = open_meta_file(dir.path() / "meta.sqlite");
  build_to(meta, migrations::meta_family(), migrations::kMetaVersion);
  const auto a = corvane_core::ids::ProfileId::generate();
  const auto b = corvane_core::ids::ProfileId::generate();
  exec_text(meta, "INSERT INTO profiles(id, name, kind, position) VALUES('" + a.to_string() +
                      "','A','named',0),('" + b.to_string() + "','B','named',1)");
  auto photo = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2, 3});
  EXPECT_TRUE(save_profile_avatar(meta, a, {AvatarStyle::Photo, 3, 0, 2}, photo).has_value());
  EXPECT_EQ(avatar_photo(meta, a).value(), std::optional(*photo));
  struct Case {
    std::string name;
    ProfileAvatar avatar;
    corvane_core::profile_avatar::AvatarPhoto photo;
  };
  const std::vector<Case> refused = {
      {"photo style without photo", {AvatarStyle::Photo, 0, 0, 1}, nullptr},
      {"symbol style with photo", {AvatarStyle::Symbol, 0, 0, 1}, photo},
      {"colour 10", {AvatarStyle::Initials, 10, 0, 1}, nullptr},
      {"symbol 16", {AvatarStyle::Symbol, 0, 16, 1}, nullptr},
      {"revision 0", {AvatarStyle::Initials, 0, 0, 0}, nullptr},
      {"empty photo", {AvatarStyle::Photo, 0, 0, 1}, std::make_shared<const std::vector<std::uint8_t>>()},
  };
  for (const auto& c : refused) {
    auto saved = save_profile_avatar(meta, b, c.avatar, c.photo);
    ASSERT_FALSE(saved.has_value()) << c.name;
    EXPECT_EQ(to_string(saved.error()), "invalid profile avatar") << c.name;
  }
  // The last write wins and drops the photo with its style.
  EXPECT_TRUE(save_profile_avatar(meta, a, {AvatarStyle::Symbol, 9, 15, 3}, nullptr).has_value());
  EXPECT_EQ(avatar_photo(meta, a).value(), std::nullopt);
  // A row out of form is not loaded.
  exec_text(meta, "INSERT INTO profile_avatars(profile_id, style, color, symbol, revision) VALUES('" +
                      b.to_string() + "','initials',12,0,1)");
  const auto loaded = load_profile_avatars(meta);
  ASSERT_TRUE(loaded.has_value());
  ASSERT_EQ(loaded->size(), 1u);
  EXPECT_EQ((*loaded)[0].first, a);
  EXPECT_EQ((*loaded)[0].second, (ProfileAvatar{AvatarStyle::Symbol, 9, 15, 3}));
}

}  // namespace
}  // namespace corvane_store::hub::profile_avatars
