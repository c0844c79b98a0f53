#include "corvane_store/hub/tiro.hpp"

#include "corvane_json/record.hpp"
#include "corvane_store/hub/receipted_document.hpp"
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

struct TiroHomeDocument {
  using State = core_tiro::TiroState;
  using Call = core_tiro::TiroCall;
  static constexpr std::string_view kReceiptLookup = "SELECT digest FROM tiro_home_receipts WHERE id=?1";
  static constexpr std::string_view kStateWrite =
      "INSERT INTO tiro_home_v1 VALUES(1,?1) ON CONFLICT(id) DO UPDATE SET state=excluded.state";
  static constexpr std::string_view kReceiptWrite =
      "INSERT INTO tiro_home_receipts(id,digest,revision) VALUES(?1,?2,?3)";

  static corvane_base::Result<State, StoreError> read(corvane_sqlite::Database& db) {
    return read_tiro_state(db);
  }
  static bool valid(const State& state) { return core_tiro::valid(state); }
  static corvane_base::Result<void, core_tiro::TiroError> apply(State& state, Call::Change change) {
    return core_tiro::apply(state, std::move(change.change));
  }
};

struct TiroLibraryDocument {
  using State = core_library::TiroLibraryState;
  using Call = core_library::TiroLibraryCall;
  static constexpr std::string_view kReceiptLookup = "SELECT digest FROM tiro_library_receipts WHERE id=?1";
  static constexpr std::string_view kStateWrite =
      "INSERT INTO tiro_library_v1 VALUES(1,?1) ON CONFLICT(id) DO UPDATE SET state=excluded.state";
  static constexpr std::string_view kReceiptWrite =
      "INSERT INTO tiro_library_receipts(id,digest,revision) VALUES(?1,?2,?3)";

  static corvane_base::Result<State, StoreError> read(corvane_sqlite::Database& db) {
    return read_tiro_library_state(db);
  }
  static bool valid(const State& state) { return core_library::valid(state); }
  static corvane_base::Result<void, core_tiro::TiroError> apply(State& state, Call::Change change) {
    return core_library::apply(state, std::move(change.change));
  }
};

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

corvane_base::Result<core_tiro::TiroState, core_tiro::TiroError> tiro_call(
    Hub& hub, const corvane_core::ids::ProfileId& profile, const core_tiro::TiroCall& call) {
  return receipted_document::serve_call<TiroHomeDocument>(hub, profile, call, core_tiro::valid(call));
}

corvane_base::Result<core_library::TiroLibraryState, core_tiro::TiroError> tiro_library_call(
    Hub& hub, const corvane_core::ids::ProfileId& profile, const core_library::TiroLibraryCall& call) {
  return receipted_document::serve_call<TiroLibraryDocument>(hub, profile, call, core_library::valid(call));
}

corvane_base::Result<core_tiro::TiroState, core_tiro::TiroError> apply_tiro_call(
    corvane_sqlite::Database& db, const core_tiro::TiroCall& call) {
  return receipted_document::apply_call<TiroHomeDocument>(db, call);
}

corvane_base::Result<core_library::TiroLibraryState, core_tiro::TiroError> apply_tiro_library_call(
    corvane_sqlite::Database& db, const core_library::TiroLibraryCall& call) {
  return receipted_document::apply_call<TiroLibraryDocument>(db, call);
}

}  // namespace corvane_store::hub::tiro
