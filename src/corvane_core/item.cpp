#include "corvane_core/item.hpp"

#include <tuple>

#include "corvane_base/text.hpp"

namespace corvane_core::item {

namespace text = corvane_base::text;

namespace {

// The sort key of a placement: the variant, the space, and for a section its number (favorites have none).
std::tuple<std::size_t, SpaceId, int> placement_key(const Placement& placement) {
  if (const auto* section = std::get_if<Placement::Space>(&placement.value)) {
    return {1, section->space, static_cast<int>(section->section)};
  }
  return {0, std::get<Placement::Favorites>(placement.value).space, -1};
}

bool allowed_in_title(char32_t c) {
  return !text::is_control(c) && !text::is_bidi_format(c);
}

}  // namespace

bool PlacementLess::operator()(const Placement& a, const Placement& b) const {
  return placement_key(a) < placement_key(b);
}

Placement favorites(SpaceId space) {
  return Placement{Placement::Favorites{space}};
}

Placement in_space(SpaceId space, SpaceSection section) {
  return Placement{Placement::Space{space, section}};
}

bool is_space_section(const Placement& placement) {
  return std::holds_alternative<Placement::Space>(placement.value);
}

SpaceId space_of(const Placement& placement) {
  return std::get<0>(placement_key(placement)) == 1 ? std::get<Placement::Space>(placement.value).space
                                                    : std::get<Placement::Favorites>(placement.value).space;
}

PageKind page_kind_of(BrowserOwnedTab page) {
  switch (page) {
    case BrowserOwnedTab::Settings:
      return PageKind::Settings;
    case BrowserOwnedTab::Extensions:
      return PageKind::Extensions;
    case BrowserOwnedTab::Source:
      break;
  }
  return PageKind::Source;
}

std::optional<BrowserOwnedTab> browser_page(PageKind kind) {
  switch (kind) {
    case PageKind::Settings:
      return BrowserOwnedTab::Settings;
    case PageKind::Extensions:
      return BrowserOwnedTab::Extensions;
    case PageKind::Source:
      return BrowserOwnedTab::Source;
    case PageKind::Web:
    case PageKind::ExtensionOwned:
      break;
  }
  return std::nullopt;
}

std::string_view default_title(PageKind kind) {
  switch (kind) {
    case PageKind::Settings:
      return "Settings";
    case PageKind::Extensions:
      return "Extensions";
    case PageKind::Source:
      return "Page Source";
    case PageKind::Web:
      return "New Tab";
    case PageKind::ExtensionOwned:
      break;
  }
  return "Extension";
}

std::string sanitize_page_title(std::string_view title) {
  std::string out = text::strip_control_and_bidi(title);
  out.resize(text::cut_to_chars(out, kMaxTitleChars).size());
  if (out.empty()) return std::string(kUntitled);
  return out;
}

bool page_title_is_sanitized(std::string_view title) {
  if (title.empty() || !text::is_valid_utf8(title)) return false;
  std::size_t chars = 0;
  for (std::size_t pos = 0; pos < title.size(); ++chars) {
    const text::DecodedChar c = text::decode_char(title, pos);
    if (!allowed_in_title(c.value) || chars >= kMaxTitleChars) return false;
    pos += c.size;
  }
  return true;
}

TabState TabState::fresh(PageKind kind) {
  TabState state;
  state.kind = kind;
  state.title = std::string(default_title(kind));
  return state;
}

}  // namespace corvane_core::item
