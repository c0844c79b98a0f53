#pragma once
// A file kept as a media resource: admitted, its blob put in place, and a "create" command run for the
// resource that describes it, so a repeated import with the same request id is answered from the first
// one's receipt. A fetched image already kept from the same address or with the same bytes is answered with
// the existing resource.

#include <cstdint>

#include "corvane_core/ids.hpp"
#include "corvane_core/resources/calls.records.hpp"
#include "corvane_core/resources/media_import.hpp"
#include "corvane_sqlite/database.hpp"
#include "corvane_store/hub/media/store.hpp"

namespace corvane_store::hub::media {

corvane_core::resources::ResourceResponse import_media(corvane_sqlite::Database& db, const MediaStore& store,
                                                       const corvane_core::ids::ProfileId& profile,
                                                       const corvane_core::resources::MediaImport& import,
                                                       std::int64_t now);

}  // namespace corvane_store::hub::media
