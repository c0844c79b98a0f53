#include "corvane_store/hub/hub.hpp"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include <sys/stat.h>

#include "corvane_base/log.hpp"
#include "corvane_store/hub/authoritative.hpp"
#include "corvane_store/hub/deletion/operations.hpp"
#include "corvane_store/hub/history/visits.hpp"
#include "corvane_store/hub/legacy_import.hpp"
#include "corvane_store/hub/resources/reads.hpp"
#include "corvane_store/hub/session_store.hpp"
#include "corvane_store/hub/settings.hpp"
#include "corvane_store/migrations/families.hpp"
#include "corvane_store/migrations/runner.hpp"

namespace corvane_store::hub {

namespace {

constexpr std::string_view kHubLogTarget = "store";

corvane_base::Result<std::vector<corvane_core::ids::ProfileId>, StoreError> hub_registered_profiles(
    corvane_sqlite::Database& meta) {
  auto statement = TRY(meta.prepare("SELECT id FROM profiles ORDER BY position, id"));
  std::vector<corvane_core::ids::ProfileId> profiles;
  while (true) {
    bool row = TRY(statement.step());
    if (!row) break;
    auto id = corvane_core::ids::ProfileId::parse_canonical(statement.column_text(0));
    if (!id) return std::unexpected(StoreError::message("profile registry holds an invalid profile id"));
    profiles.push_back(*id);
  }
  return profiles;
}

// A recovery reason is one of the store's own short texts; a longer one is not read.
constexpr std::int64_t kMaxRecoveryReasonBytes = 1024;

corvane_base::Result<std::optional<std::string>, StoreError> hub_recovery_reason(
    corvane_sqlite::Database& meta) {
  auto statement =
      TRY(meta.prepare("SELECT CASE WHEN length(CAST(reason AS BLOB)) <= ?1 THEN reason ELSE NULL END "
                       "FROM session_recovery WHERE id = 1"));
  TRY(statement.bind_int(1, kMaxRecoveryReasonBytes));
  if (!TRY(statement.step())) return std::nullopt;
  if (statement.column_is_null(0)) {
    return std::unexpected(StoreError::message("session recovery reason exceeds limit"));
  }
  return std::string(statement.column_text(0));
}

corvane_base::Result<bool, StoreError> hub_snapshot_exists(corvane_sqlite::Database& meta) {
  auto statement = TRY(meta.prepare("SELECT EXISTS(SELECT 1 FROM session_snapshot WHERE id = 1)"));
  TRY(statement.step());
  return statement.column_int(0) == 1;
}

// The data folder, created (0700) when missing; it must be a folder itself, not a link to one.
corvane_base::Result<std::filesystem::path, StoreError> hub_data_folder(const std::filesystem::path& folder) {
  std::error_code error;
  if (const auto parent = folder.parent_path(); !parent.empty()) {
    std::filesystem::create_directories(parent, error);
    if (error) return std::unexpected(io_failure("cannot create " + parent.string(), error.value()));
  }
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return std::unexpected(io_failure("cannot create " + folder.string(), errno));
  }
  struct stat status {};
  if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    return std::unexpected(invalid_path(folder));
  }
  auto canonical = std::filesystem::canonical(folder, error);
  if (error) return std::unexpected(invalid_path(folder));
  return canonical;
}

}  // namespace

HubSchema current_schema() {
  auto family_schema = [](migrations::MigrationFamily (*family)()) {
    DatabaseSchema schema;
    schema.validated_version = [family](corvane_sqlite::Database& database) {
      return migrations::validated_version(database, family());
    };
    schema.apply_migrations = [family](corvane_sqlite::Database& database) {
      return migrations::apply_migrations(database, family());
    };
    return schema;
  };
  return HubSchema{family_schema(&migrations::meta_family), family_schema(&migrations::profile_family)};
}

