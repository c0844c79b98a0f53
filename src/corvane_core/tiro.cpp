#include "corvane_core/tiro.hpp"

#include <array>
#include <cmath>
#include <cstddef>
#include <exception>
#include <limits>
#include <optional>
#include <utility>
#include <variant>

#include <date/tz.h>

#include "corvane_base/text.hpp"

namespace corvane_core::tiro {
namespace {

constexpr std::array<std::string_view, 5> kPrayerMethods = {"MuslimWorldLeague", "Egyptian", "Karachi",
                                                            "UmmAlQura", "NorthAmerica"};
constexpr std::array<std::string_view, 3> kHighLatitudeRules = {"MiddleOfTheNight", "SeventhOfTheNight",
                                                                "TwilightAngle"};

bool tiro_one_of(std::string_view text, std::span<const std::string_view> names) {
  for (std::string_view name : names) {
    if (text == name) return true;
  }
  return false;
}

bool tiro_valid_minute(const std::optional<std::uint16_t>& minute) {
  return !minute || *minute <= kMaxMinute;
}

// A location fix is observed from the first second after the epoch up to the start of the year 2100.
bool tiro_valid_observed_at(double at) {
  return std::isfinite(at) && at >= 1.0 && at <= kMaxObservedAt;
}

bool tiro_has_no_control(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const corvane_base::text::DecodedChar c = corvane_base::text::decode_char(text, pos);
    if (corvane_base::text::is_control(c.value)) return false;
    pos += c.size;
  }
  return true;
}

// The revision every change but "increment" carries.
std::optional<std::uint32_t> tiro_change_revision(const TiroChange& change) {
  return std::visit(
      [](const auto& variant) -> std::optional<std::uint32_t> {
        if constexpr (requires { variant.revision; }) {
          return variant.revision;
        } else {
          return std::nullopt;
        }
      },
      change.value);
}

}  // namespace

bool valid_request_id(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return true;
}

bool known_time_zone(std::string_view name) {
  // The date library builds its list from the files below the system's zoneinfo folder, which also holds
  // "localtime", the system's own zone: a setting of the machine, not a name of the database.
  if (name.empty() || name == "localtime") return false;
  try {
    return date::locate_zone(name) != nullptr;
  } catch (const std::exception&) {
    // An unknown name, or a system without a readable database: either way the name is not known.
    return false;
  }
}

bool is_prayer(ReminderKind kind) {
  switch (kind) {
    case ReminderKind::Fajr:
    case ReminderKind::Dhuhr:
    case ReminderKind::Asr:
    case ReminderKind::Maghrib:
    case ReminderKind::Isha:
      return true;
    case ReminderKind::Reading:
    case ReminderKind::Name:
      return false;
  }
  return false;
}

TiroState initial_state() {
  return TiroState{
      .version = kStateVersion,
      .revision = 0,
      .show = true,
      .city = std::nullopt,
      .auto_location = false,
      .located_at = std::nullopt,
      .reminders =
          ReminderSettings{
              .prayer = false, .reading_minute = std::nullopt, .name_minute = std::nullopt, .sound = false},
      .count = 0,
      .undo = false,
  };
}

bool valid(const PrayerCity& city) {
  if (city.name.size() > kMaxCityNameBytes) return false;
  if (!corvane_base::text::is_valid_utf8(city.name) || !tiro_has_no_control(city.name)) return false;
  if (corvane_base::text::trim_white_space(city.name).empty()) return false;
  if (!std::isfinite(city.latitude) || std::fabs(city.latitude) > 90.0) return false;
  if (!std::isfinite(city.longitude) || std::fabs(city.longitude) > 180.0) return false;
  if (!tiro_one_of(city.method, kPrayerMethods) || !tiro_one_of(city.high_latitude, kHighLatitudeRules)) {
    return false;
  }
  // Last, since the first look-up reads the system's database.
  return known_time_zone(city.timezone);
}

bool valid(const ReminderSettings& settings) {
  return tiro_valid_minute(settings.reading_minute) && tiro_valid_minute(settings.name_minute);
}

bool valid(const TiroState& state) {
  if (state.version != kStateVersion || !valid(state.reminders)) return false;
  if (state.located_at && !tiro_valid_observed_at(*state.located_at)) return false;
  if (state.auto_location && (!state.located_at || !state.city)) return false;
  if (state.count > kMaxCount || (state.undo && state.count == 0)) return false;
  return !state.city || valid(*state.city);
}

