// The decoders behind corvane_image::decode. Each reads the picture's size from its header first and refuses
// it against the limits before a pixel buffer exists, so a small file that claims a huge picture costs
// nothing.

#include <csetjmp>
#include <cstdio>
#include <cstring>

// clang-format off: the JPEG library's header needs stdio's declarations before it.
#include <jpeglib.h>
// clang-format on
#include <gif_lib.h>
#include <png.h>
#include <webp/decode.h>

#include "corvane_image/image.hpp"

namespace corvane_image {

namespace {

using DecodeResult = corvane_base::Result<Decoded, DecodeError>;

bool within(std::uint64_t width, std::uint64_t height, const DecodeLimits& limits) {
  return width >= 1 && height >= 1 && width <= limits.max_width && height <= limits.max_height &&
         width * height * 4 <= limits.max_bytes;
}

// --- PNG
// ----------------------------------------------------------------------------------------------------

DecodeResult decode_png(std::span<const std::uint8_t> bytes, const DecodeLimits& limits) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) {
    return std::unexpected(DecodeError::Undecodable);
  }
  if (!within(png.width, png.height, limits)) {
    png_image_free(&png);
    return std::unexpected(DecodeError::TooLarge);
  }
  png.format = PNG_FORMAT_RGBA;
  Decoded decoded;
  decoded.format = ImageFormat::Png;
  decoded.image.width = png.width;
  decoded.image.height = png.height;
  decoded.image.rgba.resize(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, decoded.image.rgba.data(), 0, nullptr)) {
    png_image_free(&png);
    return std::unexpected(DecodeError::Undecodable);
  }
  return decoded;
}

// --- JPEG
// ---------------------------------------------------------------------------------------------------

struct JpegFailure {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

[[noreturn]] void jpeg_fail(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegFailure*>(info->err)->jump, 1);
}

void jpeg_quiet(j_common_ptr, int) {}

std::uint16_t exif_u16(const std::uint8_t* at, bool little) {
  return little ? static_cast<std::uint16_t>(at[0] | (at[1] << 8))
                : static_cast<std::uint16_t>((at[0] << 8) | at[1]);
}

std::uint32_t exif_u32(const std::uint8_t* at, bool little) {
  return little ? static_cast<std::uint32_t>(at[0] | (at[1] << 8) | (at[2] << 16) |
                                             (static_cast<std::uint32_t>(at[3]) << 24))
                : static_cast<std::uint32_t>((static_cast<std::uint32_t>(at[0]) << 24) | (at[1] << 16) |
                                             (at[2] << 8) | at[3]);
}

// The orientation tag of the first image directory of an APP1 "Exif" segment; 1 when absent or damaged.
std::uint8_t exif_orientation(const std::uint8_t* data, std::size_t size) {
  if (size < 14 || std::memcmp(data, "Exif\0\0", 6) != 0) return 1;
  const std::uint8_t* tiff = data + 6;
  const std::size_t length = size - 6;
  bool little = false;
  if (std::memcmp(tiff, "II", 2) == 0) {
    little = true;
  } else if (std::memcmp(tiff, "MM", 2) != 0) {
    return 1;
  }
  const std::uint32_t directory = exif_u32(tiff + 4, little);
  if (directory > length || length - directory < 2) return 1;
  const std::uint16_t entries = exif_u16(tiff + directory, little);
  for (std::uint32_t i = 0; i < entries; ++i) {
    const std::size_t entry = directory + 2 + static_cast<std::size_t>(i) * 12;
    if (entry + 12 > length) return 1;
    if (exif_u16(tiff + entry, little) != 0x0112) continue;
    const std::uint16_t value = exif_u16(tiff + entry + 8, little);
    return value >= 1 && value <= 8 ? static_cast<std::uint8_t>(value) : 1;
  }
  return 1;
}

