#pragma once
// The store thread's side of deleting a profile: reporting the pending deletions, authorizing one (the
// session without the profile committed together with its journal row), finalizing one (native proof,
// erasure of its files, disposal of session backups naming it, the journal row deleted), and the
// reconciliation of earlier runs' completed erasures when the hub opens.
//
// A crash at any point leaves the journal row; the row keeps being reported as pending and a repeated
// finalize skips what is done and repeats the idempotent rest.

#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include "corvane_base/error.hpp"
#include "corvane_core/ids.hpp"
#include "corvane_core/profile_deletion.hpp"
#include "corvane_core/session.hpp"
#include "corvane_sqlite/database.hpp"
#include "corvane_store/error.hpp"
#include "corvane_store/hub/deletion/erasure.hpp"
#include "corvane_store/hub/deletion/journal.hpp"
#include "corvane_store/hub/hub.hpp"

namespace corvane_store::hub::deletion {

using corvane_core::profile_deletion::ProfileDeletionAuthorization;
using corvane_core::profile_deletion::ProfileDeletionCompletion;

// What the deletion steps need of the session backup and the store loop.
struct DeletionServices {
  ErasureServices erasure;
  // Removes the session backup row unless it is provably free of the profile, inside the caller's
  // transaction on the meta connection; whether a row was removed.
  std::function<corvane_base::Result<bool, StoreError>(corvane_sqlite::Database& meta, const ProfileId&)>
      dispose_backup_for;
  // Truncates the meta database's log, so removed content leaves the disk.
  std::function<corvane_base::Result<void, StoreError>(corvane_sqlite::Database& meta)> checkpoint_log;
};

// The services of the store: the session backup's disposal and log checkpoint.
DeletionServices store_services();

// The profiles pending deletion, in journal order; refused unless the authoritative session that excludes
// them is stored and sound.
corvane_base::Result<std::vector<ProfileId>, StoreError> pending_deletions(Hub& hub);

// pending_deletions as the port answers it: it settles every unresolved authorization and drops the queued
// writes of the listed profiles (and the pending session when it names one); with none listed it writes the
// pending session instead, so that nothing waits on a deletion that is not coming.
corvane_base::Result<std::vector<ProfileId>, StoreError> report_pending_deletions(Hub& hub);

// The store side of the authorization: `session` already passed the caller's checks (limits, canonical
// form, without the profile). Once authorized, the profile's queued writes and the pending session are
// dropped; an outcome that cannot be found out holds the profile's time records back until the pending
// deletions are read again.
ProfileDeletionAuthorization authorize(Hub& hub, const ProfileId& profile,
                                       const corvane_core::session::SessionState& session);

// The store side of the finalization; the pending session is written first.
ProfileDeletionCompletion finalize(Hub& hub, const ProfileId& profile, const DeletionServices& services);

// Run when the hub opens: a journal with rows needs the authoritative session that excludes them ("profile
// deletion journal has no valid authoritative session"). Then every row whose local erasure an earlier run
// (a generation other than the hub's) completed is finished or sent back to the erasure: a row with nothing
// left on disk is deleted once the log is truncated; any other gets its generation cleared, so the next
// finalize erases again.
corvane_base::Result<void, StoreError> reconcile_at_open(Hub& hub, const DeletionServices& services);

}  // namespace corvane_store::hub::deletion
