#pragma once
// Profile avatars: the row of each profile in the meta database's `profile_avatars`, and the preparation of
// an arbitrary picture into the small photo kept there (a centred square of at most 256 pixels, PNG when it
// has transparency, else JPEG, at most 65,536 bytes).

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "corvane_base/error.hpp"
#include "corvane_core/ids.hpp"
#include "corvane_core/profile_avatar.hpp"
#include "corvane_sqlite/database.hpp"
#include "corvane_store/error.hpp"

namespace corvane_store::hub::profile_avatars {

enum class PhotoFailure { Empty, TooLarge, UnsupportedFormat, Undecodable };

std::string_view to_string(PhotoFailure failure);

// The stored photo made from a picture's bytes. Touches no database: callers run it on a worker of theirs.
corvane_base::Result<std::vector<std::uint8_t>, PhotoFailure> prepare_avatar_photo(
    std::span<const std::uint8_t> bytes);

using StoredAvatars =
    std::vector<std::pair<corvane_core::ids::ProfileId, corvane_core::profile_avatar::ProfileAvatar>>;

// Every stored avatar without its photo; a row whose profile id, style, colour, symbol or revision is out of
// form is left out.
corvane_base::Result<StoredAvatars, StoreError> load_profile_avatars(corvane_sqlite::Database& meta);

// Upserts the avatar; the last write wins. "invalid profile avatar" for a colour, symbol or revision out of
// range, a photo with another style than photo or none with it, or a photo outside 1 to 65,536 bytes.
corvane_base::Result<void, StoreError> save_profile_avatar(
    corvane_sqlite::Database& meta, const corvane_core::ids::ProfileId& profile,
    const corvane_core::profile_avatar::ProfileAvatar& avatar,
    const corvane_core::profile_avatar::AvatarPhoto& photo);

// The profile's photo; none without a row, without a photo, or with one above 65,536 bytes.
corvane_base::Result<std::optional<std::vector<std::uint8_t>>, StoreError> avatar_photo(
    corvane_sqlite::Database& meta, const corvane_core::ids::ProfileId& profile);

}  // namespace corvane_store::hub::profile_avatars