corvane_base::Result<corvane_sqlite::Database, StoreError> open_writable(const std::filesystem::path& file,
                                                                         bool profile) {
  auto opened = TRY(open_or_create_database_file(file));
  if (profile) {
    TRY(apply_profile_settings(opened.connection));
  } else {
    TRY(apply_writer_settings(opened.connection));
  }
  return std::move(opened.connection);
}

corvane_base::Result<corvane_sqlite::Database, StoreError> open_read_only(const std::filesystem::path& file) {
  auto opened = TRY(open_database_file(file, OpenMode::ReadOnly));
  TRY(apply_reader_settings(opened.connection));
  return std::move(opened.connection);
}

corvane_base::Result<Hub, StoreError> Hub::open(const std::filesystem::path& folder,
                                                const HubSchema& schema) {
  // 1. The canonical data folder.
  const auto data_folder = TRY(hub_data_folder(folder));
  // 2, 3. meta.sqlite: validated read-only when it exists, then configured and migrated.
  auto meta = TRY(open_meta_database(data_folder, schema.meta));
  Hub hub(data_folder, std::move(meta), schema.profile);
  // 4. The session recovery marker.
  hub.recovery_reason_ = TRY(hub_recovery_reason(hub.meta_));
  // 5. Whether an authoritative session snapshot exists.
  hub.snapshot_at_open_ = TRY(hub_snapshot_exists(hub.meta_));
  // 6. The process generation and the open instant are set on construction.
  //    (The media store of the folder "media" is set up here.)
  // 7. Session backup: arm its expiry; a failure is logged "session backup expiration deferred" and the
  //    open goes on.
  session_store::arm_backup_expiry_at_open(hub);
  // 8. The profile registry.
  hub.registry_ = TRY(hub_registered_profiles(hub.meta_));
  // 9. Session recovery: reconcile the recovery state with the authoritative session.
  if (TRY(session_store::reconcile_recovery_at_open(hub))) hub.recovery_reason_.reset();
  // 10. The stored session and blocker settings must agree with the registry.
  if (hub.snapshot_at_open_ && !hub.in_recovery()) {
    auto authoritative = TRY(hub.load_authoritative());
    if (!authoritative)
      return std::unexpected(StoreError::message("authoritative session snapshot is absent"));
  }
  if (hub.in_recovery()) return hub;
  // 11. Profile deletion journal: load it ("profile deletion journal has no valid authoritative session"
  //     when it is not empty without a snapshot) and reconcile its tombstones.
  TRY(deletion::reconcile_at_open(hub, deletion::store_services()));
  // 12. Every registered profile's database; the failing ones become degraded when a snapshot exists.
  //     The history byte accounting is reconciled after the migrations.
  hub.degraded_ =
      TRY(check_profile_databases(hub.folder_, hub.registry_, hub.snapshot_at_open_, schema.profile));
  // 13. The legacy import decision.
  TRY(hub.decide_legacy_import());
  // 14. Agent work journal: prune the settled runs (limit 4,096); the outcome does not affect the open.
  // Every registered profile's connection is opened now, before any caller waits on the store: its settings
  // and migration steps then never count against a request's deadline. A profile that does not open here is
  // tried again on its first request, as usual.
  for (const auto& profile : std::vector(hub.registry_)) {
    if (!hub.degraded_.contains(profile)) static_cast<void>(hub.connection_for(profile));
  }
  // 15.
  return hub;
}

corvane_base::Result<void, StoreError> Hub::decide_legacy_import() {
  std::filesystem::path legacy = folder_ / kLegacyDatabaseName;
  if (!TRY(is_single_link_regular_file(legacy))) {
    legacy = folder_ / kLegacyBackupName;
    if (!TRY(is_single_link_regular_file(legacy))) return {};
  }
  // An unreadable state counts as absent: the rules below then decide from the registry alone.
  auto state = read_app_setting(kLegacyImportStateKey);
  const std::optional<std::string> value = state ? std::move(*state) : std::nullopt;
  if (!value) {
    if (registry_.empty()) {
      // Legacy import: import_legacy_database(legacy) runs here; its failure fails the open.
      return legacy_import::import_legacy_database(*this, legacy, legacy_import::store_import_services());
    }
    if (!snapshot_at_open_) return {};
    TRY(settings::write_setting(meta_, kLegacyImportStateKey, "complete"));
    return retire_legacy_database(legacy);
  }
  if (*value == "started") {
    // Legacy import: import_legacy_database(legacy) resumes here; its failure fails the open.
    return legacy_import::import_legacy_database(*this, legacy, legacy_import::store_import_services());
  }
  if (*value == "complete") return retire_legacy_database(legacy);
  return std::unexpected(StoreError::message("invalid legacy import state"));
}

