#include "corvane_image/image.hpp"

#include <string>

#include <gtest/gtest.h>
#include <webp/encode.h>

namespace corvane_image {
namespace {

constexpr DecodeLimits kWide{.max_width = 8192, .max_height = 8192, .max_bytes = 268'435'456};

Image gradient(std::uint32_t width, std::uint32_t height, std::uint8_t alpha = 255) {
  Image image{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)};
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 4;
      image.rgba[at] = static_cast<std::uint8_t>(x * 255 / std::max(width - 1, 1u));
      image.rgba[at + 1] = static_cast<std::uint8_t>(y * 255 / std::max(height - 1, 1u));
      image.rgba[at + 2] = 128;
      image.rgba[at + 3] = alpha;
    }
  }
  return image;
}

std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return {text.begin(), text.end()};
}

TEST(Image, SniffsFormatsFromTheirBytesAlone) {
  struct Case {
    std::string bytes;
    Sniffed expected;
  };
  const Case cases[] = {
      {std::string("\x89PNG\r\n\x1a\n", 8), Sniffed::Png},
      {"\xFF\xD8\xFF\xE0", Sniffed::Jpeg},
      {"GIF89a..", Sniffed::Gif},
      {std::string("RIFF\x10\x00\x00\x00WEBPVP8 ", 16), Sniffed::Webp},
      {"BM\x3a\x00", Sniffed::OtherImage},
      {std::string("\x00\x00\x00\x1c"
                   "ftypavif",
                   12),
       Sniffed::OtherImage},
      {"%PDF-1.7", Sniffed::NotImage},
      {"hello", Sniffed::NotImage},
      {"", Sniffed::NotImage},
  };
  for (const auto& c : cases) {
    const auto bytes = bytes_of(c.bytes);
    EXPECT_EQ(sniff(bytes), c.expected) << c.bytes;
  }
}

TEST(Image, EveryFormatDecodesToItsPixels) {
  const Image source = gradient(16, 8, 200);
  const auto png = encode_png(source);
  ASSERT_TRUE(png.has_value());
  auto decoded = decode(*png, kWide);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->format, ImageFormat::Png);
  EXPECT_EQ(decoded->image.rgba, source.rgba);

  const auto jpeg = encode_jpeg_over_white(gradient(16, 8), 90);
  ASSERT_TRUE(jpeg.has_value());
  decoded = decode(*jpeg, kWide);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->format, ImageFormat::Jpeg);
  EXPECT_EQ(decoded->image.width, 16u);
  EXPECT_EQ(decoded->image.height, 8u);
  EXPECT_FALSE(has_transparency(decoded->image));

  std::uint8_t* webp = nullptr;
  const std::size_t webp_size = WebPEncodeLosslessRGBA(source.rgba.data(), 16, 8, 16 * 4, &webp);
  ASSERT_GT(webp_size, 0u);
  const std::vector<std::uint8_t> webp_bytes(webp, webp + webp_size);
  WebPFree(webp);
  decoded = decode(webp_bytes, kWide);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->format, ImageFormat::Webp);
  EXPECT_EQ(decoded->image.rgba, source.rgba);

  // The well-known 1 x 1 transparent GIF.
  const std::string gif(
      "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00!\xf9\x04\x01\x00\x00\x00\x00,"
      "\x00\x00\x00\x00"
      "\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
      43);
  decoded = decode(bytes_of(gif), kWide);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->format, ImageFormat::Gif);
  EXPECT_EQ(decoded->image.width, 1u);
  EXPECT_TRUE(has_transparency(decoded->image));
}

