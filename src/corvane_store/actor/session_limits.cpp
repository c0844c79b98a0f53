#include "corvane_store/actor/session_limits.hpp"

#include <cmath>

namespace corvane_store::actor {

namespace {

bool session_limits_zoom_ok(double zoom) {
  return std::isfinite(zoom) && zoom >= corvane_core::session::kMinZoom &&
         zoom <= corvane_core::session::kMaxZoom;
}

// Depth is bounded by the caller's check of Pane::depth before this recursion runs.
bool session_limits_ratios_ok(const corvane_core::split::Pane& pane) {
  const auto* branch = pane.as_branch();
  if (branch == nullptr) return true;
  if (!std::isfinite(branch->ratio) || branch->ratio < corvane_core::split::kMinRatio ||
      branch->ratio > corvane_core::split::kMaxRatio) {
    return false;
  }
  return session_limits_ratios_ok(*branch->a) && session_limits_ratios_ok(*branch->b);
}

bool session_limits_split_ok(const corvane_core::split::Pane& pane) {
  return pane.depth() <= corvane_core::split::kMaxDepth &&
         pane.collect_leaves().size() <= corvane_core::split::kMaxLeaves && session_limits_ratios_ok(pane);
}

}  // namespace

std::optional<SessionLimitBreach> broken_session_limit(const corvane_core::session::SessionState& session) {
  namespace session_ns = corvane_core::session;
  if (session.profiles.size() > session_ns::kMaxProfiles) {
    return SessionLimitBreach{"profiles", session.profiles.size(), session_ns::kMaxProfiles};
  }
  for (const auto& profile : session.profiles) {
    if (profile.name.size() > kSessionNameLimit) {
      return SessionLimitBreach{"profile name", profile.name.size(), kSessionNameLimit};
    }
    if (profile.kind == corvane_core::profiles::ProfileKind::Incognito)
      return SessionLimitBreach{"incognito profile"};
  }
  if (session.spaces.size() > session_ns::kMaxSpaces) {
    return SessionLimitBreach{"spaces", session.spaces.size(), session_ns::kMaxSpaces};
  }
  for (const auto& space : session.spaces) {
    if (space.name.size() > kSessionNameLimit) {
      return SessionLimitBreach{"space name", space.name.size(), kSessionNameLimit};
    }
  }
  if (session.items.size() > session_ns::kMaxItems) {
    return SessionLimitBreach{"items", session.items.size(), session_ns::kMaxItems};
  }
  for (const auto& item : session.items) {
    if (const auto* folder = std::get_if<session_ns::PersistedKind::Folder>(&item.kind.value)) {
      if (folder->name.size() > kSessionNameLimit) {
        return SessionLimitBreach{"folder name", folder->name.size(), kSessionNameLimit};
      }
    } else if (const auto* tab = std::get_if<session_ns::PersistedKind::Tab>(&item.kind.value)) {
      if (tab->url.size() > kSessionUrlLimit)
        return SessionLimitBreach{"tab url", tab->url.size(), kSessionUrlLimit};
      if (tab->title.size() > kSessionTitleLimit) {
        return SessionLimitBreach{"tab title", tab->title.size(), kSessionTitleLimit};
      }
      if (!session_limits_zoom_ok(tab->zoom)) return SessionLimitBreach{"tab zoom"};
    }
  }
  if (session.recently_closed.size() > session_ns::kMaxRecentlyClosed) {
    return SessionLimitBreach{"recently closed", session.recently_closed.size(),
                              session_ns::kMaxRecentlyClosed};
  }
  for (const auto& closed : session.recently_closed) {
    if (closed.url.size() > kSessionUrlLimit) {
      return SessionLimitBreach{"closed tab url", closed.url.size(), kSessionUrlLimit};
    }
    if (closed.title.size() > kSessionTitleLimit) {
      return SessionLimitBreach{"closed tab title", closed.title.size(), kSessionTitleLimit};
    }
    if (!session_limits_zoom_ok(closed.zoom)) return SessionLimitBreach{"closed tab zoom"};
  }
  if (session.splits && !session_limits_split_ok(*session.splits)) return SessionLimitBreach{"split"};
  return std::nullopt;
}

}  // namespace corvane_store::actor
