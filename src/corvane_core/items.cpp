#include "corvane_core/items.hpp"

#include <algorithm>
#include <limits>
#include <set>

#include "corvane_core/navigation.hpp"

namespace corvane_core::items {

namespace {

bool has_view(const Item& item) {
  const TabState* state = item.tab();
  return state != nullptr && state->has_view;
}

// Removes the identifier from a list of a map, and the list when it becomes empty.
template <class Map, class Key>
void erase_from_list(Map& lists, const Key& key, ItemId id) {
  const auto it = lists.find(key);
  if (it == lists.end()) return;
  std::erase(it->second, id);
  if (it->second.empty()) lists.erase(it);
}

// Where a tab of this kind may be moved from `from` to `to`.
bool may_move(PageKind kind, const Placement& from, const Placement& to) {
  switch (kind) {
    case PageKind::Web:
      return true;
    case PageKind::Settings:
    case PageKind::Extensions:
    case PageKind::Source:
      return item::is_space_section(from) && item::is_space_section(to) &&
             item::space_of(from) == item::space_of(to);
    case PageKind::ExtensionOwned:
      break;
  }
  return to == from;
}

// The view settles into the discarded state: nothing plays or captures in it any more.
void drop_view(TabState& state) {
  state.has_view = false;
  state.view_state = item::kViewStateDiscarded;
  state.capture.reset();
  state.playing = false;
  state.quiet_since.reset();
  state.adopted = false;
}

bool is_blank(const Url& url) {
  return url.href() == "about:blank";
}

}  // namespace

bool is_audible(const TabState& state) {
  return state.playing || state.quiet_since.has_value();
}

std::optional<Item> Items::get(ItemId id) const {
  const auto it = items_.find(id);
  if (it == items_.end()) return std::nullopt;
  return it->second;
}

std::optional<TabState> Items::tab(ItemId id) const {
  const auto it = items_.find(id);
  if (it == items_.end() || it->second.tab() == nullptr) return std::nullopt;
  return *it->second.tab();
}

std::vector<ItemId> Items::roots(const Placement& placement) const {
  const auto it = roots_.find(placement);
  return it == roots_.end() ? std::vector<ItemId>{} : it->second;
}

std::vector<ItemId> Items::children(ItemId id) const {
  const auto it = children_.find(id);
  return it == children_.end() ? std::vector<ItemId>{} : it->second;
}

std::vector<ItemId> Items::view_ids() const {
  std::vector<ItemId> out;
  for (const auto& [id, item] : items_) {
    const TabState* state = item.tab();
    if (state != nullptr && state->kind == PageKind::Web && state->has_view) out.push_back(id);
  }
  return out;
}

std::vector<ItemId> Items::retired_settings_tab_ids() const {
  std::vector<ItemId> out;  // the map's order is the identifiers' ascending order
  for (const auto& [id, item] : items_) {
    const TabState* state = item.tab();
    if (state != nullptr && state->kind == PageKind::Settings) out.push_back(id);
  }
  return out;
}

bool Items::insert(ItemDraft draft) {
  if (items_.size() >= kMaxItems || items_.contains(draft.id)) return false;
  if (draft.parent) {
    const auto parent = items_.find(*draft.parent);
    if (parent == items_.end() || !parent->second.is_folder() ||
        !(parent->second.placement == draft.placement)) {
      return false;
    }
    // The parent and every ancestor above it become the new item's ancestors.
    std::size_t ancestors = 1;
    for (std::optional<ItemId> up = parent->second.parent; up;) {
      const auto above = items_.find(*up);
      if (above == items_.end()) break;  // a damaged chain ends the walk
      if (++ancestors > kMaxAncestors) return false;
      up = above->second.parent;
    }
    children_[*draft.parent].push_back(draft.id);
  } else {
    roots_[draft.placement].push_back(draft.id);
  }
  const ItemId id = draft.id;
  items_.emplace(id, std::move(draft));
  return true;
}

bool Items::insert_root_tab(ItemId id, Placement placement, TabState state) {
  return insert(Item{std::nullopt, item::ItemKind{std::move(state)}, std::move(placement), id});
}

bool Items::insert_tab(ItemId id, Placement placement) {
  return insert_root_tab(id, std::move(placement), TabState::fresh(PageKind::Web));
}

bool Items::insert_source_tab(ItemId id, Placement placement, std::string_view title) {
  TabState state = TabState::fresh(PageKind::Source);
  state.title = item::sanitize_page_title(title);
  return insert_root_tab(id, std::move(placement), std::move(state));
}

bool Items::insert_unloaded_tab(ItemId id, Placement placement, const Url& address, std::string_view title) {
  if (!navigation::is_allowed(address)) return false;
  TabState state = TabState::fresh(PageKind::Web);
  state.url = address;
  state.title = item::sanitize_page_title(title);
  return insert_root_tab(id, std::move(placement), std::move(state));
}

bool Items::insert_extension_tab(ItemId id, Placement placement) {
  return insert_root_tab(id, std::move(placement), TabState::fresh(PageKind::ExtensionOwned));
}

void Items::unlist(const Item& item) {
  if (item.parent) {
    erase_from_list(children_, *item.parent, item.id);
  } else {
    erase_from_list(roots_, item.placement, item.id);
  }
}

std::vector<ViewEffect> Items::remove(ItemId id) {
  const auto found = items_.find(id);
  if (found == items_.end()) return {};
  unlist(found->second);

  std::vector<ViewEffect> effects;
  std::vector<ItemId> stack{id};
  while (!stack.empty()) {
    const ItemId next = stack.back();
    stack.pop_back();
    if (const auto list = children_.find(next); list != children_.end()) {
      stack.insert(stack.end(), list->second.begin(), list->second.end());
      children_.erase(list);
    }
    pending_.erase(next);
    views_.erase(next);
    const auto it = items_.find(next);
    if (it == items_.end()) continue;
    if (has_view(it->second)) effects.push_back(ViewEffect{ViewEffect::Retire{next}});
    items_.erase(it);
  }
  return effects;
}

std::vector<ViewEffect> Items::remove_for_profile(const std::pair<ProfileId, std::vector<SpaceId>>& removed) {
  const std::set<SpaceId> spaces(removed.second.begin(), removed.second.end());
  std::set<ItemId> collected;  // ascending by identifier
  for (const auto& [id, item] : items_) {
    if (spaces.contains(item::space_of(item.placement))) collected.insert(id);
  }
  if (collected.empty()) return {};

  std::vector<ViewEffect> effects;
  for (const ItemId id : collected) {
    if (has_view(items_.at(id))) effects.push_back(ViewEffect{ViewEffect::Retire{id}});
  }
  // A child outside the removed spaces under a removed folder can only come from a damaged tree; it keeps
  // its own placement and moves to that placement's roots.
  for (const ItemId id : collected) {
    const auto list = children_.find(id);
    if (list == children_.end()) continue;
    const std::vector<ItemId> orphans = std::move(list->second);
    children_.erase(list);
    for (const ItemId child : orphans) {
      const auto it = items_.find(child);
      if (collected.contains(child) || it == items_.end() || it->second.parent != id) continue;
      it->second.parent.reset();
      std::vector<ItemId>& roots = roots_[it->second.placement];
      if (std::ranges::find(roots, child) == roots.end()) roots.push_back(child);
    }
  }
  const auto drop_collected = [&](auto& lists) {
    for (auto it = lists.begin(); it != lists.end();) {
      std::erase_if(it->second, [&](ItemId id) { return collected.contains(id); });
      it = it->second.empty() ? lists.erase(it) : std::next(it);
    }
  };
  drop_collected(roots_);
  drop_collected(children_);
  for (const ItemId id : collected) {
    pending_.erase(id);
    views_.erase(id);
    items_.erase(id);
  }
  return effects;
}

bool Items::move_tab_to_root(ItemId id, const Placement& target, std::optional<ItemId> before) {
  const auto found = items_.find(id);
  if (found == items_.end() || found->second.is_folder()) return false;
  Item& moving = found->second;
  if (!may_move(std::get<TabState>(moving.kind.value).kind, moving.placement, target)) return false;
  if (before == id) return !moving.parent && moving.placement == target;
  if (before) {
    const auto anchor = items_.find(*before);
    if (anchor == items_.end() || anchor->second.parent || !(anchor->second.placement == target))
      return false;
  }
  unlist(moving);
  std::vector<ItemId>& list = roots_[target];
  const auto at = before ? std::ranges::find(list, *before) : list.end();
  list.insert(at, id);
  moving.parent.reset();
  moving.placement = target;
  return true;
}

TabState* Items::tab_state(ItemId id, std::optional<PageKind> kind) {
  const auto it = items_.find(id);
  if (it == items_.end()) return nullptr;
  TabState* state = it->second.tab();
  if (state == nullptr || (kind && state->kind != *kind)) return nullptr;
  return state;
}

const TabState* Items::tab_state(ItemId id) const {
  const auto it = items_.find(id);
  return it == items_.end() ? nullptr : it->second.tab();
}

std::uint64_t Items::next_serial() {
  // Zero never names a navigation, so the counter skips it at the start and when it wraps.
  serial_ = serial_ == 0 || serial_ == std::numeric_limits<std::uint64_t>::max() ? 1 : serial_ + 1;
  return serial_;
}

std::vector<ViewEffect> Items::navigate(ItemId id, std::string_view text) {
  std::optional<Url> address = navigation::classify(text);
  if (!address) return {};
  TabState* state = tab_state(id, PageKind::Web);
  if (state == nullptr) return {};
  const std::uint64_t serial = next_serial();
  pending_.insert_or_assign(id, PendingNavigation{address, serial});
  if (state->failure && !state->failure->covers_page) state->failure.reset();
  std::string text_form(address->href());
  if (state->has_view) return {ViewEffect{ViewEffect::Navigate{std::move(text_form), serial, id}}};
  state->has_view = true;
  views_.insert_or_assign(id, std::move(*address));
  return {ViewEffect{ViewEffect::Create{std::move(text_form), id}}};
}

std::vector<ViewEffect> Items::ensure_view(ItemId id) {
  TabState* state = tab_state(id, PageKind::Web);
  if (state == nullptr || state->has_view || !state->url) return {};
  state->has_view = true;
  views_.insert_or_assign(id, *state->url);
  return {ViewEffect{ViewEffect::Create{std::string(state->url->href()), id}}};
}

std::optional<std::uint64_t> Items::reserve_deferred_navigation(ItemId id) {
  const TabState* state = tab_state(id, PageKind::Web);
  if (state == nullptr || state->has_view || state->url) return std::nullopt;
  const std::uint64_t serial = next_serial();
  pending_.insert_or_assign(id, PendingNavigation{std::nullopt, serial});
  return serial;
}

std::optional<std::uint64_t> Items::pending_navigation_request(ItemId id) const {
  const auto it = pending_.find(id);
  if (it == pending_.end()) return std::nullopt;
  return it->second.serial;
}

bool Items::navigation_failed(ItemId id, std::uint64_t serial) {
  const auto it = pending_.find(id);
  if (it == pending_.end() || it->second.serial != serial) return false;
  pending_.erase(it);
  return true;
}

bool Items::is_refused_stand_in(ItemId id, const Url& address) const {
  const TabState* state = tab_state(id);
  if (state == nullptr || !is_blank(address)) return false;
  if (const auto it = pending_.find(id);
      it != pending_.end() && it->second.address && is_blank(*it->second.address))
    return false;
  return state->failure && state->failure->reason == item::kReasonRefused;
}

bool Items::set_committed_url(ItemId id, const Url& address) {
  if (is_refused_stand_in(id, address)) return false;
  TabState* state = tab_state(id, PageKind::Web);
  if (state == nullptr) return false;
  state->url = address;
  state->page_request.reset();
  state->failure.reset();
  pending_.erase(id);
  views_.erase(id);
  return true;
}

bool Items::set_committed_url_str(ItemId id, std::string_view text) {
  auto parsed = Url::parse(text);
  if (!parsed || !navigation::is_allowed(*parsed)) return false;
  return set_committed_url(id, *parsed);
}

bool Items::adopt_native_view(ItemId id) {
  TabState* state = tab_state(id, PageKind::Web);
  if (state == nullptr || state->has_view || state->url) return false;
  state->has_view = true;
  state->adopted = true;
  return true;
}

bool Items::adopt_extension_view(ItemId id) {
  TabState* state = tab_state(id, PageKind::ExtensionOwned);
  if (state == nullptr || state->has_view || state->url) return false;
  state->has_view = true;
  state->adopted = false;
  return true;
}

bool Items::mark_view_discarded(ItemId id) {
  // The bookkeeping goes even when the tab has no view: nothing is loading for it any more.
  pending_.erase(id);
  views_.erase(id);
  TabState* state = tab_state(id);
  if (state == nullptr || !state->has_view) return false;
  drop_view(*state);
  if (state->failure && state->failure->covers_page) state->failure.reset();
  return true;
}

std::vector<ViewEffect> Items::hibernate(ItemId id) {
  if (tab_state(id, PageKind::Web) == nullptr || !mark_view_discarded(id)) return {};
  return {ViewEffect{ViewEffect::Retire{id}}};
}

void Items::view_creation_failed(ItemId id) {
  std::optional<Url> loading;
  if (const auto it = pending_.find(id); it != pending_.end()) {
    loading = std::move(it->second.address);
    pending_.erase(it);
  }
  if (const auto it = views_.find(id); it != views_.end()) {
    if (!loading) loading = std::move(it->second);
    views_.erase(it);
  }
  TabState* state = tab_state(id);
  if (state == nullptr) return;
  drop_view(*state);
  if (state->kind == PageKind::Web && !state->failure) {
    if (!loading) loading = state->url;
    if (loading) {
      state->failure = NavigationFailure{std::move(*loading), item::kReasonViewNotCreated, 0, false, false};
    }
  }
  // A tab that never showed a page names the site it could not open; a host-less address (about:blank)
  // leaves the "Untitled" of the title rule rather than an empty title.
  if (!state->url && state->failure) state->title = item::sanitize_page_title(state->failure->url.hostname());
}

bool Items::forget_unloaded_page(ItemId id) {
  TabState* state = tab_state(id, PageKind::Web);
  if (state == nullptr) return false;
  state->url.reset();
  state->title = std::string(item::default_title(PageKind::Web));
  return true;
}

bool Items::record_navigation_failure(ItemId id, const std::optional<Url>& address, std::uint8_t reason,
                                      std::uint8_t detail, bool keep) {
  TabState* state = tab_state(id);
  if (state == nullptr) return false;
  std::optional<Url> loading;
  if (const auto it = pending_.find(id); it != pending_.end() && it->second.address) {
    loading = it->second.address;
  } else if (const auto view = views_.find(id); view != views_.end()) {
    loading = view->second;
  }
  const bool covers_page = keep && (reason == item::kReasonRefused || state->has_view);
  if (!loading && !covers_page) return false;
  std::optional<Url> failed = address ? address : loading;
  if (!failed) return false;
  state->failure = NavigationFailure{std::move(*failed), reason, detail, covers_page, false};
  return true;
}

bool Items::record_refusal(ItemId id, std::uint8_t detail, const Url& address, bool by_serial,
                           std::uint64_t serial, bool can_continue) {
  if (const auto it = pending_.find(id); it != pending_.end()) {
    bool matches = false;
    if (by_serial) {
      matches = it->second.serial == serial;
    } else {
      const auto view = views_.find(id);
      matches = (it->second.address && it->second.address->href() == address.href()) ||
                (view != views_.end() && view->second.href() == address.href());
    }
    if (!matches) return false;
  }
  if (!record_navigation_failure(id, address, item::kReasonRefused, detail, true)) return false;
  pending_.erase(id);
  tab_state(id)->failure->can_continue = can_continue;
  return true;
}

bool Items::record_failure_at(ItemId id, std::uint8_t reason, std::uint8_t detail, const Url& address) {
  TabState* state = tab_state(id);
  if (state == nullptr) return false;
  state->failure = NavigationFailure{address, reason, detail, false, false};
  return true;
}

bool Items::clear_navigation_failure(ItemId id) {
  TabState* state = tab_state(id);
  if (state == nullptr || !state->failure) return false;
  state->failure.reset();
  return true;
}

bool Items::set_page_request(ItemId id, PageRequest request) {
  TabState* state = tab_state(id, PageKind::Web);
  if (state == nullptr) return false;
  const auto is_sign_in = [](const PageRequest& r) {
    return std::holds_alternative<PageRequest::HttpAuth>(r.value);
  };
  if (state->page_request && is_sign_in(*state->page_request) && !is_sign_in(request)) return false;
  state->page_request = std::move(request);
  ++state->page_request_serial;  // wraps, as the front end only compares it for change
  return true;
}

std::optional<PageRequest> Items::take_page_request(ItemId id) {
  TabState* state = tab_state(id);
  if (state == nullptr) return std::nullopt;
  return std::exchange(state->page_request, std::nullopt);
}

bool Items::clear_blocked_popup(ItemId id) {
  TabState* state = tab_state(id);
  if (state == nullptr || !state->page_request ||
      !std::holds_alternative<PageRequest::Popup>(state->page_request->value)) {
    return false;
  }
  state->page_request.reset();
  return true;
}

bool Items::observe_audio(ItemId id, bool playing, audio::Instant now) {
  TabState* state = tab_state(id);
  if (state == nullptr || !state->has_view) return false;
  const bool was_audible = is_audible(*state);
  if (playing) {
    state->playing = true;
    state->quiet_since.reset();
  } else if (state->playing) {
    state->playing = false;
    state->quiet_since = now;
  }
  return is_audible(*state) != was_audible;
}

bool Items::silence_audio(ItemId id) {
  TabState* state = tab_state(id);
  if (state == nullptr) return false;
  const bool was_audible = is_audible(*state);
  state->playing = false;
  state->quiet_since.reset();
  return was_audible;
}

bool Items::settle_audio(ItemId id, audio::Instant now) {
  TabState* state = tab_state(id);
  if (state == nullptr) return false;
  audio::TabAudio waiting{state->quiet_since};
  if (!waiting.settle(now)) return false;
  state->quiet_since = waiting.quiet_since;
  return true;
}

bool Items::set_media_capture(ItemId id, std::optional<MediaCapture> capture) {
  TabState* state = tab_state(id);
  if (state == nullptr || state->capture == capture) return false;
  state->capture = capture;
  return true;
}

void Items::set_nav_flags(ItemId id, bool can_go_back, bool can_go_forward) {
  TabState* state = tab_state(id);
  if (state == nullptr) return;
  state->can_go_back = can_go_back;
  state->can_go_forward = can_go_forward;
}

bool Items::set_muted(ItemId id, bool muted) {
  TabState* state = tab_state(id, PageKind::Web);
  if (state == nullptr || state->muted == muted) return false;
  state->muted = muted;
  return true;
}

bool Items::set_title(ItemId id, std::string_view text) {
  TabState* state = tab_state(id);
  if (state == nullptr) return false;
  std::string title = item::sanitize_page_title(text);
  if (title == state->title) return false;
  state->title = std::move(title);
  return true;
}

}  // namespace corvane_core::items
