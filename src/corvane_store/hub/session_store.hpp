#pragma once
// The stored session: the snapshot row of the meta database that the store thread writes from the newest
// session callers left pending.

#include <cstdint>

#include "corvane_base/error.hpp"
#include "corvane_core/session.hpp"
#include "corvane_store/error.hpp"
#include "corvane_store/hub/hub.hpp"

namespace corvane_store::hub::session_store {

// The schema_version column of the stored session snapshot.
inline constexpr std::int64_t kSessionSnapshotVersion = 1;

// Writes `session` as the authoritative snapshot.
corvane_base::Result<void, StoreError> write_session(Hub& hub,
                                                     const corvane_core::session::SessionState& session);

}  // namespace corvane_store::hub::session_store
