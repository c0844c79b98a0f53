#pragma once
// Time and focus. Time tracking: which site of which profile is in front, for how long and how often it was
// visited, summed per hour (Tracker, Ledger, TimeQuery, normalize_site). Focus sessions: focus phases and
// breaks on a fixed grid, during which chosen sites are blocked except for short allowances (FocusSession,
// FocusGate, site_covers). The shell owns these values and drives them with the current time; the store keeps
// the hourly totals and the session; the engine receives the gate.
//
// Times are milliseconds since the Unix epoch (signed 64-bit) unless a monotonic instant is named. Sums that
// real clocks cannot overflow stop or saturate instead of wrapping.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "corvane_core/ids.hpp"
#include "corvane_core/time.records.hpp"

namespace corvane_core::time {

using ids::ProfileId;

inline constexpr std::int64_t kMsPerMinute = 60'000;
inline constexpr std::int64_t kMsPerHour = 3'600'000;
inline constexpr std::int64_t kAllowanceMs = 300'000;
inline constexpr std::size_t kMaxAllowances = 32;
inline constexpr std::size_t kMaxLedgerKeys = 4096;
inline constexpr std::size_t kMaxSiteBytes = 253;

// Whether `host` is the rule's site or a subdomain of it (byte-wise).
bool site_covers(std::string_view rule, std::string_view host);

// The site of a typed text or address: the bare lower-case domain of an http or https address, without
// trailing dots and one leading "www."; none for anything else (IP addresses, single labels, other schemes).
std::optional<std::string> normalize_site(std::string_view text);

// --- Focus sessions -------------------------------------------------------------------------------------

// A site that may be opened despite the gate until `until_ms`. A session keeps its allowances in their stored
// form, a [site, until_ms] pair.
struct FocusAllowance {
  std::string site;
  std::int64_t until_ms = 0;
  friend bool operator==(const FocusAllowance&, const FocusAllowance&) = default;
};

// A snapshot the engine uses to refuse navigations during a focus phase.
struct FocusGate {
  std::vector<std::string> blocked;
  std::vector<FocusAllowance> allowances;

  // Whether a navigation to `host` is refused at now_ms: a blocked site covers it and no running allowance
  // does. Trailing dots and ASCII case of the host do not matter.
  bool blocks(std::string_view host, std::int64_t now_ms) const;
  friend bool operator==(const FocusGate&, const FocusGate&) = default;
};

struct FocusEvent {
  struct PhaseChange {
    FocusPhase from;
    FocusPhase to;
    friend bool operator==(const PhaseChange&, const PhaseChange&) = default;
  };
  struct Ended {
    friend bool operator==(const Ended&, const Ended&) = default;
  };
  std::variant<PhaseChange, Ended> value;
  friend bool operator==(const FocusEvent&, const FocusEvent&) = default;
};

// Reported when a session ends.
struct FocusSummary {
  std::int64_t started_ms = 0;
  std::int64_t ended_ms = 0;
  std::int64_t focused_ms = 0;
  std::uint32_t rounds = 0;
  friend bool operator==(const FocusSummary&, const FocusSummary&) = default;
};

struct FocusAdvance {
  std::vector<FocusEvent> events;
  // Present when the session finished; the shell then drops it.
  std::optional<FocusSummary> summary;
};

// Break lengths in minutes for a focus phase of `minutes`: minutes / 5 clamped to 3..20, and the long break
// min(3 x short, 30).
std::int64_t short_break_minutes(std::uint16_t minutes);
std::int64_t long_break_minutes(std::uint16_t minutes);

// Focus time at now_ms: the completed phases plus the elapsed part of a running focus phase.
std::int64_t focused_ms(const FocusSession& session, std::int64_t now_ms);
// The gate while a focus phase runs and some site is blocked; none otherwise.
std::optional<FocusGate> gate(const FocusSession& session, const std::vector<std::string>& blocked,
                              std::int64_t now_ms);
// Lets `site` through for five minutes, never beyond the focus phase. Refused outside a focus phase and when
// 32 allowances still run.
bool allow(FocusSession& session, std::string_view site, std::int64_t now_ms);
// Drops expired allowances and walks through every phase end already passed, so the phases stay on the
// plan's grid however late the shell comes back.
FocusAdvance advance(FocusSession& session, std::int64_t now_ms);

// --- Time tracking --------------------------------------------------------------------------------------

// floor(time_ms / 3,600,000).
std::int64_t hour_of(std::int64_t time_ms);

struct LedgerTotals {
  std::int64_t spent_ms = 0;  // saturating
  std::uint32_t visits = 0;   // saturating
  friend bool operator==(const LedgerTotals&, const LedgerTotals&) = default;
};

struct LedgerEntry {
  std::optional<std::string> site;
  std::int64_t hour = 0;
  std::int64_t spent_ms = 0;
  std::uint32_t visits = 0;
  friend bool operator==(const LedgerEntry&, const LedgerEntry&) = default;
};

// One stretch of time in front, closed by Tracker::set.
struct TrackedInterval {
  ProfileId profile;
  std::optional<std::string> site;
  std::int64_t end_ms = 0;
  // At least 1.
  std::int64_t duration_ms = 0;
  friend bool operator==(const TrackedInterval&, const TrackedInterval&) = default;
};

// Hourly totals held in memory until the shell writes them. At most 4,096 keys: an update that would add a
// key beyond that is dropped.
class Ledger {
 public:
  void open(ProfileId profile, const std::optional<std::string>& site, std::int64_t at_ms);
  // Spreads the duration backwards from end_ms over the hours it covers.
  void spend(const TrackedInterval& interval);
  void restore(ProfileId profile, const std::vector<LedgerEntry>& entries);
  // Removes the profile's totals and returns them by hour, a site's entries in byte order before the entry
  // without a site.
  std::vector<LedgerEntry> take(ProfileId profile);
  // The profiles with totals, sorted, each once.
  std::vector<ProfileId> profiles() const;
  std::size_t size() const { return totals_.size(); }

