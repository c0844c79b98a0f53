#include "corvane_core/blocker/sites/preferences.hpp"

#include <algorithm>
#include <limits>
#include <optional>

#include "corvane_base/text.hpp"

namespace corvane_core::blocker::sites {

namespace {

using corvane_base::Result;

std::unexpected<BlockerSiteError> refuse(BlockerSiteError error) {
  return std::unexpected(error);
}

bool valid_selector(const std::string& selector) {
  return !selector.empty() && selector.size() <= kMaxSelectorBytes &&
         !corvane_base::text::has_control(selector);
}

bool valid_label(const std::string& label) {
  return label.size() <= kMaxLabelBytes && !corvane_base::text::trim_white_space(label).empty() &&
         !corvane_base::text::has_control(label);
}

PersonalHide* find_hide(SitePreferencesWire& wire, std::uint64_t id) {
  auto it =
      std::find_if(wire.hides.begin(), wire.hides.end(), [id](const PersonalHide& h) { return h.id == id; });
  return it == wire.hides.end() ? nullptr : &*it;
}

}  // namespace

void sort_paused(std::vector<BlockerSite>& paused) {
  std::sort(paused.begin(), paused.end());
  paused.erase(std::unique(paused.begin(), paused.end()), paused.end());
}

Result<void, BlockerSiteError> check_wire(const SitePreferencesWire& wire) {
  if (wire.version != kPreferencesVersion || wire.revision == 0 || wire.revision > kMaxRevision ||
      wire.next_hide_id == 0) {
    return refuse(BlockerSiteError::InvalidRule);
  }
  if (wire.paused.size() > kMaxPausedSites || wire.hides.size() > kMaxHides) {
    return refuse(BlockerSiteError::ResourceLimit);
  }
  std::uint64_t total = 0;
  for (const BlockerSite& site : wire.paused) total += site.text().size();
  std::vector<std::uint64_t> seen;
  seen.reserve(wire.hides.size());
  for (const PersonalHide& hide : wire.hides) {
    if (hide.id == 0 || hide.id >= wire.next_hide_id ||
        std::find(seen.begin(), seen.end(), hide.id) != seen.end() || !valid_selector(hide.selector) ||
        !valid_label(hide.label)) {
      return refuse(BlockerSiteError::InvalidRule);
    }
    seen.push_back(hide.id);
    total += hide.selector.size() + hide.site.text().size() + hide.label.size();
  }
  if (total > kMaxPreferenceBytes) return refuse(BlockerSiteError::ResourceLimit);
  return {};
}

BlockerSitePreferences::BlockerSitePreferences() {
  wire_.version = kPreferencesVersion;
  wire_.revision = 1;
  wire_.next_hide_id = 1;
}

Result<BlockerSitePreferences, BlockerSiteError> BlockerSitePreferences::try_from(SitePreferencesWire wire) {
  sort_paused(wire.paused);
  TRY(check_wire(wire));
  BlockerSitePreferences preferences;
  preferences.wire_ = std::move(wire);
  return preferences;
}

bool BlockerSitePreferences::is_paused(const BlockerSite& site) const {
  return std::binary_search(wire_.paused.begin(), wire_.paused.end(), site);
}

Result<BlockerSitePreferences, BlockerSiteError> BlockerSitePreferences::changed(
    const SitePreferenceChange& change) const {
  SitePreferencesWire next = wire_;
  bool altered = true;
  if (const auto* set_paused = std::get_if<SitePreferenceChange::SetPaused>(&change.value)) {
    auto it = std::lower_bound(next.paused.begin(), next.paused.end(), set_paused->site);
    const bool present = it != next.paused.end() && *it == set_paused->site;
    if (present == set_paused->paused) {
      altered = false;
    } else if (set_paused->paused) {
      next.paused.insert(it, set_paused->site);
    } else {
      next.paused.erase(it);
    }
  } else if (const auto* remove = std::get_if<SitePreferenceChange::RemoveHide>(&change.value)) {
    PersonalHide* hide = find_hide(next, remove->id);
    if (hide == nullptr) return refuse(BlockerSiteError::UnknownRule);
    next.hides.erase(next.hides.begin() + (hide - next.hides.data()));
  } else {
    // The hide to enable or disable; an added hide that matches none has none.
    std::optional<std::uint64_t> id;
    bool enabled = true;
    if (const auto* set_enabled = std::get_if<SitePreferenceChange::SetHideEnabled>(&change.value)) {
      id = set_enabled->id;
      enabled = set_enabled->enabled;
    } else {
      const PersonalHide& added = std::get<SitePreferenceChange::AddHide>(change.value).hide;
      auto same = std::find_if(next.hides.begin(), next.hides.end(), [&](const PersonalHide& h) {
        return h.site == added.site && h.selector == added.selector;
      });
      if (same == next.hides.end()) {
        if (next.next_hide_id == std::numeric_limits<std::uint64_t>::max()) {
          return refuse(BlockerSiteError::RevisionExhausted);
        }
        PersonalHide hide = added;
        hide.id = next.next_hide_id++;
        next.hides.push_back(std::move(hide));
      } else {
        id = same->id;
      }
    }
    if (id) {
      PersonalHide* hide = find_hide(next, *id);
      if (hide == nullptr) return refuse(BlockerSiteError::UnknownRule);
      if (hide->enabled == enabled) {
        altered = false;
      } else {
        hide->enabled = enabled;
      }
    }
  }
  if (!altered) return *this;
  if (next.revision >= kMaxRevision) return refuse(BlockerSiteError::RevisionExhausted);
  ++next.revision;
  return try_from(std::move(next));
}

}  // namespace corvane_core::blocker::sites
