#pragma once
// A profile's image-visibility choices: the JSON text of the one row of `image_visibility_v1`, read back by
// the stored form of image_visibility.records and checked at once by the core's validity rule, and changed
// by the front end's calls with their receipts (hub/receipted_document.hpp).
//
//   auto state = read_image_visibility(profile_db);  // none while the row is absent
//   auto answer = image_visibility_call(hub, profile, call);

#include <optional>
#include <string_view>

#include "corvane_base/error.hpp"
#include "corvane_core/ids.hpp"
#include "corvane_core/image_visibility.hpp"
#include "corvane_core/tiro.hpp"
#include "corvane_json/error.hpp"
#include "corvane_sqlite/database.hpp"
#include "corvane_store/error.hpp"
#include "corvane_store/hub/hub.hpp"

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

// The choices of a profile before its first change: version 1, revision 0, no site of its own, images left
// as they are (the first mode).
corvane_core::image_visibility::ImageVisibilityState initial_state();

// The front end's call on the store thread: "invalid" for a call that breaks its rules, "unavailable" for a
// profile the hub refuses, then the call on the profile's connection.
corvane_base::Result<corvane_core::image_visibility::ImageVisibilityState, corvane_core::tiro::TiroError>
image_visibility_call(Hub& hub, const corvane_core::ids::ProfileId& profile,
                      const corvane_core::image_visibility::ImageVisibilityCall& call);
// A call already found valid, on the profile's connection, as hub::tiro::apply_tiro_call; "capacity" also
// for a 257th site, "unavailable" for a state past the row's 65,536 bytes.
corvane_base::Result<corvane_core::image_visibility::ImageVisibilityState, corvane_core::tiro::TiroError>
apply_image_visibility_call(corvane_sqlite::Database& db,
                            const corvane_core::image_visibility::ImageVisibilityCall& call);

}  // namespace corvane_store::hub::image_visibility
