#pragma once
// A user resource (note, task, object or media) as the store reads it back from its `user_resources` row:
// the row's own columns and the draft kept as JSON in `body`, decoded strictly and checked by the core's
// rule before it is handed out.
//
//   auto resource = read_resource(profile_db, id);  // none when no row has the id

#include <cstddef>
#include <optional>
#include <string_view>

#include "corvane_base/error.hpp"
#include "corvane_core/ids.hpp"
#include "corvane_core/resources/resource.hpp"
#include "corvane_json/error.hpp"
#include "corvane_sqlite/database.hpp"
#include "corvane_store/error.hpp"

namespace corvane_store::hub::resources {

inline constexpr std::size_t kMaxResourceBodyBytes = 524'288;
inline constexpr std::string_view kInvalidStoredResource = "invalid stored resource";

// The body text decoded; nothing is checked beyond its form. The error is the JSON reader's.
corvane_base::Result<corvane_core::resources::ResourceDraft, corvane_json::Error> decode_resource_draft(
    std::string_view body);

// The resource with the id; none without a row. A body above 524,288 bytes, one that does not decode and a
// draft the core's rule refuses all give "invalid stored resource"; SQLite's failures pass up as they are.
corvane_base::Result<std::optional<corvane_core::resources::ResourceRecord>, StoreError> read_resource(
    corvane_sqlite::Database& profile_db, corvane_core::ids::ResourceId id);

}  // namespace corvane_store::hub::resources
