#include "corvane_store/hub/media/admit.hpp"

#include <algorithm>

#include "corvane_base/fingerprint.hpp"
#include "corvane_core/resources/media.hpp"
#include "corvane_image/image.hpp"
#include "corvane_store/text_filters.hpp"

namespace corvane_store::hub::media {

namespace {

using corvane_core::resources::MediaAssetV1;
using corvane_core::resources::MediaKind;

constexpr std::uint32_t kAdmitMaxSide = 8'192;
constexpr std::uint64_t kAdmitMaxDecodeBytes = 268'435'456;

bool admit_is_pdf(std::span<const std::uint8_t> bytes) {
  constexpr std::string_view kPdf = "%PDF-";
  return bytes.size() > 4 && bytes.size() >= kPdf.size() &&
         std::equal(kPdf.begin(), kPdf.end(), bytes.begin(),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

}  // namespace

corvane_base::Result<MediaAssetV1, AdmitFailure> admit(std::span<const std::uint8_t> bytes,
                                                       std::string_view name,
                                                       const corvane_core::resources::MediaOrigin& origin) {
  if (bytes.empty()) return std::unexpected(AdmitFailure::Empty);
  if (bytes.size() > kMaxMediaBytes) return std::unexpected(AdmitFailure::TooLarge);
  const bool fetched = std::holds_alternative<corvane_core::resources::MediaOrigin::Fetched>(origin.value);
  MediaAssetV1 asset;
  asset.version = corvane_core::resources::kMediaAssetVersion;
  asset.name = text_filters::admitted_media_name(name);
  asset.digest = corvane_base::fingerprint::to_hex(corvane_base::fingerprint::sha256(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
  asset.bytes = static_cast<std::uint32_t>(bytes.size());
  asset.origin = origin;
  const auto sniffed = corvane_image::sniff(bytes);
  if (auto format = corvane_image::decodable_format(sniffed)) {
    const std::uint64_t limit = fetched ? corvane_core::resources::kMediaMaxFetchedImageBytes
                                        : corvane_core::resources::kMediaMaxImportedImageBytes;
    if (bytes.size() > limit) return std::unexpected(AdmitFailure::TooLarge);
    auto decoded = corvane_image::decode(
        bytes, {.max_width = kAdmitMaxSide, .max_height = kAdmitMaxSide, .max_bytes = kAdmitMaxDecodeBytes});
    if (!decoded) return std::unexpected(AdmitFailure::NotAcceptable);
    asset.kind = MediaKind::Image;
    asset.mime = std::string(corvane_image::mime_type(*format));
    asset.width = decoded->image.width;
    asset.height = decoded->image.height;
  } else if (sniffed == corvane_image::Sniffed::OtherImage || fetched) {
    return std::unexpected(AdmitFailure::Unsupported);
  } else if (admit_is_pdf(bytes)) {
    asset.kind = MediaKind::Pdf;
    asset.mime = "application/pdf";
  } else {
    asset.kind = MediaKind::File;
    asset.mime = "application/octet-stream";
  }
  if (!corvane_core::resources::validate(asset)) return std::unexpected(AdmitFailure::NotAcceptable);
  return asset;
}

}  // namespace corvane_store::hub::media
