#pragma once
// The tiro library of one profile: the Quran reader's last position, bookmarks and settings, the verses read
// on the current day, the learning course's chapters, and the day's prayer check-ins. The store keeps one
// state per profile and changes it only through `apply`, against the revision the sender saw; the failures
// are those of the tiro home. The texts of the Quran and of the course are not part of this model.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "corvane_base/error.hpp"
#include "corvane_core/tiro.hpp"
#include "corvane_core/tiro_library.records.hpp"

namespace corvane_core::tiro_library {

inline constexpr std::uint32_t kStateVersion = 2;
inline constexpr std::uint8_t kSurahCount = 114;
inline constexpr std::uint16_t kVerseTotal = 6236;
inline constexpr std::size_t kMaxBookmarks = 256;
inline constexpr std::size_t kMaxReadPerDay = 1000;
inline constexpr std::uint8_t kChapterCount = 25;
inline constexpr std::uint8_t kMinFontSize = 20;
inline constexpr std::uint8_t kMaxFontSize = 48;
inline constexpr std::uint8_t kInitialFontSize = 28;
inline constexpr std::uint16_t kMaxGoal = 1000;

// The verses of each surah in the standard numbering of 6,236 verses, indexed by surah number minus one.
inline constexpr std::array<std::uint16_t, kSurahCount> kVerseCounts = {
    7,   286, 200, 176, 120, 165, 206, 75, 129, 109, 123, 111, 43, 52, 99, 128, 111, 110, 98,
    135, 112, 78,  118, 64,  77,  227, 93, 88,  69,  60,  34,  30, 73, 54, 45,  83,  182, 88,
    75,  85,  54,  53,  89,  59,  37,  35, 38,  29,  18,  45,  60, 49, 62, 55,  78,  96,  29,
    22,  24,  13,  14,  11,  11,  18,  12, 12,  30,  52,  52,  44, 28, 28, 20,  56,  40,  31,
    50,  40,  46,  42,  29,  19,  36,  25, 22,  17,  19,  26,  30, 20, 15, 21,  11,  8,   8,
    19,  5,   8,   8,   11,  11,  8,   3,  9,   5,   4,   7,   3,  6,  3,  5,   4,   5,   6};

// Whether the surah is 1 to 114 and the ayah 1 to that surah's verse count.
bool valid(const VerseRef& verse);

// Whether the text is a day "YYYY-MM-DD" of the Gregorian calendar, years 0001 to 9999, with leap years.
bool valid_day(std::string_view text);

// The library of a profile that has none stored: version 2, revision 0, font size 28, translation shown,
// goal 0, everything else empty or off.
TiroLibraryState initial_state();

bool valid(const TiroLibraryState& state);
// The change's own rules, without the state: its verse, day, prayer and the reader's and course's ranges.
bool valid(const TiroLibraryChange& change);
bool valid(const TiroLibraryCall& call);

// Applies the change and raises the revision, or leaves the state exactly as it was and says why not:
// "invalid" for a broken state or change, "conflict" for another revision, "capacity" for a revision at its
// limit or a result over a limit of the state (the 257th bookmark, the 1001st verse read on one day).
corvane_base::Result<void, tiro::TiroError> apply(TiroLibraryState& state, TiroLibraryChange change);

}  // namespace corvane_core::tiro_library
