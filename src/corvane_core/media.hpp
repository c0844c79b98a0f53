#pragma once
// What the browser knows of media playing in its tabs, and which tab's media the sidebar's player shows:
// that of the tab that most recently started playing and is not on screen. The page script's report is
// read into a checked, clamped snapshot; times come from the caller's monotonic clock.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "corvane_core/ids.hpp"
#include "corvane_core/items.hpp"
#include "corvane_core/media.records.hpp"
#include "corvane_core/spaces.hpp"
#include "corvane_core/windows.hpp"

namespace corvane_core::media {

using ids::ItemId;
using ids::ProfileId;
using Instant = std::chrono::steady_clock::time_point;

inline constexpr std::size_t kMaxReportBytes = 4096;
inline constexpr std::size_t kMaxKeyChars = 16;
inline constexpr double kMaxDurationSeconds = 86'400;  // one day
inline constexpr double kMaxRate = 16;
inline constexpr std::size_t kMaxLabelChars = 200;

struct MediaSnapshot {
  std::optional<double> duration;  // seconds: positive, finite, at most a day
  std::string title;               // cleaned, at most 200 characters
  std::string artist;
  std::string item;     // the key of what plays
  double position = 0;  // seconds, 0 to the duration (a day without one)
  double rate = 0;      // 0 to 16
  bool playing = false;
  bool waiting = false;
  bool ended = false;
  bool can_pip = false;
  bool in_pip = false;

  // The position estimated `elapsed` seconds after the snapshot arrived: it moves only while playing and
  // not waiting, and never past the duration.
  double position_after(double elapsed) const;

  friend bool operator==(const MediaSnapshot&, const MediaSnapshot&) = default;
};

struct MediaReport {
  std::string key;                     // the page's change key
  std::optional<MediaSnapshot> media;  // none when the page has no media

  friend bool operator==(const MediaReport&, const MediaReport&) = default;
};

// The report, or nothing when the text is over 4096 bytes, is not a report, or breaks a rule.
std::optional<MediaReport> parse_report(std::string_view text);
// White space and control characters collapse to single spaces between words; at most 200 characters.
std::string clean_label(std::string_view text);

struct MediaPlayer {
  MediaSnapshot snapshot;
  std::optional<std::string> dismissed;  // the item whose player the person dismissed
  Instant observed_at;                   // when the snapshot arrived
  std::uint64_t started = 0;             // the start counter at the tab's last start; 0 before any

  friend bool operator==(const MediaPlayer&, const MediaPlayer&) = default;
};

// The player the sidebar shows: its tab, snapshot and arrival time.
struct ShownPlayer {
  ItemId tab;
  MediaSnapshot snapshot;
  Instant observed_at;

  friend bool operator==(const ShownPlayer&, const ShownPlayer&) = default;
};

class MediaPlayers {
 public:
  // Stores the tab's latest snapshot (none forgets the tab); answers whether anything the player shows
  // changed. Playing after not playing, or a new item while playing, is a start.
  bool observe(ItemId tab, std::optional<MediaSnapshot> media, Instant observed_at);
  bool forget(ItemId tab);
  // Hides the tab's player until the tab plays another item; answers whether the dismissal changed.
  bool dismiss(ItemId tab);
  std::optional<MediaPlayer> get(ItemId tab) const;
  // The most recently started player of the profile that is playing off screen: not ended, not dismissed,
  // a web tab with a view in a space of the profile, neither the active tab nor in the split view of any
  // window.
  std::optional<ShownPlayer> shown(const items::Items& items, const spaces::Spaces& spaces,
                                   const windows::Windows& windows, ProfileId profile) const;

  std::uint64_t starts() const { return starts_; }

 private:
  std::map<ItemId, MediaPlayer> players_;
  std::uint64_t starts_ = 0;
};

}  // namespace corvane_core::media
