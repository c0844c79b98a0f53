#include "corvane_app/actor/timers.hpp"

#include <algorithm>
#include <utility>

namespace corvane_app::actor::timers {

namespace {

std::optional<Instant> earlier(std::optional<Instant> a, std::optional<Instant> b) {
  if (!a) return b;
  if (!b) return a;
  return std::min(*a, *b);
}

template <class Map>
typename Map::iterator earliest_entry(Map& map) {
  return std::min_element(map.begin(), map.end(),
                          [](const auto& a, const auto& b) { return a.second.at < b.second.at; });
}

template <class Map>
std::optional<Instant> earliest_of(const Map& map) {
  std::optional<Instant> result;
  for (const auto& [key, entry] : map) result = earlier(result, entry.at);
  return result;
}

}  // namespace

template <class F>
void TimerState::change(bool wakes, F&& f) {
  bool armed = false;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    armed = f();
  }
  if (wakes && armed) wake_.notify_one();
}

void TimerState::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    pump_.reset();
    session_save_.reset();
    focus_.reset();
    tab_audio_.reset();
    visit_titles_.reset();
    blocker_.reset();
    page_permission_.reset();
    favicon_.clear();
    presentation_retry_.clear();
    tab_.clear();
    views_.clear();
    profile_deletion_.clear();
    blocker_hold_.clear();
    blocker_startup_.clear();
  }
  wake_.notify_all();
}

bool TimerState::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

std::optional<Instant> TimerState::earliest() const {
  std::lock_guard lock(mutex_);
  return earliest_locked();
}

std::optional<Instant> TimerState::earliest_locked() const {
  std::optional<Instant> result = pump_;
  for (auto single : {session_save_, focus_, tab_audio_, visit_titles_}) result = earlier(result, single);
  for (const auto* map : {&favicon_, &presentation_retry_, &tab_, &views_, &profile_deletion_, &blocker_hold_,
                          &blocker_startup_}) {
    result = earlier(result, earliest_of(*map));
  }
  if (blocker_) result = earlier(result, blocker_->at);
  if (page_permission_) result = earlier(result, page_permission_->at);
  return result;
}

void TimerState::wait(std::optional<Instant> until) {
  std::unique_lock lock(mutex_);
  if (closed_) return;
  if (until) {
    wake_.wait_until(lock, *until);
  } else {
    wake_.wait(lock);
  }
}

void TimerState::wait_next(Instant tick) {
  std::unique_lock lock(mutex_);
  if (closed_) return;
  wake_.wait_until(lock, earlier(earliest_locked(), tick).value_or(tick));
}

std::optional<TimerState::Due> TimerState::take_due(Instant now) {
  std::lock_guard lock(mutex_);
  if (closed_) return std::nullopt;
  auto due = [now](const std::optional<Instant>& at) { return at && *at <= now; };

  if (due(pump_)) {
    pump_.reset();
    return Due{Pump{}, [](TimerState& s, Instant at) { arm_coalesced_deadline(s, at); }};
  }
  if (due(session_save_)) {
    session_save_.reset();
    return Due{SessionSaveDeadline{}, [](TimerState& s, Instant at) { arm_session_save_deadline(s, at); }};
  }
  if (due(focus_)) {
    focus_.reset();
    return Due{FocusDeadline{}, [](TimerState& s, Instant at) { arm_focus_deadline(s, at); }};
  }
  if (due(tab_audio_)) {
    tab_audio_.reset();
    return Due{TabAudioDeadline{}, [](TimerState& s, Instant at) { arm_tab_audio_deadline(s, at); }};
  }
  if (due(visit_titles_)) {
    visit_titles_.reset();
    return Due{VisitTitleDeadline{}, [](TimerState& s, Instant at) { arm_engine_event_deadline(s, at); }};
  }

  // The keyed maps, each by its earliest entry.
  auto take = [now](std::map<Key, Keyed>& map) -> std::optional<std::pair<Key, Keyed>> {
    if (map.empty()) return std::nullopt;
    auto it = earliest_entry(map);
    if (it->second.at > now) return std::nullopt;
    std::pair<Key, Keyed> taken = *it;
    map.erase(it);
    return taken;
  };
  if (auto e = take(favicon_)) {
    auto [key, entry] = *e;
    auto code = static_cast<std::uint8_t>(entry.number);
    return Due{FaviconDeadline{key, code},
               [key, code](TimerState& s, Instant at) { arm_favicon_deadline(s, key, code, at); }};
  }
  if (auto e = take(presentation_retry_)) {
    auto [key, entry] = *e;
    return Due{PresentationRetryDeadline{key, entry.number, entry.second},
               [key, entry](TimerState& s, Instant at) {
                 arm_presentation_retry_deadline(s, key, entry.number, at, entry.second);
               }};
  }
  if (auto e = take(tab_)) {
    auto [key, entry] = *e;
    return Due{TabDeadline{key, entry.number},
               [key, entry](TimerState& s, Instant at) { arm_tab_deadline(s, key, entry.number, at); }};
  }
  if (auto e = take(views_)) {
    auto key = e->first;
    return Due{SettleViews{key}, [key](TimerState& s, Instant at) { arm_view_deadline(s, key, at); }};
  }
  if (auto e = take(profile_deletion_)) {
    auto [key, entry] = *e;
    return Due{ProfileDeletionDeadline{key, entry.number}, [key, entry](TimerState& s, Instant at) {
                 arm_profile_deletion_deadline(s, key, entry.number, at);
               }};
  }
  if (auto e = take(blocker_hold_)) {
    auto [key, entry] = *e;
    return Due{ContentPolicyHoldDeadline{key, entry.number}, [key, entry](TimerState& s, Instant at) {
                 arm_blocker_hold_deadline(s, key, entry.number, at);
               }};
  }
  if (auto e = take(blocker_startup_)) {
    auto [key, entry] = *e;
    return Due{ContentPolicyStartupDeadline{key, entry.number}, [key, entry](TimerState& s, Instant at) {
                 arm_blocker_startup_deadline(s, key, entry.number, at);
               }};
  }
  if (blocker_ && blocker_->at <= now) {
    BlockerDeadline taken = *blocker_;
    blocker_.reset();
    return Due{ContentPolicyDeadline{taken.key, taken.code},
               [taken](TimerState& s, Instant at) { arm_blocker_deadline(s, taken.key, taken.code, at); }};
  }
  if (page_permission_ && page_permission_->at <= now) {
    PromptIdentity prompt = page_permission_->prompt;
    page_permission_.reset();
    return Due{PagePermissionDeadline{prompt},
               [prompt](TimerState& s, Instant at) { arm_page_permission_deadline(s, prompt, at); }};
  }
  return std::nullopt;
}

