#pragma once
// What a file is and whether it may be kept as media, decided from its bytes alone (never from its name or a
// server's type): images (PNG, JPEG, GIF, WebP) decoded within limits for their size, PDFs and other files
// by their first bytes. A fetched file must be an image.

#include <cstdint>
#include <span>
#include <string_view>

#include "corvane_base/error.hpp"
#include "corvane_core/resources/media.records.hpp"

namespace corvane_store::hub::media {

inline constexpr std::uint64_t kMaxMediaBytes = 33'554'432;

enum class AdmitFailure { Empty, TooLarge, Unsupported, NotAcceptable };

corvane_base::Result<corvane_core::resources::MediaAssetV1, AdmitFailure> admit(
    std::span<const std::uint8_t> bytes, std::string_view name,
    const corvane_core::resources::MediaOrigin& origin);

}  // namespace corvane_store::hub::media
