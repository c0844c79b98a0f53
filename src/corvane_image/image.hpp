#pragma once
// Pictures as the browser keeps them: the formats it recognises from their bytes alone, decoding with limits
// checked before any pixel is produced, and the few transforms and encodings a stored picture needs
// (orientation, a centred square crop, a Lanczos resize, PNG and JPEG).
//
//   auto decoded = corvane_image::decode(bytes, {.max_width = 8192, .max_height = 8192, .max_bytes = 1 <<
//   28}); if (decoded) corvane_image::orient(decoded->image, decoded->orientation);

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "corvane_base/error.hpp"

namespace corvane_image {

enum class ImageFormat { Png, Jpeg, Gif, Webp };

std::string_view mime_type(ImageFormat format);

// What the bytes begin with.
enum class Sniffed {
  Png,
  Jpeg,
  Gif,
  Webp,
  OtherImage,  // an image format recognised but not decoded here (BMP, TIFF, ICO, AVIF, HEIF, JPEG XL)
  NotImage,
};

Sniffed sniff(std::span<const std::uint8_t> bytes);
std::optional<ImageFormat> decodable_format(Sniffed sniffed);

// 8-bit RGBA, rows top to bottom, no padding.
struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

struct DecodeLimits {
  std::uint32_t max_width = 0;
  std::uint32_t max_height = 0;
  // The decoder's allocation for the pixels it produces.
  std::uint64_t max_bytes = 0;
};

enum class DecodeError {
  Unsupported,  // not a format decoded here
  TooLarge,     // beyond the limits, found from the header before decoding
  Undecodable,  // damaged or truncated
};

std::string_view to_string(DecodeError error);

struct Decoded {
  ImageFormat format = ImageFormat::Png;
  Image image;
  // The EXIF orientation (1 to 8) a JPEG carries; 1 (as stored) otherwise.
  std::uint8_t orientation = 1;
};

// Decodes the first frame.
corvane_base::Result<Decoded, DecodeError> decode(std::span<const std::uint8_t> bytes,
                                                  const DecodeLimits& limits);

// Turns the image upright by the EXIF orientation; other values leave it as it is.
void orient(Image& image, std::uint8_t orientation);

// The centred square of side min(width, height).
Image crop_centred_square(const Image& image);

// Resizes to width x height with the Lanczos filter of radius 3 (alpha premultiplied while filtering).
Image resize_lanczos3(const Image& image, std::uint32_t width, std::uint32_t height);

bool has_transparency(const Image& image);

// PNG of the RGBA image.
std::optional<std::vector<std::uint8_t>> encode_png(const Image& image);
// Baseline JPEG of the image laid over white, at `quality` (1 to 100).
std::optional<std::vector<std::uint8_t>> encode_jpeg_over_white(const Image& image, int quality);

}  // namespace corvane_image