// The body that may jump: only trivially destructible state lives in this frame.
bool jpeg_read(jpeg_decompress_struct& info, JpegFailure& failure, std::span<const std::uint8_t> bytes,
               const DecodeLimits& limits, Image& image, std::uint8_t& orientation, bool& too_large) {
  if (setjmp(failure.jump)) return false;
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(&info, TRUE);
  if (!within(info.image_width, info.image_height, limits)) {
    too_large = true;
    return false;
  }
  for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next) {
    if (marker->marker == JPEG_APP0 + 1) {
      orientation = exif_orientation(marker->data, marker->data_length);
      if (orientation != 1) break;
    }
  }
  info.out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(&info);
  image.width = info.output_width;
  image.height = info.output_height;
  unsigned char* pixels = image.rgba.data();
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = pixels + static_cast<std::size_t>(info.output_scanline) * info.output_width * 4;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  return true;
}

DecodeResult decode_jpeg(std::span<const std::uint8_t> bytes, const DecodeLimits& limits) {
  // The header is read twice: once for the size, so the pixel buffer exists before the decoding frame that
  // may jump, and once to decode.
  jpeg_decompress_struct info{};
  JpegFailure failure{};
  info.err = jpeg_std_error(&failure.manager);
  failure.manager.error_exit = jpeg_fail;
  failure.manager.emit_message = jpeg_quiet;
  jpeg_create_decompress(&info);
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  if (!setjmp(failure.jump)) {
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    width = info.image_width;
    height = info.image_height;
  }
  jpeg_abort_decompress(&info);
  if (width == 0 || height == 0) {
    jpeg_destroy_decompress(&info);
    return std::unexpected(DecodeError::Undecodable);
  }
  if (!within(width, height, limits)) {
    jpeg_destroy_decompress(&info);
    return std::unexpected(DecodeError::TooLarge);
  }
  Decoded decoded;
  decoded.format = ImageFormat::Jpeg;
  decoded.image.rgba.resize(static_cast<std::size_t>(width) * height * 4);
  bool too_large = false;
  const bool read = jpeg_read(info, failure, bytes, limits, decoded.image, decoded.orientation, too_large);
  jpeg_destroy_decompress(&info);
  if (too_large) return std::unexpected(DecodeError::TooLarge);
  if (!read || decoded.image.width != width || decoded.image.height != height) {
    return std::unexpected(DecodeError::Undecodable);
  }
  return decoded;
}

// --- GIF
// ----------------------------------------------------------------------------------------------------

struct GifSource {
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;
};

int gif_read(GifFileType* gif, GifByteType* out, int wanted) {
  auto* source = static_cast<GifSource*>(gif->UserData);
  const std::size_t count =
      std::min<std::size_t>(static_cast<std::size_t>(wanted), source->bytes.size() - source->at);
  std::memcpy(out, source->bytes.data() + source->at, count);
  source->at += count;
  return static_cast<int>(count);
}

struct GifCloser {
  GifFileType* gif;
  ~GifCloser() {
    int error = 0;
    if (gif) DGifCloseFile(gif, &error);
  }
};

