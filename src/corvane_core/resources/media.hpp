#pragma once
// A media resource's asset (records in media.records): the shape and provenance of a file whose bytes live in
// the profile's content-addressed media store, the rule every stored asset satisfies, and the name of its
// blob in that store.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "corvane_core/resources/media.records.hpp"

namespace corvane_core::resources {

inline constexpr std::uint16_t kMediaAssetVersion = 1;
inline constexpr std::uint32_t kMediaMaxImportedImageBytes = 8 * 1024 * 1024;
inline constexpr std::uint32_t kMediaMaxFetchedImageBytes = 2 * 1024 * 1024;
inline constexpr std::uint32_t kMediaMaxDocumentBytes = 32 * 1024 * 1024;  // a PDF or another file
inline constexpr std::uint32_t kMediaMaxImageSide = 8'192;                 // pixels, width and height alike
inline constexpr std::size_t kMediaMinUrlBytes = 8;
inline constexpr std::size_t kMediaMaxUrlBytes = 4'096;
inline constexpr std::size_t kMediaMaxNameBytes = 255;

// Whether the asset is version 1 with a media type of its kind, a size within its kind's and origin's range,
// the pixel size an image has and other files lack, an imported origin unless it is an image, a fetched
// origin's https URL and calendar day, a 64-digit hexadecimal digest (either case) and a display name of 1
// to 255 bytes without control characters, "/" or "\".
bool validate(const MediaAssetV1& asset);

// The file name of the asset's blob in the media store: the digest in lower case, or nothing when the digest
// is not 64 hexadecimal digits. The digest is accepted in either case, but one blob must have one name, so
// every use of a digest as a name or a key goes through here, never through the digest as written.
std::optional<std::string> media_blob_name(std::string_view digest);

}  // namespace corvane_core::resources
