#pragma once
// Showing, blurring or hiding the images of web pages: a default mode and per-site modes of one profile.
// The store applies changes with a revision check, so a change based on an outdated state is refused.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "corvane_core/image_visibility.records.hpp"

namespace corvane_core::image_visibility {

inline constexpr std::uint32_t kStateVersion = 1;
inline constexpr std::size_t kMaxSites = 256;
inline constexpr std::size_t kMaxSiteOriginBytes = 512;

enum class ImageVisibilityOutcome : std::uint8_t { Invalid = 1, Stale = 2, Refused = 3, Applied = 4 };
std::string_view to_string(ImageVisibilityOutcome outcome);

// The ASCII origin of an http or https URL with a host and no credentials; none for anything else or for a
// text longer than 512 bytes. Unlike a page origin, internal hosts are allowed here.
std::optional<std::string> origin(std::string_view url_text);

bool valid(const ImageVisibilityState& state);
bool valid(const ImageVisibilityChange& change);
bool valid(const ImageVisibilityCall& call);

// The mode for a page: its site's entry, else the default (also for URLs without a site origin).
ImageMode mode(const ImageVisibilityState& state, std::string_view url_text);

// Applies the change and raises the revision, or leaves the state unchanged and says why not.
ImageVisibilityOutcome apply(ImageVisibilityState& state, ImageVisibilityChange change);

}  // namespace corvane_core::image_visibility