TEST(Image, LimitsAreCheckedFromTheHeaderAndDamageIsRefused) {
  const auto png = encode_png(gradient(100, 50));
  ASSERT_TRUE(png.has_value());
  EXPECT_EQ(decode(*png, {.max_width = 99, .max_height = 8192, .max_bytes = 1 << 30}).error(),
            DecodeError::TooLarge);
  EXPECT_EQ(decode(*png, {.max_width = 8192, .max_height = 8192, .max_bytes = 100 * 50 * 4 - 1}).error(),
            DecodeError::TooLarge);
  const auto jpeg = encode_jpeg_over_white(gradient(100, 50), 80);
  ASSERT_TRUE(jpeg.has_value());
  EXPECT_EQ(decode(*jpeg, {.max_width = 8192, .max_height = 49, .max_bytes = 1 << 30}).error(),
            DecodeError::TooLarge);
  const std::vector<std::uint8_t> truncated(jpeg->begin(), jpeg->begin() + 40);
  EXPECT_EQ(decode(truncated, kWide).error(), DecodeError::Undecodable);
  const std::vector<std::uint8_t> cut_png(png->begin(), png->begin() + 30);
  EXPECT_EQ(decode(cut_png, kWide).error(), DecodeError::Undecodable);
  EXPECT_EQ(decode(bytes_of("BM\x3a\x00\x00\x00"), kWide).error(), DecodeError::Unsupported);
}

TEST(Image, AJpegOrientationIsReadAndApplied) {
  const auto plain = *encode_jpeg_over_white(gradient(4, 2), 95);
  // An APP1 segment right after the start marker: a big-endian TIFF header and one directory entry, the
  // orientation 6 (turn clockwise to show).
  const std::string exif("Exif\0\0MM\0\x2a\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\x06\0\0\0\0\0\0", 32);
  std::string jpeg_text(plain.begin(), plain.begin() + 2);
  jpeg_text += std::string("\xFF\xE1\x00", 3) + static_cast<char>(exif.size() + 2) + exif;
  jpeg_text.append(plain.begin() + 2, plain.end());
  const auto jpeg = bytes_of(jpeg_text);
  auto decoded = decode(jpeg, kWide);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->orientation, 6);

  // Turning a 2 x 1 picture clockwise puts its left pixel at the top.
  Image wide{2, 1, {10, 0, 0, 255, 20, 0, 0, 255}};
  orient(wide, 6);
  EXPECT_EQ(wide.width, 1u);
  EXPECT_EQ(wide.height, 2u);
  EXPECT_EQ(wide.rgba, (std::vector<std::uint8_t>{10, 0, 0, 255, 20, 0, 0, 255}));
  Image tall{1, 2, {10, 0, 0, 255, 20, 0, 0, 255}};
  orient(tall, 8);
  EXPECT_EQ(tall.rgba, (std::vector<std::uint8_t>{10, 0, 0, 255, 20, 0, 0, 255}));
  orient(tall, 3);
  EXPECT_EQ(tall.rgba, (std::vector<std::uint8_t>{20, 0, 0, 255, 10, 0, 0, 255}));
}

TEST(Image, CropAndResizeKeepFlatColourExact) {
  Image flat{300, 120, std::vector<std::uint8_t>(300u * 120u * 4u, 255)};
  for (std::size_t i = 0; i < flat.rgba.size(); i += 4) {
    flat.rgba[i] = 200;
    flat.rgba[i + 1] = 100;
    flat.rgba[i + 2] = 50;
  }
  const Image square = crop_centred_square(flat);
  EXPECT_EQ(square.width, 120u);
  EXPECT_EQ(square.height, 120u);
  const Image small = resize_lanczos3(square, 64, 64);
  ASSERT_EQ(small.rgba.size(), 64u * 64u * 4u);
  for (std::size_t i = 0; i < small.rgba.size(); i += 4) {
    ASSERT_EQ(small.rgba[i], 200);
    ASSERT_EQ(small.rgba[i + 1], 100);
    ASSERT_EQ(small.rgba[i + 2], 50);
    ASSERT_EQ(small.rgba[i + 3], 255);
  }
  // The crop is centred: a left band of another colour is cut away.
  Image banded = flat;
  for (std::uint32_t y = 0; y < 120; ++y) banded.rgba[static_cast<std::size_t>(y) * 300 * 4] = 0;
  EXPECT_EQ(crop_centred_square(banded).rgba, square.rgba);
}

}  // namespace
}  // namespace corvane_image
