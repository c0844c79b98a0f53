#include <csetjmp>
#include <cstdio>
#include <cstdlib>

// clang-format off: the JPEG library's header needs stdio's declarations before it.
#include <jpeglib.h>
// clang-format on
#include <png.h>

#include "corvane_image/image.hpp"

namespace corvane_image {

namespace {

struct EncodeFailure {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

[[noreturn]] void encode_fail(j_common_ptr info) {
  std::longjmp(reinterpret_cast<EncodeFailure*>(info->err)->jump, 1);
}

// The body that may jump: only trivially destructible state lives in this frame.
bool encode_jpeg_rows(jpeg_compress_struct& info, EncodeFailure& failure, const std::uint8_t* rgb,
                      std::uint32_t width, std::uint32_t height, int quality, unsigned char** out,
                      unsigned long* size) {
  if (setjmp(failure.jump)) return false;
  jpeg_mem_dest(&info, out, size);
  info.image_width = width;
  info.image_height = height;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    auto* row = const_cast<JSAMPROW>(rgb + static_cast<std::size_t>(info.next_scanline) * width * 3);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  return true;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> encode_png(const Image& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = image.width;
  png.height = image.height;
  png.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&png, nullptr, &size, 0, image.rgba.data(), 0, nullptr)) return std::nullopt;
  std::vector<std::uint8_t> out(size);
  if (!png_image_write_to_memory(&png, out.data(), &size, 0, image.rgba.data(), 0, nullptr))
    return std::nullopt;
  out.resize(size);
  return out;
}

std::optional<std::vector<std::uint8_t>> encode_jpeg_over_white(const Image& image, int quality) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(image.width) * image.height * 3);
  for (std::size_t i = 0, o = 0; i < image.rgba.size(); i += 4, o += 3) {
    const unsigned alpha = image.rgba[i + 3];
    for (std::size_t c = 0; c < 3; ++c) {
      rgb[o + c] = static_cast<std::uint8_t>((alpha * image.rgba[i + c] + (255 - alpha) * 255) / 255);
    }
  }
  jpeg_compress_struct info{};
  EncodeFailure failure{};
  info.err = jpeg_std_error(&failure.manager);
  failure.manager.error_exit = encode_fail;
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  const bool written =
      encode_jpeg_rows(info, failure, rgb.data(), image.width, image.height, quality, &buffer, &size);
  jpeg_destroy_compress(&info);
  std::optional<std::vector<std::uint8_t>> out;
  if (written && buffer) out.emplace(buffer, buffer + size);
  std::free(buffer);
  return out;
}

}  // namespace corvane_image
