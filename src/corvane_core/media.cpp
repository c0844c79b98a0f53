#include "corvane_core/media.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "corvane_base/text.hpp"
#include "corvane_core/item.hpp"
#include "corvane_json/record.hpp"

namespace corvane_core::media {

namespace {

// 1 to 16 hexadecimal digits, either case.
bool valid_key(std::string_view text) {
  return !text.empty() && text.size() <= kMaxKeyChars && std::ranges::all_of(text, [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}

std::optional<MediaSnapshot> snapshot_of(MediaObjectWire wire) {
  const std::uint8_t flags[] = {wire.playing, wire.waiting, wire.ended, wire.can_pip, wire.in_pip};
  if (!valid_key(wire.item) || std::ranges::any_of(flags, [](std::uint8_t f) { return f > 1; }) ||
      !std::isfinite(wire.position) || !std::isfinite(wire.rate)) {
    return std::nullopt;
  }
  MediaSnapshot out;
  if (wire.duration && *wire.duration > 0 && std::isfinite(*wire.duration) &&
      *wire.duration <= kMaxDurationSeconds)
    out.duration = wire.duration;
  out.position = std::clamp(wire.position, 0.0, out.duration.value_or(kMaxDurationSeconds));
  out.rate = std::clamp(wire.rate, 0.0, kMaxRate);
  out.title = clean_label(wire.title);
  out.artist = clean_label(wire.artist);
  out.item = std::move(wire.item);
  out.playing = wire.playing == 1;
  out.waiting = wire.waiting == 1;
  out.ended = wire.ended == 1;
  out.can_pip = wire.can_pip == 1;
  out.in_pip = wire.in_pip == 1;
  return out;
}

}  // namespace

std::string clean_label(std::string_view text) {
  std::string joined;
  bool gap = false;  // a separator was met since the last word character
  for (std::size_t pos = 0; pos < text.size();) {
    const corvane_base::text::DecodedChar c = corvane_base::text::decode_char(text, pos);
    if (corvane_base::text::is_white_space(c.value) || corvane_base::text::is_control(c.value)) {
      gap = true;
    } else {
      if (gap && !joined.empty()) joined += ' ';
      gap = false;
      joined.append(text.substr(pos, c.size));
    }
    pos += c.size;
  }
  return std::string(corvane_base::text::cut_to_chars(joined, kMaxLabelChars));
}

std::optional<MediaReport> parse_report(std::string_view text) {
  if (text.size() > kMaxReportBytes) return std::nullopt;
  auto wire = corvane_json::from_text<MediaReportWire>(text);
  if (!wire || !valid_key(wire->key)) return std::nullopt;
  MediaReport report{std::move(wire->key), std::nullopt};
  if (!wire->media) return report;
  report.media = snapshot_of(std::move(*wire->media));
  if (!report.media) return std::nullopt;
  return report;
}

double MediaSnapshot::position_after(double elapsed) const {
  double advance = 0;
  if (std::isfinite(elapsed) && playing && !waiting && elapsed > 0) advance = elapsed * rate;
  const double estimate = position + advance;
  return duration ? std::min(estimate, *duration) : estimate;
}

bool MediaPlayers::observe(ItemId tab, std::optional<MediaSnapshot> media, Instant observed_at) {
  if (!media) return forget(tab);
  auto it = players_.find(tab);
  const bool is_new = it == players_.end();
  if (is_new) it = players_.emplace(tab, MediaPlayer{*media, std::nullopt, observed_at, 0}).first;
  MediaPlayer& player = it->second;
  bool started = false;
  if (media->playing) {
    // Resuming counts as a start; playing on, or a new report of the same item, does not.
    if (!(player.started != 0 && player.snapshot.playing && player.snapshot.item == media->item)) {
      player.started = ++starts_;
      started = true;
    }
    if (player.dismissed && *player.dismissed != media->item) player.dismissed.reset();
  }
  // Every field of a snapshot is shown (or moves the shown position), so any difference is a change.
  const bool changed = is_new || started || !(player.snapshot == *media);
  player.snapshot = std::move(*media);
  player.observed_at = observed_at;
  return changed;
}

bool MediaPlayers::forget(ItemId tab) {
  return players_.erase(tab) > 0;
}

bool MediaPlayers::dismiss(ItemId tab) {
  const auto it = players_.find(tab);
  if (it == players_.end()) return false;
  MediaPlayer& player = it->second;
  if (player.dismissed == player.snapshot.item) return false;
  player.dismissed = player.snapshot.item;
  return true;
}

std::optional<MediaPlayer> MediaPlayers::get(ItemId tab) const {
  const auto it = players_.find(tab);
  if (it == players_.end()) return std::nullopt;
  return it->second;
}

std::optional<ShownPlayer> MediaPlayers::shown(const items::Items& items, const spaces::Spaces& spaces,
                                               const windows::Windows& windows, ProfileId profile) const {
  const auto on_screen = [&](ItemId tab) {
    return std::ranges::any_of(windows.order(), [&](windows::WindowId id) {
      const auto window = windows.get(id);
      return window && (window->active == tab || (window->split && window->split->contains(tab)));
    });
  };
  const std::pair<const ItemId, MediaPlayer>* best = nullptr;
  for (const auto& entry : players_) {
    const auto& [tab, player] = entry;
    if (player.started == 0 || player.snapshot.ended || player.dismissed) continue;
    if (best != nullptr && player.started <= best->second.started) continue;
    const auto state = items.tab(tab);
    if (!state || state->kind != item::PageKind::Web || !state->has_view) continue;
    const auto space = spaces.get(item::space_of(items.get(tab)->placement));
    if (!space || space->profile != profile || on_screen(tab)) continue;
    best = &entry;
  }
  if (best == nullptr) return std::nullopt;
  return ShownPlayer{best->first, best->second.snapshot, best->second.observed_at};
}

}  // namespace corvane_core::media
