#include "corvane_store/hub/image_visibility.hpp"

#include "corvane_json/record.hpp"
#include "corvane_store/hub/image_visibility.records.hpp"
#include "corvane_store/hub/receipted_document.hpp"
#include "corvane_store/hub/stored_rows.hpp"

namespace corvane_store::hub::image_visibility {

namespace core_images = corvane_core::image_visibility;
using corvane_core::tiro::TiroError;

namespace {

struct ImageVisibilityDocument {
  using State = core_images::ImageVisibilityState;
  using Call = core_images::ImageVisibilityCall;
  static constexpr std::string_view kReceiptLookup =
      "SELECT digest FROM image_visibility_receipts WHERE id=?1";
  static constexpr std::string_view kStateWrite =
      "INSERT INTO image_visibility_v1 VALUES(1,?1) ON CONFLICT(id) DO UPDATE SET state=excluded.state";
  static constexpr std::string_view kReceiptWrite =
      "INSERT INTO image_visibility_receipts(id,digest,revision) VALUES(?1,?2,?3)";

  static corvane_base::Result<State, StoreError> read(corvane_sqlite::Database& db) {
    auto stored = TRY(read_image_visibility(db));
    return stored ? std::move(*stored) : initial_state();
  }
  static bool valid(const State& state) { return core_images::valid(state); }
  static corvane_base::Result<void, TiroError> apply(State& state, Call::Change change) {
    switch (core_images::apply(state, std::move(change.change))) {
      case core_images::ImageVisibilityOutcome::Applied:
        return {};
      case core_images::ImageVisibilityOutcome::Stale:
        return std::unexpected(TiroError::Conflict);
      case core_images::ImageVisibilityOutcome::Refused:
        return std::unexpected(TiroError::Capacity);
      case core_images::ImageVisibilityOutcome::Invalid:
        break;
    }
    return std::unexpected(TiroError::Invalid);
  }
};

}  // namespace

corvane_base::Result<core_images::ImageVisibilityState, corvane_json::Error> decode_image_visibility(
    std::string_view text) {
  auto stored = TRY(corvane_json::from_text<ImageVisibilityState>(text));
  return core_images::ImageVisibilityState{
      .version = stored.version,
      .revision = stored.revision,
      .default_mode = stored.default_mode,
      .sites = std::move(stored.sites),
  };
}

corvane_base::Result<std::optional<core_images::ImageVisibilityState>, StoreError> read_image_visibility(
    corvane_sqlite::Database& profile_db) {
  auto text =
      TRY(stored_rows::read_single_text(profile_db, "SELECT state FROM image_visibility_v1 WHERE id=1"));
  if (!text) return std::optional<core_images::ImageVisibilityState>{};
  auto state = decode_image_visibility(*text);
  if (!state || !core_images::valid(*state)) {
    return stored_rows::refusal(kInvalidImageVisibility);
  }
  return std::optional{std::move(*state)};
}

core_images::ImageVisibilityState initial_state() {
  core_images::ImageVisibilityState state;
  state.version = core_images::kStateVersion;
  return state;
}

corvane_base::Result<core_images::ImageVisibilityState, TiroError> image_visibility_call(
    Hub& hub, const corvane_core::ids::ProfileId& profile, const core_images::ImageVisibilityCall& call) {
  return receipted_document::serve_call<ImageVisibilityDocument>(hub, profile, call,
                                                                 core_images::valid(call));
}

corvane_base::Result<core_images::ImageVisibilityState, TiroError> apply_image_visibility_call(
    corvane_sqlite::Database& db, const core_images::ImageVisibilityCall& call) {
  return receipted_document::apply_call<ImageVisibilityDocument>(db, call);
}

}  // namespace corvane_store::hub::image_visibility
