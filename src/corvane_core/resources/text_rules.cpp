#include "corvane_core/resources/text_rules.hpp"

#include <cstddef>

#include "corvane_core/ulid.hpp"
#include "corvane_core/work/revision.hpp"

namespace corvane_core::resources {

namespace {

constexpr bool text_rules_is_digit(char c) noexcept {
  return c >= '0' && c <= '9';
}

// The number written by the two ASCII digits at `at` (the caller has checked they are digits).
constexpr int text_rules_two_digits(std::string_view text, std::size_t at) noexcept {
  return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

constexpr bool text_rules_is_leap_year(int year) noexcept {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

constexpr int text_rules_days_in_month(int year, int month) noexcept {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && text_rules_is_leap_year(year)) return 29;
  return kDays[month - 1];
}

}  // namespace

bool valid_id(std::string_view text) noexcept {
  return Ulid::parse_canonical(text).has_value();
}

std::optional<std::int64_t> revision(std::string_view text) noexcept {
  // A resource revision is read by the same canonical rule as a work revision (1 to 2^63 - 1, one spelling).
  const auto parsed = work::WorkRevision::parse(text);
  if (!parsed) return std::nullopt;
  return static_cast<std::int64_t>(parsed->value());
}

bool valid_calendar_date(std::string_view text) noexcept {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (const std::size_t at : {0uz, 1uz, 2uz, 3uz, 5uz, 6uz, 8uz, 9uz}) {
    if (!text_rules_is_digit(text[at])) return false;
  }
  const int year = text_rules_two_digits(text, 0) * 100 + text_rules_two_digits(text, 2);
  const int month = text_rules_two_digits(text, 5);
  const int day = text_rules_two_digits(text, 8);
  if (year == 0 || month < 1 || month > 12) return false;
  return day >= 1 && day <= text_rules_days_in_month(year, month);
}

bool valid_clock_time(std::optional<std::string_view> text) noexcept {
  if (!text) return true;
  const std::string_view time = *text;
  if (time.size() != 5 || time[2] != ':') return false;
  for (const std::size_t at : {0uz, 1uz, 3uz, 4uz}) {
    if (!text_rules_is_digit(time[at])) return false;
  }
  return text_rules_two_digits(time, 0) < 24 && text_rules_two_digits(time, 3) < 60;
}

bool valid_client_id(std::string_view text) noexcept {
  if (text.size() < 16 || text.size() > 128) return false;
  for (const char c : text) {
    const bool allowed =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || text_rules_is_digit(c) || c == '-';
    if (!allowed) return false;
  }
  return true;
}

}  // namespace corvane_core::resources