corvane_base::Result<corvane_sqlite::Database*, StoreError> Hub::connection_for(
    const corvane_core::ids::ProfileId& profile) {
  if (in_recovery()) return std::unexpected(StoreError::message("session recovery mode is read-only"));
  if (degraded_.contains(profile)) {
    return std::unexpected(StoreError::message("profile ancillary storage is degraded and read-disabled"));
  }
  if (auto found = profiles_.find(profile); found != profiles_.end()) return &found->second;
  auto opened = TRY(open_or_create_database_file(folder_ / profile_file_name(profile)));
  // A failure from here on closes the new connection; nothing is remembered, so the next request tries
  // again.
  TRY(apply_profile_settings(opened.connection));
  TRY(profile_schema_.apply_migrations(opened.connection));
  TRY(history::reconcile_history(opened.connection));
  TRY(resources::trim_receipts(opened.connection));
  auto [placed, inserted] = profiles_.emplace(profile, std::move(opened.connection));
  return &placed->second;
}

corvane_base::Result<corvane_sqlite::Database*, StoreError> Hub::time_profile_connection(
    const corvane_core::ids::ProfileId& profile) {
  if (!is_registered(profile) || degraded_.contains(profile) || in_recovery()) {
    return std::unexpected(StoreError::message("time profile unavailable"));
  }
  return connection_for(profile);
}

bool Hub::registered_for_request(const corvane_core::ids::ProfileId& profile) {
  if (is_registered(profile)) return true;
  static_cast<void>(persist_pending_session());
  return is_registered(profile);
}

corvane_base::Result<corvane_sqlite::Database*, StoreError> Hub::request_connection(
    const corvane_core::ids::ProfileId& profile) {
  if (!registered_for_request(profile))
    return std::unexpected(StoreError::message("profile is not registered"));
  return connection_for(profile);
}

corvane_sqlite::Database* Hub::profile(const corvane_core::ids::ProfileId& profile) {
  auto database = request_connection(profile);
  return database ? *database : nullptr;
}

bool Hub::is_registered(const corvane_core::ids::ProfileId& profile) const {
  return std::ranges::find(registry_, profile) != registry_.end();
}

void Hub::set_registry(std::vector<corvane_core::ids::ProfileId> registry) {
  registry_ = std::move(registry);
  std::erase_if(profiles_, [this](const auto& entry) { return !is_registered(entry.first); });
}

void Hub::mark_degraded(const corvane_core::ids::ProfileId& profile) {
  degraded_.insert(profile);
  profiles_.erase(profile);
}

void Hub::forget_profile(const corvane_core::ids::ProfileId& profile) {
  degraded_.erase(profile);
  profiles_.erase(profile);
  history_inserts.erase(profile);
}

corvane_base::Result<std::optional<std::string>, StoreError> Hub::read_app_setting(std::string_view key) {
  return settings::read_app_setting(meta_, key);
}

void Hub::mark_deletion_unresolved(const corvane_core::ids::ProfileId& profile) {
  if (unresolved_deletions.contains(profile)) return;
  if (unresolved_deletions.size() < kMaxUnresolvedDeletions) {
    unresolved_deletions.insert(profile);
  } else {
    unresolved_deletions_overflow = true;
  }
}

void Hub::enter_recovery(std::string reason) {
  recovery_reason_ = std::move(reason);
  profiles_.clear();
}

}  // namespace corvane_store::hub
