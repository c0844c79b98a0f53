#include "corvane_store/hub/session_store.hpp"

namespace corvane_store::hub::session_store {

corvane_base::Result<void, StoreError> write_session(Hub& hub,
                                                     const corvane_core::session::SessionState& session) {
  const std::string data = corvane_core::session::to_json(session);
  auto statement = TRY(hub.meta().cached(
      "INSERT INTO session_snapshot(id, schema_version, data) VALUES(1, ?1, ?2) "
      "ON CONFLICT(id) DO UPDATE SET schema_version = excluded.schema_version, data = excluded.data"));
  TRY(statement->bind_int(1, kSessionSnapshotVersion));
  TRY(statement->bind_text(2, data));
  TRY(statement->run());
  return {};
}

}  // namespace corvane_store::hub::session_store
