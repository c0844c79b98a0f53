#include "corvane_core/image_visibility.hpp"

#include <limits>
#include <utility>

#include "corvane_core/tiro.hpp"
#include "corvane_url/url.hpp"

namespace corvane_core::image_visibility {
namespace {

bool is_site_origin(std::string_view text) {
  const std::optional<std::string> own = origin(text);
  return own.has_value() && *own == text;
}

}  // namespace

std::string_view to_string(ImageVisibilityOutcome outcome) {
  switch (outcome) {
    case ImageVisibilityOutcome::Invalid:
      return "invalid";
    case ImageVisibilityOutcome::Stale:
      return "stale";
    case ImageVisibilityOutcome::Refused:
      return "refused";
    case ImageVisibilityOutcome::Applied:
      return "applied";
  }
  return "invalid";
}

std::optional<std::string> origin(std::string_view url_text) {
  if (url_text.size() > kMaxSiteOriginBytes) return std::nullopt;
  auto url = corvane_url::Url::parse(url_text);
  if (!url) return std::nullopt;
  if (url->scheme() != "http" && url->scheme() != "https") return std::nullopt;
  if (!url->has_host() || !url->username().empty() || !url->password().empty()) return std::nullopt;
  return url->origin().serialize();
}

bool valid(const ImageVisibilityState& state) {
  if (state.version != kStateVersion || state.sites.size() > kMaxSites) return false;
  for (const auto& [site, site_mode] : state.sites) {
    if (!is_site_origin(site)) return false;
  }
  return true;
}

bool valid(const ImageVisibilityChange& change) {
  if (change.site) return is_site_origin(*change.site);
  return change.mode.has_value();
}

bool valid(const ImageVisibilityCall& call) {
  if (const auto* change = std::get_if<ImageVisibilityCall::Change>(&call.value)) {
    return tiro::valid_request_id(change->id) && valid(change->change);
  }
  return true;
}

ImageMode mode(const ImageVisibilityState& state, std::string_view url_text) {
  if (const std::optional<std::string> site = origin(url_text)) {
    if (const auto found = state.sites.find(*site); found != state.sites.end()) return found->second;
  }
  return state.default_mode;
}

ImageVisibilityOutcome apply(ImageVisibilityState& state, ImageVisibilityChange change) {
  if (!valid(state) || !valid(change)) return ImageVisibilityOutcome::Invalid;
  if (change.revision != state.revision) return ImageVisibilityOutcome::Stale;
  if (state.revision == std::numeric_limits<std::uint32_t>::max()) return ImageVisibilityOutcome::Refused;
  if (change.site) {
    if (!change.mode) {
      state.sites.erase(*change.site);
    } else if (const auto found = state.sites.find(*change.site); found != state.sites.end()) {
      found->second = *change.mode;
    } else {
      if (state.sites.size() >= kMaxSites) return ImageVisibilityOutcome::Refused;
      state.sites.emplace(std::move(*change.site), *change.mode);
    }
  } else {
    state.default_mode = *change.mode;
  }
  ++state.revision;
  return ImageVisibilityOutcome::Applied;
}

}  // namespace corvane_core::image_visibility
