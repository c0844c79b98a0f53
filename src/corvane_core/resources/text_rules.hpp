#pragma once
// The five text rules with which every validator of the resource records (notes, tasks, media assets, work
// objects held as resources) checks the identifiers, revisions, days and times those records carry as text.
// A rule never trims, never changes case and never accepts a second spelling of one value: a text is in its
// one canonical form or it is refused.

#include <cstdint>
#include <optional>
#include <string_view>

namespace corvane_core::resources {

// Whether the text is the canonical text of a resource id: 26 upper-case Crockford base-32 characters, the
// first "0" to "7" (the form an identifier writes; lower case is refused).
bool valid_id(std::string_view text) noexcept;

// The number a canonical revision denotes: the decimal text of 1 to 2^63 - 1 without sign or leading zeros;
// nothing for any other text. Revisions travel as text so that the front end's number type never rounds
// them, and they stay in the signed 64-bit range of the store's integer columns.
std::optional<std::int64_t> revision(std::string_view text) noexcept;

// Whether the text is "YYYY-MM-DD", a real day of the Gregorian calendar in the years 0001 to 9999.
bool valid_calendar_date(std::string_view text) noexcept;

// Whether the time is absent or "HH:MM" on the 24-hour clock (00:00 to 23:59).
bool valid_clock_time(std::optional<std::string_view> text) noexcept;

// Whether the text is a client identifier: 16 to 128 bytes of ASCII letters, digits and "-".
bool valid_client_id(std::string_view text) noexcept;

}  // namespace corvane_core::resources
