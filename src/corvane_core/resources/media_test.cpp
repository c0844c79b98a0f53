#include "corvane_core/resources/media.hpp"

#include <cctype>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include <gtest/gtest.h>

#include "corvane_json/record.hpp"

namespace corvane_core::resources {
namespace {

constexpr std::string_view kDigest = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

MediaAssetV1 imported_image() {
  MediaAssetV1 asset;
  asset.version = 1;
  asset.kind = MediaKind::Image;
  asset.mime = "image/png";
  asset.bytes = 1'000;
  asset.digest = std::string(kDigest);
  asset.name = "cat.png";
  asset.origin = MediaOrigin{MediaOrigin::Imported{}};
  asset.width = 640;
  asset.height = 480;
  return asset;
}

MediaAssetV1 fetched_image() {
  MediaAssetV1 asset = imported_image();
  asset.origin = MediaOrigin{MediaOrigin::Fetched{"https://example.com/cat.png", "2024-02-29"}};
  return asset;
}

MediaAssetV1 imported_file(MediaKind kind, std::string mime) {
  MediaAssetV1 asset = imported_image();
  asset.kind = kind;
  asset.mime = std::move(mime);
  asset.width.reset();
  asset.height.reset();
  return asset;
}

MediaOrigin::Fetched& fetch_of(MediaAssetV1& asset) {
  return std::get<MediaOrigin::Fetched>(asset.origin.value);
}

TEST(MediaAsset, ValidatesTypeSizePixelsOriginDigestAndName) {
  struct Case {
    std::string_view name;
    std::function<MediaAssetV1()> make;
    bool valid;
  };
  const auto image_with = [](auto change) {
    return [change] {
      MediaAssetV1 asset = imported_image();
      change(asset);
      return asset;
    };
  };
  const auto fetched_with = [](auto change) {
    return [change] {
      MediaAssetV1 asset = fetched_image();
      change(asset);
      return asset;
    };
  };
  const Case cases[] = {
      {"imported image", imported_image, true},
      {"fetched image", fetched_image, true},
      {"pdf", [] { return imported_file(MediaKind::Pdf, "application/pdf"); }, true},
      {"file", [] { return imported_file(MediaKind::File, "application/octet-stream"); }, true},
      {"version 2", image_with([](MediaAssetV1& a) { a.version = 2; }), false},
      {"version 0", image_with([](MediaAssetV1& a) { a.version = 0; }), false},
      {"image/webp", image_with([](MediaAssetV1& a) { a.mime = "image/webp"; }), true},
      {"image/jpeg", image_with([](MediaAssetV1& a) { a.mime = "image/jpeg"; }), true},
      {"image/gif", image_with([](MediaAssetV1& a) { a.mime = "image/gif"; }), true},
      {"image/jpg", image_with([](MediaAssetV1& a) { a.mime = "image/jpg"; }), false},
      {"image/svg+xml", image_with([](MediaAssetV1& a) { a.mime = "image/svg+xml"; }), false},
      {"image/PNG", image_with([](MediaAssetV1& a) { a.mime = "image/PNG"; }), false},
      {"image typed as a pdf", image_with([](MediaAssetV1& a) { a.mime = "application/pdf"; }), false},
      {"pdf typed as a file", [] { return imported_file(MediaKind::Pdf, "application/octet-stream"); },
       false},
      {"file typed as a pdf", [] { return imported_file(MediaKind::File, "application/pdf"); }, false},
      {"imported image of 8 MiB", image_with([](MediaAssetV1& a) { a.bytes = 8'388'608; }), true},
      {"imported image above 8 MiB", image_with([](MediaAssetV1& a) { a.bytes = 8'388'609; }), false},
      {"fetched image of 8 MiB", fetched_with([](MediaAssetV1& a) { a.bytes = 8'388'608; }), false},
      {"fetched image of 2 MiB", fetched_with([](MediaAssetV1& a) { a.bytes = 2'097'152; }), true},
      {"fetched image above 2 MiB", fetched_with([](MediaAssetV1& a) { a.bytes = 2'097'153; }), false},
      {"empty image", image_with([](MediaAssetV1& a) { a.bytes = 0; }), false},
      {"pdf of 32 MiB",
       [] {
         MediaAssetV1 a = imported_file(MediaKind::Pdf, "application/pdf");
         a.bytes = 33'554'432;
         return a;
       },
       true},
      {"file above 32 MiB",
       [] {
         MediaAssetV1 a = imported_file(MediaKind::File, "application/octet-stream");
         a.bytes = 33'554'433;
         return a;
       },
       false},
      {"empty pdf",
       [] {
         MediaAssetV1 a = imported_file(MediaKind::Pdf, "application/pdf");
         a.bytes = 0;
         return a;
       },
       false},
      {"empty file",
       [] {
         MediaAssetV1 a = imported_file(MediaKind::File, "application/octet-stream");
         a.bytes = 0;
         return a;
       },
       false},
      {"image without height", image_with([](MediaAssetV1& a) { a.height.reset(); }), false},
      {"image without width", image_with([](MediaAssetV1& a) { a.width.reset(); }), false},
      {"image 8192 by 8192", image_with([](MediaAssetV1& a) {
         a.width = 8'192;
         a.height = 8'192;
       }),
       true},
      {"image 8193 wide", image_with([](MediaAssetV1& a) { a.width = 8'193; }), false},
      {"image 8193 high", image_with([](MediaAssetV1& a) { a.height = 8'193; }), false},
      {"image 0 wide", image_with([](MediaAssetV1& a) { a.width = 0; }), false},
      {"pdf with a width",
       [] {
         MediaAssetV1 a = imported_file(MediaKind::Pdf, "application/pdf");
         a.width = 10;
         return a;
       },
       false},
      {"file with a height",
       [] {
         MediaAssetV1 a = imported_file(MediaKind::File, "application/octet-stream");
         a.height = 10;
         return a;
       },
       false},
      {"fetched pdf",
       [] {
         MediaAssetV1 a = imported_file(MediaKind::Pdf, "application/pdf");
         a.origin = fetched_image().origin;
         a.bytes = 1;
         return a;
       },
       false},
      {"fetched file",
       [] {
         MediaAssetV1 a = imported_file(MediaKind::File, "application/octet-stream");
         a.origin = fetched_image().origin;
         return a;
       },
       false},
      {"http url", fetched_with([](MediaAssetV1& a) { fetch_of(a).url = "http://example.com/cat.png"; }),
       false},
      {"url with a tab", fetched_with([](MediaAssetV1& a) { fetch_of(a).url = "https://example.com/\tcat"; }),
       false},
      {"url with U+0085",
       fetched_with([](MediaAssetV1& a) { fetch_of(a).url = "https://example.com/\xc2\x85"; }), false},
      {"url of 8 bytes", fetched_with([](MediaAssetV1& a) { fetch_of(a).url = "https://"; }), true},
      {"url of 4096 bytes",
       fetched_with([](MediaAssetV1& a) { fetch_of(a).url = "https://" + std::string(4'088, 'a'); }), true},
      {"url of 4097 bytes",
       fetched_with([](MediaAssetV1& a) { fetch_of(a).url = "https://" + std::string(4'089, 'a'); }), false},
      {"observed on 2024-02-30",
       fetched_with([](MediaAssetV1& a) { fetch_of(a).observed_at = "2024-02-30"; }), false},
      {"observed on no day", fetched_with([](MediaAssetV1& a) { fetch_of(a).observed_at = ""; }), false},
      {"upper-case digest", image_with([](MediaAssetV1& a) {
         for (char& c : a.digest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
       }),
       true},
      {"digest of 63 digits", image_with([](MediaAssetV1& a) { a.digest.pop_back(); }), false},
      {"digest of 65 digits", image_with([](MediaAssetV1& a) { a.digest += "0"; }), false},
      {"digest with a g", image_with([](MediaAssetV1& a) { a.digest[10] = 'g'; }), false},
      {"name with a slash", image_with([](MediaAssetV1& a) { a.name = "a/b.png"; }), false},
      {"name with a backslash", image_with([](MediaAssetV1& a) { a.name = "a\\b.png"; }), false},
      {"name with a line feed", image_with([](MediaAssetV1& a) { a.name = "a\nb.png"; }), false},
      {"name with DEL", image_with([](MediaAssetV1& a) { a.name = "a\x7f.png"; }), false},
      {"empty name", image_with([](MediaAssetV1& a) { a.name.clear(); }), false},
      {"name of 256 bytes", image_with([](MediaAssetV1& a) { a.name = std::string(256, 'a'); }), false},
      {"name of 255 bytes with non-ASCII letters", image_with([](MediaAssetV1& a) {
         a.name.clear();
         while (a.name.size() < 254) a.name += "\xc3\xa9";  // é, two bytes each
         a.name += "x";
       }),
       true},
  };
  for (const Case& c : cases) EXPECT_EQ(validate(c.make()), c.valid) << c.name;
}

TEST(MediaAsset, BlobNameIsTheDigestInLowerCase) {
  const std::string lower(kDigest);
  std::string upper = lower;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string mixed = "AbCdEf" + lower.substr(6);
  const std::string mixed_lower = "abcdef" + lower.substr(6);

  struct Case {
    std::string digest;
    std::optional<std::string> name;
  };
  const Case cases[] = {
      {lower, lower},
      {upper, lower},  // the same blob as its lower-case spelling
      {mixed, mixed_lower},
      {lower.substr(1), std::nullopt},
      {lower + "0", std::nullopt},
      {"../" + lower.substr(3), std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(media_blob_name(c.digest), c.name) << c.digest;
}

// The message with which reading `json` as a T fails, without its position; "read" when it does not fail.
template <class T>
std::string refusal(std::string_view json) {
  const auto read = corvane_json::from_text<T>(json);
  return read.has_value() ? std::string("read") : read.error().message();
}

TEST(MediaAsset, JsonForms) {
  const std::string fetched_json =
      R"({"version":1,"kind":"image","mime":"image/png","bytes":1000,"digest":")" + std::string(kDigest) +
      R"(","name":"cat.png","origin":{"kind":"fetched","url":"https://example.com/cat.png",)"
      R"("observed_at":"2024-02-29"},"width":640,"height":480})";
  EXPECT_EQ(corvane_json::to_json(fetched_image()), fetched_json);
  EXPECT_EQ(corvane_json::from_text<MediaAssetV1>(fetched_json).value(), fetched_image());

  // Width and height are left out when absent and read as absent when missing.
  const MediaAssetV1 pdf = imported_file(MediaKind::Pdf, "application/pdf");
  const std::string pdf_json =
      R"({"version":1,"kind":"pdf","mime":"application/pdf","bytes":1000,"digest":")" + std::string(kDigest) +
      R"(","name":"cat.png","origin":{"kind":"imported"}})";
  EXPECT_EQ(corvane_json::to_json(pdf), pdf_json);
  EXPECT_EQ(corvane_json::from_text<MediaAssetV1>(pdf_json).value(), pdf);
  std::string null_pixels = pdf_json;
  null_pixels.insert(null_pixels.size() - 1, R"(,"width":null,"height":null)");
  EXPECT_EQ(corvane_json::from_text<MediaAssetV1>(null_pixels).value(), pdf);

  std::string asset_extra = pdf_json;
  asset_extra.insert(asset_extra.size() - 1, R"(,"path":"/tmp/cat.png")");
  struct Refused {
    std::string message;
    std::string_view expected;
  };
  const Refused refused[] = {
      {refusal<MediaAssetV1>(asset_extra),
       "unknown field `path`, expected one of `version`, `kind`, `mime`, `bytes`, `digest`, `name`, "
       "`origin`, "
       "`width`, `height`"},
      {refusal<MediaOrigin>(
           R"({"kind":"fetched","url":"https://a.example/","observed_at":"2024-01-01","x":1})"),
       "unknown field `x`, expected `url` or `observed_at`"},
      {refusal<MediaOrigin>(R"({"kind":"linked"})"),
       "unknown variant `linked`, expected `imported` or `fetched`"},
      {refusal<MediaOrigin>(R"({"url":"https://a.example/"})"), "missing field `kind`"},
      {refusal<MediaKind>(R"("video")"), "unknown variant `video`, expected one of `image`, `pdf`, `file`"},
  };
  for (const Refused& r : refused) EXPECT_EQ(r.message, r.expected);
}

}  // namespace
}  // namespace corvane_core::resources
