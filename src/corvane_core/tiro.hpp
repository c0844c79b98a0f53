#pragma once
// The tiro home of one profile: the prayer city with its calculation settings, the reminder settings, a
// counter with one step of undo and a show flag. The store keeps one state per profile and changes it only
// through `apply`, against the revision the sender saw. The prayer times themselves are computed by the front
// end; the core only checks the list of reminder times before the desktop schedules it. No clock is read
// here: every time is passed in, as seconds since the Unix epoch.
//
// The request-id rule lives here too, since the calls of several front-end features share it: a change
// carries an id so that the store can recognise a repeated request.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "corvane_base/error.hpp"
#include "corvane_core/tiro.records.hpp"

namespace corvane_core::tiro {

inline constexpr std::uint32_t kStateVersion = 3;
inline constexpr std::size_t kMaxCityNameBytes = 120;
inline constexpr std::uint32_t kMaxCount = 999'999'999;
inline constexpr std::uint16_t kMaxMinute = 1439;
// The latest observation time of a location fix: 2100-01-01T00:00:00Z.
inline constexpr double kMaxObservedAt = 4'102'444'800.0;
inline constexpr std::size_t kMaxReminders = 49;
inline constexpr std::size_t kMaxRemindersOfAKind = 7;
// Reminders are scheduled at most eight days ahead, and two of one kind lie at least an hour apart.
inline constexpr double kReminderHorizonSeconds = 8 * 86'400.0;
inline constexpr double kReminderSpacingSeconds = 3'600.0;

// Whether the text is a request id: 36 bytes of lower-case hexadecimal digits with "-" at 8, 13, 18 and 23.
bool valid_request_id(std::string_view text);

// Whether the name is one of the time-zone database's zone or link names, matched exactly. The names are
// those of the system's database, which the date library reads once, on first use.
bool known_time_zone(std::string_view name);

// Fajr to isha, as opposed to the daily reading and name reminders.
bool is_prayer(ReminderKind kind);

// The state of a profile that has none stored: version 3, revision 0, shown, no city, no reminders, count 0.
TiroState initial_state();

bool valid(const PrayerCity& city);
bool valid(const ReminderSettings& settings);
bool valid(const TiroState& state);
// The change's own rules, without the state: the city of "configure" and "locate", the observation time of
// "locate" and the minutes of "reminders".
bool valid(const TiroChange& change);
bool valid(const TiroCall& call);

// Applies the change and raises the revision, or leaves the state exactly as it was and says why not:
// "invalid" for a broken state or change, "conflict" for another revision or nothing to undo, "capacity" for
// a counter or revision at its limit.
corvane_base::Result<void, TiroError> apply(TiroState& state, TiroChange change);

// Whether the reminder times the front end computed may be scheduled under these settings at `now`: at most
// 49, sorted by time, each after `now` and at most eight days ahead, each of a kind the settings want, at
// most 7 of a kind, and two of one kind at least an hour apart.
bool valid_reminders(std::span<const ReminderTime> times, const ReminderSettings& settings, double now);

}  // namespace corvane_core::tiro