DecodeResult decode_gif(std::span<const std::uint8_t> bytes, const DecodeLimits& limits) {
  GifSource source{bytes};
  int error = 0;
  GifCloser closer{DGifOpen(&source, gif_read, &error)};
  GifFileType* gif = closer.gif;
  if (!gif) return std::unexpected(DecodeError::Undecodable);
  if (!within(static_cast<std::uint64_t>(gif->SWidth), static_cast<std::uint64_t>(gif->SHeight), limits)) {
    return std::unexpected(DecodeError::TooLarge);
  }
  const auto width = static_cast<std::uint32_t>(gif->SWidth);
  const auto height = static_cast<std::uint32_t>(gif->SHeight);
  int transparent = -1;
  while (true) {
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &record) == GIF_ERROR) return std::unexpected(DecodeError::Undecodable);
    if (record == TERMINATE_RECORD_TYPE) return std::unexpected(DecodeError::Undecodable);
    if (record == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* extension = nullptr;
      if (DGifGetExtension(gif, &code, &extension) == GIF_ERROR)
        return std::unexpected(DecodeError::Undecodable);
      if (code == GRAPHICS_EXT_FUNC_CODE && extension && extension[0] >= 4 && (extension[1] & 1)) {
        transparent = extension[4];
      }
      while (extension) {
        if (DGifGetExtensionNext(gif, &extension) == GIF_ERROR)
          return std::unexpected(DecodeError::Undecodable);
      }
      continue;
    }
    if (record != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif) == GIF_ERROR) return std::unexpected(DecodeError::Undecodable);
    const GifImageDesc& frame = gif->Image;
    const ColorMapObject* colours = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
    if (!colours || frame.Width <= 0 || frame.Height <= 0 || frame.Left < 0 || frame.Top < 0 ||
        frame.Left + frame.Width > gif->SWidth || frame.Top + frame.Height > gif->SHeight) {
      return std::unexpected(DecodeError::Undecodable);
    }
    const auto frame_width = static_cast<std::size_t>(frame.Width);
    const auto frame_height = static_cast<std::size_t>(frame.Height);
    std::vector<GifPixelType> indices(frame_width * frame_height);
    // Interlaced frames arrive in four passes of rows.
    const std::size_t starts[] = {0, 4, 2, 1};
    const std::size_t steps[] = {8, 8, 4, 2};
    const int passes = frame.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
      const std::size_t start = frame.Interlace ? starts[pass] : 0;
      const std::size_t step = frame.Interlace ? steps[pass] : 1;
      for (std::size_t row = start; row < frame_height; row += step) {
        if (DGifGetLine(gif, indices.data() + row * frame_width, frame.Width) == GIF_ERROR) {
          return std::unexpected(DecodeError::Undecodable);
        }
      }
    }
    Decoded decoded;
    decoded.format = ImageFormat::Gif;
    decoded.image.width = width;
    decoded.image.height = height;
    decoded.image.rgba.assign(static_cast<std::size_t>(width) * height * 4, 0);
    for (std::size_t y = 0; y < frame_height; ++y) {
      for (std::size_t x = 0; x < frame_width; ++x) {
        const int index = indices[y * frame_width + x];
        if (index == transparent || index >= colours->ColorCount) continue;
        const GifColorType& colour = colours->Colors[index];
        const std::size_t at =
            ((static_cast<std::size_t>(frame.Top) + y) * width + static_cast<std::size_t>(frame.Left) + x) *
            4;
        decoded.image.rgba[at] = colour.Red;
        decoded.image.rgba[at + 1] = colour.Green;
        decoded.image.rgba[at + 2] = colour.Blue;
        decoded.image.rgba[at + 3] = 255;
      }
    }
    return decoded;
  }
}

// --- WebP
// ---------------------------------------------------------------------------------------------------

DecodeResult decode_webp(std::span<const std::uint8_t> bytes, const DecodeLimits& limits) {
  int width = 0;
  int height = 0;
  if (!WebPGetInfo(bytes.data(), bytes.size(), &width, &height))
    return std::unexpected(DecodeError::Undecodable);
  if (!within(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height), limits)) {
    return std::unexpected(DecodeError::TooLarge);
  }
  Decoded decoded;
  decoded.format = ImageFormat::Webp;
  decoded.image.width = static_cast<std::uint32_t>(width);
  decoded.image.height = static_cast<std::uint32_t>(height);
  decoded.image.rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  if (!WebPDecodeRGBAInto(bytes.data(), bytes.size(), decoded.image.rgba.data(), decoded.image.rgba.size(),
                          width * 4)) {
    return std::unexpected(DecodeError::Undecodable);
  }
  return decoded;
}

}  // namespace

corvane_base::Result<Decoded, DecodeError> decode(std::span<const std::uint8_t> bytes,
                                                  const DecodeLimits& limits) {
  switch (sniff(bytes)) {
    case Sniffed::Png:
      return decode_png(bytes, limits);
    case Sniffed::Jpeg:
      return decode_jpeg(bytes, limits);
    case Sniffed::Gif:
      return decode_gif(bytes, limits);
    case Sniffed::Webp:
      return decode_webp(bytes, limits);
    default:
      return std::unexpected(DecodeError::Unsupported);
  }
}

}  // namespace corvane_image
