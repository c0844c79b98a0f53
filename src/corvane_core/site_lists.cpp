#include "corvane_core/site_lists.hpp"

#include <algorithm>

namespace corvane_core::site_lists {

std::string_view to_string(SiteDecision decision) {
  switch (decision) {
    case SiteDecision::Deny:
      return "deny";
    case SiteDecision::Allow:
      return "allow";
    case SiteDecision::Remove:
      return "remove";
  }
  return "remove";
}

bool valid_chat_id(std::string_view id) {
  if (id.empty() || id.size() > kMaxChatIdBytes) return false;
  return std::ranges::all_of(id, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
  });
}

bool chat_fits(std::string_view space, std::string_view title, std::string_view body) {
  return space.size() <= kMaxChatSpaceBytes && title.size() <= kMaxChatTitleBytes &&
         body.size() <= kMaxChatBodyBytes;
}

bool valid_zoom(std::string_view site, std::optional<std::uint16_t> percent) {
  if (site.empty() || site.size() > kMaxZoomSiteBytes) return false;
  return !percent || (*percent >= kMinZoomPercent && *percent <= kMaxZoomPercent);
}

}  // namespace corvane_core::site_lists
