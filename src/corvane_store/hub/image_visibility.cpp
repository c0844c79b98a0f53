#include "corvane_store/hub/image_visibility.hpp"

#include "corvane_json/record.hpp"
#include "corvane_store/hub/image_visibility.records.hpp"
#include "corvane_store/hub/stored_rows.hpp"

namespace corvane_store::hub::image_visibility {

namespace core_images = corvane_core::image_visibility;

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

}  // namespace corvane_store::hub::image_visibility
