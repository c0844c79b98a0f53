#include "corvane_core/tiro_library.hpp"

#include <algorithm>
#include <bitset>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace corvane_core::tiro_library {
namespace {

using tiro::TiroError;

bool library_digits(std::string_view text, std::size_t from, std::size_t count, unsigned& value) {
  value = 0;
  for (std::size_t i = from; i < from + count; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return true;
}

bool library_leap_year(unsigned year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// The verses before each surah, indexed by surah number minus one.
constexpr std::array<std::uint16_t, kSurahCount> kVersesBefore = [] {
  std::array<std::uint16_t, kSurahCount> before{};
  std::uint16_t total = 0;
  for (std::size_t i = 0; i < kSurahCount; ++i) {
    before[i] = total;
    total = static_cast<std::uint16_t>(total + kVerseCounts[i]);
  }
  return before;
}();
static_assert(kVersesBefore[kSurahCount - 1] + kVerseCounts[kSurahCount - 1] == kVerseTotal);

// Valid verses, none twice. A verse is one of 6,236, so a bitset over their positions finds repeats.
bool library_distinct_verses(const std::vector<VerseRef>& verses, std::size_t limit) {
  if (verses.size() > limit) return false;
  std::bitset<kVerseTotal> seen;
  for (const VerseRef& verse : verses) {
    if (!valid(verse)) return false;
    const std::size_t index = kVersesBefore[verse.surah - 1U] + verse.ayah - 1U;
    if (seen.test(index)) return false;
    seen.set(index);
  }
  return true;
}

bool library_valid_chapter(std::uint8_t chapter) {
  return chapter >= 1 && chapter <= kChapterCount;
}

// Chapters 1 to 25, none twice.
bool library_distinct_chapters(const std::vector<std::uint8_t>& chapters) {
  if (chapters.size() > kChapterCount) return false;
  std::bitset<kChapterCount + 1U> seen;
  for (std::uint8_t chapter : chapters) {
    if (!library_valid_chapter(chapter) || seen.test(chapter)) return false;
    seen.set(chapter);
  }
  return true;
}

bool library_contains(const auto& list, const auto& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

void library_remove(auto& list, const auto& value) {
  list.erase(std::remove(list.begin(), list.end(), value), list.end());
}

bool library_valid_reader(std::uint8_t font_size, std::uint16_t goal) {
  return font_size >= kMinFontSize && font_size <= kMaxFontSize && goal <= kMaxGoal;
}

void library_change(TiroLibraryState& state, TiroLibraryChange::LearningPoints& change) {
  state.learning_points = change.enabled;
}

void library_change(TiroLibraryState& state, TiroLibraryChange::Prayer& change) {
  if (change.day != state.practice_day) {
    state.practice_day = std::move(change.day);
    state.prayers.clear();
  }
  std::erase_if(state.prayers, [&](const PrayerCheckin& checkin) { return checkin.prayer == change.prayer; });
  if (change.status) state.prayers.push_back({change.prayer, *change.status});
}

void library_change(TiroLibraryState& state, TiroLibraryChange::Position& change) {
  state.position = change.verse;
}

void library_change(TiroLibraryState& state, TiroLibraryChange::Bookmark& change) {
  if (!change.saved) {
    library_remove(state.bookmarks, change.verse);
  } else if (!library_contains(state.bookmarks, change.verse)) {
    state.bookmarks.push_back(change.verse);
  }
}

void library_change(TiroLibraryState& state, TiroLibraryChange::Reader& change) {
  state.font_size = change.font_size;
  state.translation = change.translation;
  state.goal = change.goal;
}

void library_change(TiroLibraryState& state, TiroLibraryChange::MarkRead& change) {
  if (change.day != state.day) {
    state.day = std::move(change.day);
    state.read.clear();
  }
  if (!library_contains(state.read, change.verse)) state.read.push_back(change.verse);
  state.position = change.verse;
}

void library_change(TiroLibraryState& state, TiroLibraryChange::Complete& change) {
  if (!change.completed) {
    // Withdrawing a completion keeps the chapter's points earned.
    library_remove(state.completed, change.chapter);
  } else if (!library_contains(state.completed, change.chapter)) {
    state.completed.push_back(change.chapter);
    if (!library_contains(state.earned, change.chapter)) state.earned.push_back(change.chapter);
  }
}

}  // namespace

bool valid(const VerseRef& verse) {
  return verse.surah >= 1 && verse.surah <= kSurahCount && verse.ayah >= 1 &&
         verse.ayah <= kVerseCounts[verse.surah - 1U];
}

bool valid_day(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  unsigned year = 0;
  unsigned month = 0;
  unsigned day = 0;
  if (!library_digits(text, 0, 4, year) || !library_digits(text, 5, 2, month) ||
      !library_digits(text, 8, 2, day)) {
    return false;
  }
  if (year == 0 || month < 1 || month > 12 || day < 1) return false;
  constexpr std::array<unsigned, 12> kDaysInMonth = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const unsigned length = month == 2 && library_leap_year(year) ? 29 : kDaysInMonth[month - 1];
  return day <= length;
}

TiroLibraryState initial_state() {
  return TiroLibraryState{
      .version = kStateVersion,
      .revision = 0,
      .position = std::nullopt,
      .bookmarks = {},
      .font_size = kInitialFontSize,
      .translation = true,
      .goal = 0,
      .day = {},
      .read = {},
      .completed = {},
      .learning_points = false,
      .earned = {},
      .practice_day = {},
      .prayers = {},
  };
}

bool valid(const TiroLibraryState& state) {
  if (state.version != kStateVersion) return false;
  if (!library_distinct_chapters(state.earned)) return false;
  for (std::uint8_t chapter : state.completed) {
    if (!library_contains(state.earned, chapter)) return false;
  }
  if (!state.practice_day.empty() || !state.prayers.empty()) {
    if (!valid_day(state.practice_day) || state.prayers.size() > 5) return false;
  }
  for (std::size_t i = 0; i < state.prayers.size(); ++i) {
    if (!tiro::is_prayer(state.prayers[i].prayer)) return false;
    for (std::size_t j = 0; j < i; ++j) {
      if (state.prayers[j].prayer == state.prayers[i].prayer) return false;
    }
  }
  if (state.position && !valid(*state.position)) return false;
  if (!library_distinct_verses(state.bookmarks, kMaxBookmarks)) return false;
  if (!library_valid_reader(state.font_size, state.goal)) return false;
  if (!library_distinct_verses(state.read, kMaxReadPerDay)) return false;
  if ((!state.read.empty() || !state.day.empty()) && !valid_day(state.day)) return false;
  return library_distinct_chapters(state.completed);
}

bool valid(const TiroLibraryChange& change) {
  return std::visit(
      [](const auto& variant) {
        using Variant = std::decay_t<decltype(variant)>;
        if constexpr (std::is_same_v<Variant, TiroLibraryChange::LearningPoints>) {
          return true;
        } else if constexpr (std::is_same_v<Variant, TiroLibraryChange::Prayer>) {
          return valid_day(variant.day) && tiro::is_prayer(variant.prayer);
        } else if constexpr (std::is_same_v<Variant, TiroLibraryChange::Position> ||
                             std::is_same_v<Variant, TiroLibraryChange::Bookmark>) {
          return valid(variant.verse);
        } else if constexpr (std::is_same_v<Variant, TiroLibraryChange::Reader>) {
          return library_valid_reader(variant.font_size, variant.goal);
        } else if constexpr (std::is_same_v<Variant, TiroLibraryChange::MarkRead>) {
          return valid(variant.verse) && valid_day(variant.day);
        } else {
          static_assert(std::is_same_v<Variant, TiroLibraryChange::Complete>);
          return library_valid_chapter(variant.chapter);
        }
      },
      change.value);
}

bool valid(const TiroLibraryCall& call) {
  if (const auto* change = std::get_if<TiroLibraryCall::Change>(&call.value)) {
    return tiro::valid_request_id(change->id) && valid(change->change);
  }
  return true;
}

corvane_base::Result<void, TiroError> apply(TiroLibraryState& state, TiroLibraryChange change) {
  if (!valid(state) || !valid(change)) return std::unexpected(TiroError::Invalid);
  const std::uint32_t revision =
      std::visit([](const auto& variant) { return variant.revision; }, change.value);
  if (revision != state.revision) return std::unexpected(TiroError::Conflict);
  if (state.revision == std::numeric_limits<std::uint32_t>::max())
    return std::unexpected(TiroError::Capacity);
  // The change is made on a copy, which replaces the state only when it keeps every limit.
  TiroLibraryState next = state;
  ++next.revision;
  std::visit([&](auto& variant) { library_change(next, variant); }, change.value);
  if (!valid(next)) return std::unexpected(TiroError::Capacity);
  state = std::move(next);
  return {};
}

}  // namespace corvane_core::tiro_library
