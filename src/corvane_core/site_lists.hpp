#pragma once
// The small per-profile lists the browser keeps beside its history: the page assistant's past chats, the
// zoom chosen for a site, and the per-origin decisions on downloads. These are the records the store hands
// back and the bounds both the store's callers and the store itself check before anything is written.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvane_core::site_lists {

inline constexpr std::size_t kMaxChatIdBytes = 40;
inline constexpr std::size_t kMaxChatSpaceBytes = 128;
inline constexpr std::size_t kMaxChatTitleBytes = 200;
inline constexpr std::size_t kMaxChatBodyBytes = 524288;

inline constexpr std::size_t kMaxZoomSiteBytes = 253;
inline constexpr std::uint16_t kMinZoomPercent = 30;
inline constexpr std::uint16_t kMaxZoomPercent = 300;

// One past conversation of the page assistant, without its body.
struct ChatSummary {
  std::string id;
  // Where the conversation was held; the page assistant's own text.
  std::string space;
  std::string title;
  // Milliseconds since the Unix epoch, as the page assistant set it.
  std::int64_t updated_ms = 0;

  bool operator==(const ChatSummary&) const = default;
};

// The zoom remembered for a site.
struct ZoomLevel {
  std::string site;
  std::uint16_t percent = 100;
  // The time the caller gave when it set the level.
  std::int64_t set_at = 0;

  bool operator==(const ZoomLevel&) const = default;
};

// What to remember about an origin's downloads.
enum class SiteDecision { Deny, Allow, Remove };

std::string_view to_string(SiteDecision decision);

// 1 to 40 bytes, each an ASCII letter, an ASCII digit or "-".
bool valid_chat_id(std::string_view id);
// A chat's texts within their bounds: space at most 128 bytes, title at most 200, body at most 524,288.
bool chat_fits(std::string_view space, std::string_view title, std::string_view body);

// A zoom's site of 1 to 253 bytes and, when given, a percent of 30 to 300 (none stands for the default
// zoom, which is not stored).
bool valid_zoom(std::string_view site, std::optional<std::uint16_t> percent);

}  // namespace corvane_core::site_lists
