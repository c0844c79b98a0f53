#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "corvane_base/temp_dir.hpp"
#include "corvane_image/image.hpp"
#include "corvane_json/record.hpp"
#include "corvane_store/hub/media/admit.hpp"
#include "corvane_store/hub/media/import.hpp"
#include "corvane_store/hub/media/store.hpp"
#include "corvane_store/migrations/families.hpp"
#include "corvane_store/schema_test_support.hpp"

namespace corvane_store::hub::media {
namespace {

using namespace corvane_store::schema_test_support;
using corvane_core::resources::MediaKind;
using corvane_core::resources::MediaOrigin;

const MediaOrigin kImported{MediaOrigin::Imported{}};
const MediaOrigin kFetched{MediaOrigin::Fetched{"https://example.com/cat.png", "2026-01-10"}};

std::vector<std::uint8_t> media_png(std::uint32_t width, std::uint32_t height) {
  corvane_image::Image image{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4, 200)};
  return *corvane_image::encode_png(image);
}

TEST(MediaStore, ABlobIsKeptOnceUnderItsDigest) {
  corvane_base::TempDir dir;
  const MediaStore store(dir.path() / "media");
  const auto profile = corvane_core::ids::ProfileId::generate();
  const std::vector<std::uint8_t> bytes = {'h', 'e', 'l', 'l', 'o'};
  const std::string digest = "2CF24DBA5FB0A30E26E83B2AC5B9E29E1B161E5C1FA7425E73043362938B9824";
  const auto first = store.put(profile, digest, bytes);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->filename(), "2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824");
  const auto second = store.put(profile, digest, bytes);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(*second, *first);
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(first->parent_path()))
    ++files;
  EXPECT_EQ(files, 1u);
  struct stat info {};
  ASSERT_EQ(::stat((dir.path() / "media").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  EXPECT_EQ(store.read(profile, digest, 5), bytes);
  EXPECT_FALSE(store.read(profile, digest, 4).has_value());
  for (const std::string& bad : std::vector<std::string>{digest.substr(1), "g" + digest.substr(1)}) {
    EXPECT_FALSE(store.blob_path(profile, bad).has_value()) << bad;
    EXPECT_EQ(to_string(store.put(profile, bad, bytes).error()), "invalid digest");
  }
}

TEST(MediaAdmission, WhatAFileIsComesFromItsBytes) {
  auto padded = [](std::vector<std::uint8_t> bytes, std::size_t size) {
    bytes.resize(size, 0);
    return bytes;
  };
  const auto png = media_png(40, 30);
  std::vector<std::uint8_t> pdf = {'%', 'P', 'D', 'F', '-', '1', '.', '7'};
  std::vector<std::uint8_t> damaged = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 1, 2, 3};
  std::vector<std::uint8_t> bmp = {'B', 'M', 0x3a, 0, 0, 0};
  struct Case {
    std::string name;
    std::vector<std::uint8_t> bytes;
    MediaOrigin origin;
    std::optional<AdmitFailure> failure;
    MediaKind kind = MediaKind::File;
  };
  const std::vector<Case> cases = {
      {"empty", {}, kImported, AdmitFailure::Empty},
      {"fetched image above 2 MiB", padded(png, 2'097'153), kFetched, AdmitFailure::TooLarge},
      {"imported image above 2 MiB", padded(png, 2'097'153), kImported, std::nullopt, MediaKind::Image},
      {"fetched image", png, kFetched, std::nullopt, MediaKind::Image},
      {"file of 32 MiB", std::vector<std::uint8_t>(33'554'432, 'x'), kImported, std::nullopt,
       MediaKind::File},
      {"file above 32 MiB", std::vector<std::uint8_t>(33'554'433, 'x'), kImported, AdmitFailure::TooLarge},
      {"pdf", pdf, kImported, std::nullopt, MediaKind::Pdf},
      {"fetched pdf", pdf, kFetched, AdmitFailure::Unsupported},
      {"bitmap", bmp, kImported, AdmitFailure::Unsupported},
      {"damaged png", damaged, kImported, AdmitFailure::NotAcceptable},
  };
  for (const auto& c : cases) {
    auto asset = admit(c.bytes, "cat.png", c.origin);
    if (c.failure) {
      ASSERT_FALSE(asset.has_value()) << c.name;
      EXPECT_EQ(asset.error(), *c.failure) << c.name;
      continue;
    }
    ASSERT_TRUE(asset.has_value()) << c.name;
    EXPECT_EQ(asset->kind, c.kind) << c.name;
    EXPECT_EQ(asset->bytes, c.bytes.size()) << c.name;
  }
  const auto image = admit(png, "  a/b\\c.png  ", kImported);
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->mime, "image/png");
  EXPECT_EQ(image->width, 40u);
  EXPECT_EQ(image->height, 30u);
  EXPECT_EQ(image->name, "abc.png");
  EXPECT_EQ(admit(pdf, "///", kImported)->name, "file");
}

TEST(MediaImport, AnImportIsAResourceAndARepeatIsAnsweredFromItsReceipt) {
  corvane_base::TempDir dir;
  auto db = open_profile_file(dir.path() / "profile.sqlite");
  build_to(db, migrations::profile_family(), migrations::kProfileVersion);
  const MediaStore store(dir.path() / "media");
  const auto profile = corvane_core::ids::ProfileId::generate();
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(media_png(20, 10));
  auto applied = [](const corvane_core::resources::ResourceResponse& response) {
    const auto* result = std::get_if<corvane_core::resources::ResourceResponse::Applied>(&response.value);
    EXPECT_NE(result, nullptr) << corvane_json::to_json(response);
    return result ? result->record : corvane_core::resources::ResourceRecord{};
  };
  const corvane_core::resources::MediaImport imported{"request-media-0001", bytes, "cat.png", kImported};
  const auto first = applied(import_media(db, store, profile, imported, 100));
  EXPECT_EQ(first.draft.title, "cat.png");
  const auto& asset =
      std::get<corvane_core::resources::ResourceContent::Media>(first.draft.content.value).asset;
  EXPECT_EQ(store.read(profile, asset.digest, 1 << 20), *bytes);
  EXPECT_EQ(applied(import_media(db, store, profile, imported, 200)).id, first.id);

  // A second fetch of the same address answers the resource kept from the first.
  const auto fetched =
      applied(import_media(db, store, profile, {"request-media-0002", bytes, "cat.png", kFetched}, 300));
  EXPECT_EQ(
      applied(import_media(db, store, profile, {"request-media-0003", bytes, "other.png", kFetched}, 400)).id,
      fetched.id);
  EXPECT_EQ(query_int(db, "SELECT count(*) FROM user_resources"), 2);

  const auto refused = import_media(db, store, profile, {"short", bytes, "cat.png", kImported}, 500);
  EXPECT_TRUE(std::holds_alternative<corvane_core::resources::ResourceResponse::Error>(refused.value));
}

}  // namespace
}  // namespace corvane_store::hub::media
