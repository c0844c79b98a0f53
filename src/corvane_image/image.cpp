#include "corvane_image/image.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace corvane_image {

namespace {

bool begins_with(std::span<const std::uint8_t> bytes, std::initializer_list<std::uint8_t> prefix,
                 std::size_t offset = 0) {
  if (bytes.size() < offset + prefix.size()) return false;
  return std::equal(prefix.begin(), prefix.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

bool begins_with_text(std::span<const std::uint8_t> bytes, std::string_view text, std::size_t offset = 0) {
  if (bytes.size() < offset + text.size()) return false;
  return std::equal(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

double lanczos3(double x) {
  x = std::abs(x);
  if (x < 1e-12) return 1.0;
  if (x >= 3.0) return 0.0;
  const double pi_x = std::numbers::pi * x;
  return 3.0 * std::sin(pi_x) * std::sin(pi_x / 3.0) / (pi_x * pi_x);
}

// The taps of one output coordinate: the first source index and its weights, normalised to a sum of one.
struct Taps {
  std::uint32_t first = 0;
  std::vector<double> weights;
};

std::vector<Taps> lanczos_taps(std::uint32_t source, std::uint32_t target) {
  const double scale = static_cast<double>(source) / static_cast<double>(target);
  const double stretch = std::max(scale, 1.0);
  const double support = 3.0 * stretch;
  std::vector<Taps> taps(target);
  for (std::uint32_t out = 0; out < target; ++out) {
    const double centre = (static_cast<double>(out) + 0.5) * scale;
    const auto low = static_cast<std::int64_t>(std::floor(centre - support));
    const auto high = static_cast<std::int64_t>(std::ceil(centre + support));
    const std::int64_t first = std::max<std::int64_t>(low, 0);
    const std::int64_t last = std::min<std::int64_t>(high, static_cast<std::int64_t>(source) - 1);
    Taps& tap = taps[out];
    tap.first = static_cast<std::uint32_t>(first);
    double sum = 0;
    for (std::int64_t in = first; in <= last; ++in) {
      const double weight = lanczos3((static_cast<double>(in) + 0.5 - centre) / stretch);
      tap.weights.push_back(weight);
      sum += weight;
    }
    if (sum != 0) {
      for (double& weight : tap.weights) weight /= sum;
    }
  }
  return taps;
}

std::uint8_t clamp_channel(double value) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

}  // namespace

std::string_view mime_type(ImageFormat format) {
  switch (format) {
    case ImageFormat::Png:
      return "image/png";
    case ImageFormat::Jpeg:
      return "image/jpeg";
    case ImageFormat::Gif:
      return "image/gif";
    case ImageFormat::Webp:
      return "image/webp";
  }
  return "image/png";
}

std::string_view to_string(DecodeError error) {
  switch (error) {
    case DecodeError::Unsupported:
      return "unsupported image format";
    case DecodeError::TooLarge:
      return "image exceeds decoding limits";
    case DecodeError::Undecodable:
      return "image cannot be decoded";
  }
  return "image cannot be decoded";
}

Sniffed sniff(std::span<const std::uint8_t> bytes) {
  if (begins_with(bytes, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) return Sniffed::Png;
  if (begins_with(bytes, {0xFF, 0xD8, 0xFF})) return Sniffed::Jpeg;
  if (begins_with_text(bytes, "GIF87a") || begins_with_text(bytes, "GIF89a")) return Sniffed::Gif;
  if (begins_with_text(bytes, "RIFF") && begins_with_text(bytes, "WEBP", 8)) return Sniffed::Webp;
  if (begins_with_text(bytes, "BM") || begins_with(bytes, {'I', 'I', 0x2A, 0x00}) ||
      begins_with(bytes, {'M', 'M', 0x00, 0x2A}) || begins_with(bytes, {0x00, 0x00, 0x01, 0x00}) ||
      begins_with(bytes, {0xFF, 0x0A}) || begins_with(bytes, {0x00, 0x00, 0x00, 0x0C, 'J', 'X', 'L', ' '}) ||
      begins_with_text(bytes, "qoif")) {
    return Sniffed::OtherImage;
  }
  if (begins_with_text(bytes, "ftyp", 4)) {
    for (std::string_view brand : {"avif", "avis", "heic", "heix", "mif1", "msf1"}) {
      if (begins_with_text(bytes, brand, 8)) return Sniffed::OtherImage;
    }
  }
  return Sniffed::NotImage;
}

std::optional<ImageFormat> decodable_format(Sniffed sniffed) {
  switch (sniffed) {
    case Sniffed::Png:
      return ImageFormat::Png;
    case Sniffed::Jpeg:
      return ImageFormat::Jpeg;
    case Sniffed::Gif:
      return ImageFormat::Gif;
    case Sniffed::Webp:
      return ImageFormat::Webp;
    default:
      return std::nullopt;
  }
}

void orient(Image& image, std::uint8_t orientation) {
  if (orientation < 2 || orientation > 8) return;
  const bool transposed = orientation >= 5;
  const std::uint32_t width = transposed ? image.height : image.width;
  const std::uint32_t height = transposed ? image.width : image.height;
  std::vector<std::uint8_t> out(image.rgba.size());
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      // The source pixel shown at (x, y) after the transform.
      std::uint32_t sx = x;
      std::uint32_t sy = y;
      switch (orientation) {
        case 2:
          sx = image.width - 1 - x;
          break;
        case 3:
          sx = image.width - 1 - x;
          sy = image.height - 1 - y;
          break;
        case 4:
          sy = image.height - 1 - y;
          break;
        case 5:
          sx = y;
          sy = x;
          break;
        case 6:
          sx = y;
          sy = image.height - 1 - x;
          break;
        case 7:
          sx = image.width - 1 - y;
          sy = image.height - 1 - x;
          break;
        case 8:
          sx = image.width - 1 - y;
          sy = x;
          break;
        default:
          break;
      }
      const std::size_t from = (static_cast<std::size_t>(sy) * image.width + sx) * 4;
      const std::size_t to = (static_cast<std::size_t>(y) * width + x) * 4;
      std::copy_n(image.rgba.begin() + static_cast<std::ptrdiff_t>(from), 4,
                  out.begin() + static_cast<std::ptrdiff_t>(to));
    }
  }
  image = Image{width, height, std::move(out)};
}

Image crop_centred_square(const Image& image) {
  const std::uint32_t side = std::min(image.width, image.height);
  const std::uint32_t left = (image.width - side) / 2;
  const std::uint32_t top = (image.height - side) / 2;
  Image out{side, side, std::vector<std::uint8_t>(static_cast<std::size_t>(side) * side * 4)};
  for (std::uint32_t y = 0; y < side; ++y) {
    const auto from = (static_cast<std::size_t>(top + y) * image.width + left) * 4;
    std::copy_n(image.rgba.begin() + static_cast<std::ptrdiff_t>(from), static_cast<std::size_t>(side) * 4,
                out.rgba.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y) * side * 4));
  }
  return out;
}

Image resize_lanczos3(const Image& image, std::uint32_t width, std::uint32_t height) {
  if (image.width == 0 || image.height == 0 || width == 0 || height == 0) return Image{width, height, {}};
  // Channels are premultiplied by alpha while filtering, so transparent pixels lend no colour to their
  // neighbours; the horizontal pass reads the bytes directly, so no full-size copy is made.
  const auto horizontal = lanczos_taps(image.width, width);
  std::vector<float> rows(static_cast<std::size_t>(width) * image.height * 4);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    const std::uint8_t* line = image.rgba.data() + static_cast<std::size_t>(y) * image.width * 4;
    for (std::uint32_t x = 0; x < width; ++x) {
      const Taps& tap = horizontal[x];
      float sum[4] = {0, 0, 0, 0};
      for (std::size_t k = 0; k < tap.weights.size(); ++k) {
        const std::uint8_t* pixel = line + (tap.first + k) * 4;
        const float weight = static_cast<float>(tap.weights[k]);
        const float alpha_weight = weight * static_cast<float>(pixel[3]) / 255.0F;
        sum[0] += static_cast<float>(pixel[0]) * alpha_weight;
        sum[1] += static_cast<float>(pixel[1]) * alpha_weight;
        sum[2] += static_cast<float>(pixel[2]) * alpha_weight;
        sum[3] += static_cast<float>(pixel[3]) * weight;
      }
      std::copy_n(sum, 4,
                  rows.begin() + static_cast<std::ptrdiff_t>((static_cast<std::size_t>(y) * width + x) * 4));
    }
  }
  const auto vertical = lanczos_taps(image.height, height);
  Image out{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)};
  for (std::uint32_t y = 0; y < height; ++y) {
    const Taps& tap = vertical[y];
    for (std::uint32_t x = 0; x < width; ++x) {
      double sum[4] = {0, 0, 0, 0};
      for (std::size_t k = 0; k < tap.weights.size(); ++k) {
        const std::size_t at = ((tap.first + k) * width + x) * 4;
        for (std::size_t c = 0; c < 4; ++c) sum[c] += static_cast<double>(rows[at + c]) * tap.weights[k];
      }
      const std::size_t to = (static_cast<std::size_t>(y) * width + x) * 4;
      const double alpha = std::clamp(sum[3], 0.0, 255.0);
      out.rgba[to + 3] = clamp_channel(alpha);
      for (std::size_t c = 0; c < 3; ++c) {
        out.rgba[to + c] = alpha > 0 ? clamp_channel(sum[c] * 255.0 / alpha) : 0;
      }
    }
  }
  return out;
}

bool has_transparency(const Image& image) {
  for (std::size_t i = 3; i < image.rgba.size(); i += 4) {
    if (image.rgba[i] < 255) return true;
  }
  return false;
}

}  // namespace corvane_image
