#include "corvane_store/hub/tiro.hpp"

#include "corvane_json/record.hpp"
#include "corvane_store/hub/stored_rows.hpp"

namespace corvane_store::hub::tiro {

namespace {

namespace core_tiro = corvane_core::tiro;
namespace core_library = corvane_core::tiro_library;

core_tiro::TiroState tiro_home_to_core(TiroState&& stored) {
  return core_tiro::TiroState{
      .version = stored.version,
      .revision = stored.revision,
      .show = stored.show,
      .city = std::move(stored.city),
      .auto_location = stored.auto_location,
      .located_at = stored.located_at,
      .reminders = std::move(stored.reminders),
      .count = stored.count,
      .undo = stored.undo,
  };
}

core_library::TiroLibraryState tiro_library_to_core(TiroLibraryState&& stored) {
  std::vector<core_library::PrayerCheckin> prayers;
  prayers.reserve(stored.prayers.size());
  for (const auto& checkin : stored.prayers) prayers.push_back({checkin.prayer, checkin.status});
  return core_library::TiroLibraryState{
      .version = stored.version,
      .revision = stored.revision,
      .position = stored.position,
      .bookmarks = std::move(stored.bookmarks),
      .font_size = stored.font_size,
      .translation = stored.translation,
      .goal = stored.goal,
      .day = std::move(stored.day),
      .read = std::move(stored.read),
      .completed = std::move(stored.completed),
      .learning_points = stored.learning_points,
      .earned = std::move(stored.earned),
      .practice_day = std::move(stored.practice_day),
      .prayers = std::move(prayers),
  };
}

}  // namespace

corvane_base::Result<core_tiro::TiroState, corvane_json::Error> decode_tiro_state(std::string_view text) {
  auto stored = TRY(corvane_json::from_text<TiroState>(text));
  return tiro_home_to_core(std::move(stored));
}

corvane_base::Result<core_library::TiroLibraryState, corvane_json::Error> decode_tiro_library_state(
    std::string_view text) {
  auto stored = TRY(corvane_json::from_text<TiroLibraryState>(text));
  return tiro_library_to_core(std::move(stored));
}

corvane_base::Result<core_tiro::TiroState, StoreError> read_tiro_state(corvane_sqlite::Database& db) {
  auto text = TRY(stored_rows::read_single_text(db, "SELECT state FROM tiro_home_v1 WHERE id=1"));
  core_tiro::TiroState state = core_tiro::initial_state();
  if (text) {
    auto decoded = decode_tiro_state(*text);
    if (!decoded) return stored_rows::refusal(kInvalidTiroHome);
    state = std::move(*decoded);
  }
  if (!core_tiro::valid(state)) return stored_rows::refusal(kInvalidTiroHome);
  return state;
}

corvane_base::Result<core_library::TiroLibraryState, StoreError> read_tiro_library_state(
    corvane_sqlite::Database& db) {
  auto text = TRY(stored_rows::read_single_text(db, "SELECT state FROM tiro_library_v1 WHERE id=1"));
  core_library::TiroLibraryState state = core_library::initial_state();
  if (text) {
    auto decoded = decode_tiro_library_state(*text);
    if (!decoded) return stored_rows::refusal(kInvalidTiroLibrary);
    state = std::move(*decoded);
  }
  if (!core_library::valid(state)) return stored_rows::refusal(kInvalidTiroLibrary);
  return state;
}

}  // namespace corvane_store::hub::tiro
