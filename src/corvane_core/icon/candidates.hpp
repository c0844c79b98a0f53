#pragma once
// The icon links a page script reports, checked and turned into the ordered list of icon URLs the shell
// tries: the report's links ranked by kind and by how well their size fits a 32-pixel icon, then the site's
// "/favicon.ico".

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "corvane_core/icon/candidates.records.hpp"

namespace corvane_core::icon::candidates {

inline constexpr std::size_t kMaxReportBytes = 65536;
inline constexpr std::size_t kMaxPageUrlBytes = 8192;
inline constexpr std::size_t kMaxTokenDigits = 16;
inline constexpr std::size_t kMaxReportedLinks = 64;
inline constexpr std::size_t kMaxLinkBytes = 2048;
inline constexpr std::size_t kMaxCandidates = 16;
// Only so many tokens of a sizes attribute are looked at.
inline constexpr std::size_t kMaxSizeTokens = 16;
inline constexpr std::uint32_t kMaxIconSize = 4096;

// The checked report, or none when the text is over kMaxReportBytes, is not a report object, or breaks a
// limit: "u" over kMaxPageUrlBytes, "d" not 0 or 1, "k" not 1 to 16 hexadecimal digits, "c" over 64 links.
// A link that is not usable (an unknown kind, an address that is not an absolute http or https URL with a
// host and without credentials, or over 2,048 bytes) is skipped; the fragment is removed, a repeated URL is
// dropped and at most 16 candidates are kept.
std::optional<IconReport> parse_report(std::string_view text);

// The candidates sorted stably by kind, then size class (scalable or 32 to 64, no size, above 64, below 32),
// then distance within the class, followed by the page's "/favicon.ico" unless a candidate already has that
// URL or the page URL gives no http or https address with a host.
std::vector<IconCandidate> rank(std::string_view page_url, std::vector<IconCandidate> candidates);

}  // namespace corvane_core::icon::candidates
