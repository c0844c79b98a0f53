#include "corvane_core/resources/media.hpp"

#include <algorithm>
#include <array>
#include <variant>

#include "corvane_base/text.hpp"
#include "corvane_core/resources/text_rules.hpp"

namespace corvane_core::resources {

namespace {

constexpr std::size_t kMediaDigestChars = 64;
constexpr std::array<std::string_view, 4> kMediaImageTypes = {"image/jpeg", "image/png", "image/gif",
                                                              "image/webp"};

constexpr bool media_is_hex_digit(char c) noexcept {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool media_valid_digest(std::string_view digest) {
  return digest.size() == kMediaDigestChars && std::all_of(digest.begin(), digest.end(), media_is_hex_digit);
}

bool media_valid_name(std::string_view name) {
  if (name.empty() || name.size() > kMediaMaxNameBytes) return false;
  if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos) return false;
  return !corvane_base::text::has_control(name);
}

bool media_valid_fetch(const MediaOrigin::Fetched& fetched) {
  const std::string_view url = fetched.url;
  return url.size() >= kMediaMinUrlBytes && url.size() <= kMediaMaxUrlBytes && url.starts_with("https://") &&
         !corvane_base::text::has_control(url) && valid_calendar_date(fetched.observed_at);
}

// The media types, the largest size and the pixel-size rule of each kind.
bool media_valid_shape(const MediaAssetV1& asset, bool fetched) {
  const bool has_pixels = asset.width.has_value() || asset.height.has_value();
  switch (asset.kind) {
    case MediaKind::Image: {
      const std::uint32_t max_bytes = fetched ? kMediaMaxFetchedImageBytes : kMediaMaxImportedImageBytes;
      const auto side_ok = [](const std::optional<std::uint32_t>& side) {
        return side && *side >= 1 && *side <= kMediaMaxImageSide;
      };
      return std::find(kMediaImageTypes.begin(), kMediaImageTypes.end(), asset.mime) !=
                 kMediaImageTypes.end() &&
             asset.bytes >= 1 && asset.bytes <= max_bytes && side_ok(asset.width) && side_ok(asset.height);
    }
    case MediaKind::Pdf:
    case MediaKind::File: {
      const std::string_view mime =
          asset.kind == MediaKind::Pdf ? "application/pdf" : "application/octet-stream";
      return asset.mime == mime && asset.bytes >= 1 && asset.bytes <= kMediaMaxDocumentBytes && !has_pixels &&
             !fetched;
    }
  }
  return false;
}

}  // namespace

bool validate(const MediaAssetV1& asset) {
  if (asset.version != kMediaAssetVersion) return false;
  const auto* fetched = std::get_if<MediaOrigin::Fetched>(&asset.origin.value);
  if (!media_valid_shape(asset, fetched != nullptr)) return false;
  if (fetched != nullptr && !media_valid_fetch(*fetched)) return false;
  return media_valid_digest(asset.digest) && media_valid_name(asset.name);
}

std::optional<std::string> media_blob_name(std::string_view digest) {
  if (!media_valid_digest(digest)) return std::nullopt;
  std::string name(digest);
  for (char& c : name) {
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  }
  return name;
}

}  // namespace corvane_core::resources
