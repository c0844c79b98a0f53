#pragma once
// A profile's image-visibility choices as the store reads them back: the JSON text of the one row of
// `image_visibility_v1`, decoded by the stored form of image_visibility.records and checked at once by the
// core's validity rule.
//
//   auto state = read_image_visibility(profile_db);  // none while the row is absent

#include <optional>
#include <string_view>

#include "corvane_base/error.hpp"
#include "corvane_core/image_visibility.hpp"
#include "corvane_json/error.hpp"
#include "corvane_sqlite/database.hpp"
#include "corvane_store/error.hpp"

namespace corvane_store::hub::image_visibility {

inline constexpr std::string_view kInvalidImageVisibility = "invalid image visibility state";

// The stored text decoded; nothing is checked beyond its form and integer widths. The error is the JSON
// reader's.
corvane_base::Result<corvane_core::image_visibility::ImageVisibilityState, corvane_json::Error>
decode_image_visibility(std::string_view text);

// The profile's choices; none without a row. A text that does not decode, or a state the core's rule
// refuses, gives "invalid image visibility state"; SQLite's failures pass up as they are.
corvane_base::Result<std::optional<corvane_core::image_visibility::ImageVisibilityState>, StoreError>
read_image_visibility(corvane_sqlite::Database& profile_db);

}  // namespace corvane_store::hub::image_visibility
