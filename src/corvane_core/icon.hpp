#pragma once
// Stored page icons: the keys icons are stored under (an origin key, or a page key for one page of an
// origin), and the stored bitmap, 32 x 32 pixels of 8-bit RGBA kept as Base64, with its revision text.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corvane_url/url.hpp"

namespace corvane_core::icon {

inline constexpr std::size_t kMaxPageKeyBytes = 1024;
inline constexpr std::size_t kBitmapBytes = 32 * 32 * 4;
// Standard Base64 with padding of kBitmapBytes.
inline constexpr std::size_t kBitmapBase64Chars = 5464;

// The page key of an http or https URL: its origin's ASCII serialisation followed by its path (no query, no
// fragment); none for other schemes or when the key would pass kMaxPageKeyBytes.
std::optional<std::string> page_key(const corvane_url::Url& url);
// Whether a key has a "/" after its "://", so it names a page rather than an origin.
bool names_page(std::string_view key);
// Whether the text is exactly the page key of the URL it parses as.
bool is_page_key(std::string_view key);

// The bitmap bytes of the canonical Base64 text of exactly kBitmapBytes; none for any other text.
std::optional<std::vector<std::uint8_t>> decode_rgba32(std::string_view text);
// The revision text of a bitmap: its 64-bit FNV-1a hash as 16 lower-case hexadecimal digits; none unless it
// is kBitmapBytes long.
std::optional<std::string> revision(std::span<const std::uint8_t> bitmap);

}  // namespace corvane_core::icon