bool valid(const TiroChange& change) {
  if (const auto* configure = std::get_if<TiroChange::Configure>(&change.value)) {
    return !configure->city || valid(*configure->city);
  }
  if (const auto* locate = std::get_if<TiroChange::Locate>(&change.value)) {
    return tiro_valid_observed_at(locate->observed_at) && valid(locate->city);
  }
  if (const auto* reminders = std::get_if<TiroChange::Reminders>(&change.value)) {
    return valid(reminders->settings);
  }
  return true;
}

bool valid(const TiroCall& call) {
  if (const auto* change = std::get_if<TiroCall::Change>(&call.value)) {
    return valid_request_id(change->id) && valid(change->change);
  }
  return true;
}

corvane_base::Result<void, TiroError> apply(TiroState& state, TiroChange change) {
  if (!valid(state)) return std::unexpected(TiroError::Invalid);
  if (const auto revision = tiro_change_revision(change); revision && *revision != state.revision) {
    return std::unexpected(TiroError::Conflict);
  }
  if (state.revision == std::numeric_limits<std::uint32_t>::max())
    return std::unexpected(TiroError::Capacity);
  // Each branch checks before it writes, so a refusal leaves the state as it was.
  if (std::holds_alternative<TiroChange::Increment>(change.value)) {
    if (state.count >= kMaxCount) return std::unexpected(TiroError::Capacity);
    ++state.count;
    state.undo = true;
  } else if (std::holds_alternative<TiroChange::Undo>(change.value)) {
    if (!state.undo) return std::unexpected(TiroError::Conflict);
    --state.count;
    state.undo = false;
  } else if (std::holds_alternative<TiroChange::Reset>(change.value)) {
    state.count = 0;
    state.undo = false;
  } else if (auto* configure = std::get_if<TiroChange::Configure>(&change.value)) {
    if (configure->city && !valid(*configure->city)) return std::unexpected(TiroError::Invalid);
    state.city = std::move(configure->city);
    state.auto_location = false;
    state.located_at = std::nullopt;
  } else if (auto* locate = std::get_if<TiroChange::Locate>(&change.value)) {
    if (!tiro_valid_observed_at(locate->observed_at) || !valid(locate->city)) {
      return std::unexpected(TiroError::Invalid);
    }
    state.city = std::move(locate->city);
    state.auto_location = true;
    state.located_at = locate->observed_at;
  } else if (auto* reminders = std::get_if<TiroChange::Reminders>(&change.value)) {
    if (!valid(reminders->settings)) return std::unexpected(TiroError::Invalid);
    state.reminders = reminders->settings;
  } else if (const auto* show = std::get_if<TiroChange::Show>(&change.value)) {
    state.show = show->show;
  }
  ++state.revision;
  return {};
}

bool valid_reminders(std::span<const ReminderTime> times, const ReminderSettings& settings, double now) {
  if (!valid(settings) || times.size() > kMaxReminders || !std::isfinite(now)) return false;
  constexpr std::size_t kKinds = kReminderKindSpellings.size();
  std::array<std::size_t, kKinds> seen{};
  std::array<double, kKinds> last_of_kind{};
  const double horizon = now + kReminderHorizonSeconds;
  for (std::size_t i = 0; i < times.size(); ++i) {
    const ReminderTime& time = times[i];
    if (!std::isfinite(time.at) || time.at <= now || time.at > horizon) return false;
    const bool wanted = time.kind == ReminderKind::Reading ? settings.reading_minute.has_value()
                        : time.kind == ReminderKind::Name  ? settings.name_minute.has_value()
                                                           : settings.prayer;
    if (!wanted) return false;
    const auto kind = static_cast<std::size_t>(time.kind);
    if (++seen[kind] > kMaxRemindersOfAKind) return false;
    // The list is sorted, so the entry before this one and the last of its kind are the only ones to check.
    if (i > 0 && times[i - 1].at > time.at) return false;
    if (seen[kind] > 1 && time.at - last_of_kind[kind] < kReminderSpacingSeconds) return false;
    last_of_kind[kind] = time.at;
  }
  return true;
}

}  // namespace corvane_core::tiro
