#include "corvane_core/icon/candidates.hpp"

#include <algorithm>
#include <string>
#include <tuple>

#include "corvane_base/text.hpp"
#include "corvane_json/record.hpp"
#include "corvane_url/url.hpp"

namespace corvane_core::icon::candidates {

namespace {

using corvane_url::Url;

char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool is_web_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https";
}

// A decimal number of 1 to kMaxIconSize, digits only.
std::optional<std::uint32_t> icon_dimension(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    if (value > kMaxIconSize) return std::nullopt;
  }
  if (value == 0) return std::nullopt;
  return value;
}

struct Sizes {
  std::optional<std::uint32_t> largest_square;
  bool any = false;
};

// The sizes attribute: tokens split at HTML white space, at most kMaxSizeTokens of them.
Sizes read_sizes(std::string_view sizes) {
  constexpr std::string_view kSpace = "\t\n\f\r ";
  Sizes out;
  std::size_t tokens = 0;
  std::size_t pos = sizes.find_first_not_of(kSpace);
  while (pos != std::string_view::npos && tokens < kMaxSizeTokens) {
    const std::size_t end = std::min(sizes.find_first_of(kSpace, pos), sizes.size());
    const std::string_view token = sizes.substr(pos, end - pos);
    ++tokens;
    if (equals_ignoring_ascii_case(token, "any")) {
      out.any = true;
    } else if (const std::size_t x = token.find_first_of("xX"); x != std::string_view::npos) {
      const auto width = icon_dimension(token.substr(0, x));
      const auto height = icon_dimension(token.substr(x + 1));
      if (width && height && *width == *height && (!out.largest_square || *width > *out.largest_square)) {
        out.largest_square = width;
      }
    }
    pos = sizes.find_first_not_of(kSpace, end);
  }
  return out;
}

bool is_svg_type(std::string_view type) {
  const std::string_view essence = corvane_base::text::trim_white_space(type.substr(0, type.find(';')));
  return equals_ignoring_ascii_case(essence, "image/svg+xml");
}

bool ends_with_svg(std::string_view path) {
  return path.size() >= 4 && equals_ignoring_ascii_case(path.substr(path.size() - 4), ".svg");
}

// One reported link as a candidate, or none when it is not usable.
std::optional<IconCandidate> candidate_of(
    const std::tuple<std::string, std::string, std::string, std::string>& link) {
  const auto& [kind_text, address, sizes_text, type] = link;
  const auto kind = parse_icon_kind(kind_text);
  if (!kind || address.size() > kMaxLinkBytes) return std::nullopt;
  auto url = Url::parse(address);
  if (!url || !is_web_scheme(url->scheme()) || !url->has_host() || url->has_credentials())
    return std::nullopt;
  url->set_hash("");
  const Sizes sizes = read_sizes(sizes_text);
  const bool scalable = is_svg_type(type) || ends_with_svg(url->pathname()) || sizes.any;
  return IconCandidate{std::string(url->href()), sizes.largest_square, scalable, *kind};
}

// The sort keys after the kind: the size class, then the distance within it.
std::pair<int, std::uint32_t> size_rank(const IconCandidate& candidate) {
  if (candidate.scalable) return {0, 0};
  if (!candidate.size) return {1, 0};
  const std::uint32_t size = *candidate.size;
  if (size >= 32 && size <= 64) return {0, size - 32};
  if (size > 64) return {2, size - 64};
  return {3, 32 - size};
}

}  // namespace

std::optional<IconReport> parse_report(std::string_view text) {
  if (text.size() > kMaxReportBytes) return std::nullopt;
  // Only the object form: a record would also read from its positional (array) form.
  const std::size_t first = text.find_first_not_of(" \t\n\r");
  if (first == std::string_view::npos || text[first] != '{') return std::nullopt;
  auto message = corvane_json::from_text<IconReportMessage>(text);
  if (!message) return std::nullopt;
  if (message->u.size() > kMaxPageUrlBytes || message->d > 1) return std::nullopt;
  if (message->k.empty() || message->k.size() > kMaxTokenDigits ||
      !std::all_of(message->k.begin(), message->k.end(), is_hex_digit)) {
    return std::nullopt;
  }
  if (message->c.size() > kMaxReportedLinks) return std::nullopt;

  IconReport report{std::move(message->u), std::move(message->k), {}, message->d == 1};
  for (const auto& link : message->c) {
    if (report.candidates.size() == kMaxCandidates) break;
    auto candidate = candidate_of(link);
    if (!candidate) continue;
    const bool repeated =
        std::any_of(report.candidates.begin(), report.candidates.end(),
                    [&](const IconCandidate& earlier) { return earlier.url == candidate->url; });
    if (!repeated) report.candidates.push_back(std::move(*candidate));
  }
  return report;
}

std::vector<IconCandidate> rank(std::string_view page_url, std::vector<IconCandidate> candidates) {
  std::stable_sort(candidates.begin(), candidates.end(), [](const IconCandidate& a, const IconCandidate& b) {
    return std::tuple(static_cast<int>(a.kind), size_rank(a)) <
           std::tuple(static_cast<int>(b.kind), size_rank(b));
  });
  auto fallback = Url::parse("/favicon.ico", page_url);
  if (fallback && is_web_scheme(fallback->scheme()) && fallback->has_host()) {
    fallback->set_hash("");
    fallback->set_username("");
    fallback->set_password("");
    std::string url(fallback->href());
    const bool listed = std::any_of(candidates.begin(), candidates.end(),
                                    [&](const IconCandidate& candidate) { return candidate.url == url; });
    if (!listed) candidates.push_back(IconCandidate{std::move(url), std::nullopt, false, IconKind::Icon});
  }
  return candidates;
}

}  // namespace corvane_core::icon::candidates
