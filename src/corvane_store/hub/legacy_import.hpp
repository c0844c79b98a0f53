#pragma once
// The one-time import of the single database older versions kept ("default.sqlite"): its session becomes the
// first authoritative session, its history the first profile's history. The import's progress lives in the
// meta setting "internal.legacy_import_state" ('started', then 'complete') and in the first profile's
// setting "internal.legacy_history_imported", and every step can be run again: an import interrupted at any
// point is resumed from the legacy file at the next start, writing no second session and copying the history
// exactly once. The legacy file is only read, and deleted once the import is complete.
//
//   TRY(legacy_import::import_legacy_database(hub, folder / "default.sqlite", services));

#include <filesystem>
#include <functional>
#include <string_view>

#include "corvane_base/error.hpp"
#include "corvane_core/ids.hpp"
#include "corvane_sqlite/database.hpp"
#include "corvane_store/error.hpp"
#include "corvane_store/hub/hub.hpp"

namespace corvane_store::hub::legacy_import {

inline constexpr std::string_view kImportStateKey = "internal.legacy_import_state";
inline constexpr std::string_view kHistoryImportedKey = "internal.legacy_history_imported";
// The newest visits the first profile keeps of the legacy history.
inline constexpr std::int64_t kKeptVisits = 50'000;

// Steps after which `after_step` is called, for tests that stop the process there.
inline constexpr std::string_view kStepStarted = "started";
inline constexpr std::string_view kStepSession = "session";
inline constexpr std::string_view kStepHistory = "history";
inline constexpr std::string_view kStepComplete = "complete";

// What the import needs of the hub's neighbours.
struct ImportServices {
  // The profile's connection, opened on first use.
  std::function<corvane_base::Result<corvane_sqlite::Database*, StoreError>(
      Hub&, const corvane_core::ids::ProfileId&)>
      profile_connection;
  // Keeps the profile's history within its byte budget, inside the caller's transaction.
  std::function<corvane_base::Result<void, StoreError>(corvane_sqlite::Database&)> prune_history;
  std::function<void(std::string_view step)> after_step;
};

// The hub's own: the profile's connection through Hub::connection_for, the history's byte budget.
ImportServices store_import_services();

// Imports (or resumes importing) the legacy database at `file`. Fails with "invalid legacy browser database"
// when the file is not a regular file, cannot be opened read-only or holds no usable session, and with
// "legacy import produced no persistent profile" when the stored session holds no profile; the legacy file
// is left untouched on any failure.
corvane_base::Result<void, StoreError> import_legacy_database(Hub& hub, const std::filesystem::path& file,
                                                              const ImportServices& services);

}  // namespace corvane_store::hub::legacy_import