 private:
  // The empty-site flag orders an hour's site entries before its entry without a site.
  using Key = std::tuple<ProfileId, std::int64_t, bool, std::string>;
  LedgerTotals* slot(ProfileId profile, std::int64_t hour, const std::optional<std::string>& site);
  std::map<Key, LedgerTotals> totals_;
};

// What the front tab shows: a profile, with the site when the page has one.
struct TrackTarget {
  ProfileId profile;
  std::optional<std::string> site;
  friend bool operator==(const TrackTarget&, const TrackTarget&) = default;
};

struct TrackerChange {
  // A visit to count.
  std::optional<std::pair<ProfileId, std::string>> opened;
  std::optional<TrackedInterval> closed;
  friend bool operator==(const TrackerChange&, const TrackerChange&) = default;
};

class Tracker {
 public:
  using Instant = std::chrono::steady_clock::time_point;

  // Moves tracking to `target` (none: not tracking), closing the current interval.
  TrackerChange set(const std::optional<TrackTarget>& target, Instant now, std::int64_t now_ms);
  // Forgets the profile's last site; stops tracking it without closing an interval.
  void forget(ProfileId profile);

  const std::optional<TrackTarget>& current() const { return current_; }

 private:
  std::optional<TrackTarget> current_;
  Instant started_{};
  std::map<ProfileId, std::string> last_site_;
};

// A request for a time report: `bucket_hours` 1 or 24, `buckets` 1 to 31, |from_hour| at most 2^40 - 1, and a
// site filter of 1 to 253 bytes when present.
struct TimeQuery {
  std::optional<std::string> site;
  std::int64_t from_hour = 0;
  std::uint32_t bucket_hours = 1;
  std::uint32_t buckets = 1;

  bool valid() const;
  friend bool operator==(const TimeQuery&, const TimeQuery&) = default;
};

// --- What the store answers: time reports and focus days ------------------------------------------------

// Milliseconds of one span: on sites, and on no site (browser pages and the like).
struct TimeSplit {
  std::int64_t site_ms = 0;
  std::int64_t other_ms = 0;
  friend bool operator==(const TimeSplit&, const TimeSplit&) = default;
};

// One site of a report's period.
struct TimeSiteTotal {
  std::string site;
  std::int64_t spent_ms = 0;
  // Saturating at the largest 32-bit value.
  std::uint32_t opens = 0;
  // The site's milliseconds per bucket; only the first four sites of a report carry it, the rest leave it
  // empty.
  std::vector<std::int64_t> series;
  friend bool operator==(const TimeSiteTotal&, const TimeSiteTotal&) = default;
};

// A TimeQuery's answer: one split per bucket, the split of the equally long period before, and at most 50
// sites with time or opens, most time first (ties by site).
struct TimeReport {
  std::vector<TimeSplit> buckets;
  TimeSplit previous;
  std::vector<TimeSiteTotal> sites;
  friend bool operator==(const TimeReport&, const TimeReport&) = default;
};

// The focus sessions recorded under one local day (days since the Unix epoch).
struct FocusDayTotal {
  std::int64_t day = 0;
  std::int64_t focused_ms = 0;
  std::uint32_t sessions = 0;
  std::uint32_t completed = 0;
  friend bool operator==(const FocusDayTotal&, const FocusDayTotal&) = default;
};

}  // namespace corvane_core::time
