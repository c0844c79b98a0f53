#include "corvane_store/hub/session.hpp"

#include <cmath>
#include <map>

#include "corvane_store/bounded_json/bounded_vec.hpp"
#include "corvane_store/bounded_json/check_bounds.hpp"
#include "corvane_store/bounded_json/decode.hpp"
#include "corvane_store/essentials.hpp"

namespace corvane_store::hub::session {

namespace cj = corvane_json;
namespace core_session = corvane_core::session;
using corvane_core::ids::ProfileId;
using corvane_core::ids::SpaceId;

namespace {

bool session_zoom_fits(double zoom) {
  return std::isfinite(zoom) && zoom >= core_session::kMinZoom && zoom <= core_session::kMaxZoom;
}

}  // namespace

bool profile_fits(const BoundedProfile& profile) {
  return profile.kind != corvane_core::profiles::ProfileKind::Incognito &&
         profile.name.size() <= kMaxNameBytes;
}

bool space_fits(const BoundedSpace& space) {
  if (space.name.size() > kMaxNameBytes) return false;
  if (const auto& icon = space.look.icon) {
    if (const auto* emoji = std::get_if<corvane_core::spaces::SpaceIcon::Emoji>(&icon->value))
      if (emoji->size() > kMaxEmojiBytes) return false;
  }
  if (const auto& theme = space.look.theme) {
    const std::size_t limit = theme->value.index() == 0 ? kMaxPresetThemeBytes : kMaxCustomThemeBytes;
    if (std::visit([](const std::string& text) { return text.size(); }, theme->value) > limit) return false;
  }
  return true;
}

bool item_fits(const BoundedItem& item) {
  if (const auto* folder = std::get_if<BoundedKind::Folder>(&item.kind.value))
    return folder->name.size() <= kMaxNameBytes;
  if (const auto* tab = std::get_if<BoundedKind::Tab>(&item.kind.value))
    return tab->url.size() <= kMaxUrlBytes && tab->title.size() <= kMaxTitleBytes &&
           session_zoom_fits(tab->zoom);
  return true;
}

bool closed_tab_fits(const BoundedClosedTab& tab) {
  if (tab.url.size() > kMaxUrlBytes || tab.title.size() > kMaxTitleBytes || !session_zoom_fits(tab.zoom))
    return false;
  if (tab.session_id.has_value() != tab.closed_at_ms.has_value()) return false;
  return !tab.closed_at_ms || (*tab.closed_at_ms >= kMinClosedAtMs && *tab.closed_at_ms <= kMaxClosedAtMs);
}

cj::Result<void> read_session_field(cj::TextReader& in, std::size_t field, BoundedSessionState& out) {
  switch (field) {
    case 0:
      out.profiles =
          TRY(bounded_json::deserialize_bounded_vec<BoundedProfile>(in, kMaxProfiles, profile_fits));
      return {};
    case 1:
      out.spaces = TRY(bounded_json::deserialize_bounded_vec<BoundedSpace>(in, kMaxSpaces, space_fits));
      return {};
    case 2:
      out.items = TRY(bounded_json::deserialize_bounded_vec<BoundedItem>(in, kMaxItems, item_fits));
      return {};
    case 3:
      return cj::read(in, out.active_space);
    case 4:
      return cj::read(in, out.active_item);
    case 5:
      if (in.peek_ws() == 'n') {
        in.eat();
        out.splits.reset();
        return in.literal("ull");
      }
      out.splits = TRY(bounded_json::read_bounded_pane(in));
      return {};
    default:
      out.recently_closed = TRY(
          bounded_json::deserialize_bounded_vec<BoundedClosedTab>(in, kMaxRecentlyClosed, closed_tab_fits));
      return {};
  }
}

corvane_base::Result<BoundedSessionState, std::string> decode_bounded_session(std::string_view text) {
  if (auto scanned = bounded_json::check_bounds(text, bounded_json::kStoredStringLimit); !scanned)
    return std::unexpected(std::string(to_string(scanned.error())));
  auto state = bounded_json::decode_unnested_as<BoundedSessionState>(text);
  if (!state) return std::unexpected(state.error().message());
  return std::move(*state);
}

core_session::SessionState to_core_session(BoundedSessionState bounded) {
  core_session::SessionState out;
  for (BoundedProfile& profile : bounded.profiles)
    out.profiles.push_back({profile.id, std::move(profile.name), profile.kind});
  for (BoundedSpace& space : bounded.spaces)
    out.spaces.push_back({space.id, space.profile, std::move(space.name), std::move(space.look)});

  // The space a profile's own favourites go to: the active space when it is the profile's, else its first.
  const auto home_of = [&](ProfileId profile) -> std::optional<SpaceId> {
    std::optional<SpaceId> first;
    for (const auto& space : out.spaces) {
      if (space.profile != profile) continue;
      if (space.id == bounded.active_space) return space.id;
      if (!first) first = space.id;
    }
    return first;
  };
  std::map<ProfileId, SpaceId> sources;
  for (BoundedItem& item : bounded.items) {
    core_session::PersistedItem converted;
    converted.id = item.id;
    converted.parent = item.parent;
    if (const auto* section = std::get_if<BoundedPlacement::Space>(&item.placement.value)) {
      converted.placement = corvane_core::item::in_space(section->space, section->section);
    } else {
      const auto& favourite = std::get<BoundedPlacement::Favorites>(item.placement.value);
      std::optional<SpaceId> space = favourite.space;
      if (!space && favourite.profile) {
        space = home_of(*favourite.profile);
        if (space) sources.emplace(*favourite.profile, *space);
      }
      if (!space) continue;
      converted.placement = corvane_core::item::favorites(*space);
    }
    std::visit(
        [&](auto& kind) {
          using K = std::decay_t<decltype(kind)>;
          if constexpr (std::is_same_v<K, BoundedKind::Folder>) {
            converted.kind.value = core_session::PersistedKind::Folder{std::move(kind.name)};
          } else if constexpr (std::is_same_v<K, BoundedKind::Tab>) {
            converted.kind.value = core_session::PersistedKind::Tab{
                std::move(kind.url), std::move(kind.title), kind.zoom, kind.last_active_ms};
          } else {
            converted.kind.value = core_session::PersistedKind::BrowserTab{kind.page};
          }
        },
        item.kind.value);
    out.items.push_back(std::move(converted));
  }
  if (!sources.empty()) out.items = essentials::essential_session(out.items, out.spaces, sources);

  out.active_space = bounded.active_space;
  out.active_item = bounded.active_item;
  out.splits = std::move(bounded.splits);
  for (BoundedClosedTab& tab : bounded.recently_closed)
    out.recently_closed.push_back({tab.profile, tab.space, std::move(tab.url), std::move(tab.title), tab.zoom,
                                   tab.session_id, tab.closed_at_ms});
  return out;
}

std::optional<core_session::SessionState> decode_snapshot(std::string_view text) {
  auto bounded = decode_bounded_session(text);
  if (!bounded) return std::nullopt;
  return to_core_session(std::move(*bounded));
}

}  // namespace corvane_store::hub::session