// --- Arming ----------------------------------------------------------------------------------------------

void arm_coalesced_deadline(TimerState& state, std::optional<Instant> at) {
  bool changed = false;
  {
    std::lock_guard lock(state.mutex_);
    changed = state.pump_ != at;
    state.pump_ = at;
  }
  if (changed) state.wake_.notify_one();
}

void arm_session_save_deadline(TimerState& state, Instant at) {
  state.change(true, [&] { return state.session_save_ = at, true; });
}

void arm_focus_deadline(TimerState& state, Instant at) {
  state.change(true, [&] { return state.focus_ = at, true; });
}

void arm_tab_audio_deadline(TimerState& state, Instant at) {
  state.change(true, [&] { return state.tab_audio_ = earlier(state.tab_audio_, at), true; });
}

void arm_engine_event_deadline(TimerState& state, Instant at) {
  state.change(true, [&] { return state.visit_titles_ = earlier(state.visit_titles_, at), true; });
}

void arm_blocker_deadline(TimerState& state, std::uint64_t key, std::uint8_t code, Instant at) {
  state.change(true, [&] {
    auto& pending = state.blocker_;
    if (!pending || key > pending->key) {
      pending = TimerState::BlockerDeadline{at, key, code};
      return true;
    }
    if (key == pending->key && at < pending->at) {
      pending->at = at;
      return true;
    }
    return false;
  });
}

void clear_blocker_deadline(TimerState& state, std::uint64_t key) {
  state.change(false, [&] {
    if (state.blocker_ && state.blocker_->key == key) state.blocker_.reset();
    return false;
  });
}

void arm_page_permission_deadline(TimerState& state, PromptIdentity prompt, Instant at) {
  state.change(true, [&] {
    return state.page_permission_ = TimerState::PermissionDeadline{at, prompt}, true;
  });
}

void arm_favicon_deadline(TimerState& state, Key key, std::uint8_t code, Instant at) {
  state.change(true, [&] { return state.favicon_[key] = {at, code, {}}, true; });
}

void cancel_favicon_deadline(TimerState& state, Key key) {
  state.change(false, [&] { return state.favicon_.erase(key), false; });
}

void arm_presentation_retry_deadline(TimerState& state, Key key, std::uint64_t generation, Instant at,
                                     Instant hard_deadline) {
  state.change(true, [&] {
    auto [it, inserted] =
        state.presentation_retry_.try_emplace(key, TimerState::Keyed{at, generation, hard_deadline});
    if (inserted) return true;
    if (it->second.number != generation) return false;
    it->second.at = std::min(it->second.at, at);
    it->second.second = std::min(it->second.second, hard_deadline);
    return true;
  });
}

void cancel_presentation_deadline(TimerState& state, Key key) {
  state.change(false, [&] { return state.presentation_retry_.erase(key), false; });
}

void arm_tab_deadline(TimerState& state, Key tab, std::uint64_t generation, Instant at) {
  state.change(true, [&] { return state.tab_[tab] = {at, generation, {}}, true; });
}

void cancel_tab_deadline(TimerState& state, Key tab) {
  state.change(false, [&] { return state.tab_.erase(tab), false; });
}

void arm_view_deadline(TimerState& state, Key view, Instant at) {
  state.change(true, [&] {
    if (!state.views_.contains(view) && state.views_.size() >= kMaxViewDeadlines) return false;
    state.views_[view] = {at, 0, {}};
    return true;
  });
}

void cancel_tab_deadline_b(TimerState& state, Key view) {
  state.change(false, [&] { return state.views_.erase(view), false; });
}

void arm_profile_deletion_deadline(TimerState& state, Key profile, std::uint64_t generation, Instant at) {
  state.change(true, [&] { return state.profile_deletion_[profile] = {at, generation, {}}, true; });
}

void cancel_profile_deletion_deadline(TimerState& state, Key profile) {
  state.change(false, [&] { return state.profile_deletion_.erase(profile), false; });
}

void arm_blocker_hold_deadline(TimerState& state, Key profile, std::uint64_t generation, Instant at) {
  state.change(true, [&] { return state.blocker_hold_[profile] = {at, generation, {}}, true; });
}

void cancel_blocker_hold_deadline(TimerState& state, Key profile) {
  state.change(false, [&] { return state.blocker_hold_.erase(profile), false; });
}

void arm_blocker_startup_deadline(TimerState& state, Key profile, std::uint64_t generation, Instant at) {
  state.change(true, [&] { return state.blocker_startup_[profile] = {at, generation, {}}, true; });
}

void cancel_blocker_startup_deadline(TimerState& state, Key profile) {
  state.change(false, [&] { return state.blocker_startup_.erase(profile), false; });
}

}  // namespace corvane_app::actor::timers
