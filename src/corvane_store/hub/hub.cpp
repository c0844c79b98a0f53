#include "corvane_store/hub/hub.hpp"

#include <system_error>
#include <utility>

#include "corvane_base/log.hpp"
#include "corvane_store/migrations/families.hpp"
#include "corvane_store/migrations/runner.hpp"

namespace corvane_store::hub {

namespace {

constexpr std::string_view kHubLogTarget = "corvane_store::hub";

// Set before any migration step runs, so the steps' cascades and checks already hold.
constexpr std::string_view kHubWritablePragmas =
    "PRAGMA journal_mode=WAL;"
    "PRAGMA synchronous=FULL;"
    "PRAGMA secure_delete=ON;"
    "PRAGMA foreign_keys=ON;"
    "PRAGMA trusted_schema=OFF;"
    "PRAGMA cell_size_check=ON;"
    "PRAGMA temp_store=MEMORY;"
    "PRAGMA journal_size_limit=4194304;"
    "PRAGMA wal_autocheckpoint=1000;"
    "PRAGMA busy_timeout=5000;";

constexpr std::string_view kHubProfilePragmas = "PRAGMA synchronous=NORMAL;";

constexpr std::string_view kHubReadOnlyPragmas =
    "PRAGMA query_only=ON;"
    "PRAGMA foreign_keys=ON;"
    "PRAGMA trusted_schema=OFF;"
    "PRAGMA cell_size_check=ON;"
    "PRAGMA temp_store=MEMORY;"
    "PRAGMA busy_timeout=5000;";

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

std::string profile_file_name(const corvane_core::ids::ProfileId& profile) {
  return "profile-" + profile.to_string() + ".sqlite";
}

corvane_base::Result<corvane_sqlite::Database, StoreError> open_writable(const std::filesystem::path& file,
                                                                         bool profile) {
  corvane_sqlite::OpenOptions options;
  options.no_mutex = true;
  options.no_follow = true;
  auto database = TRY(corvane_sqlite::Database::open(file, options));
  TRY(database.exec(kHubWritablePragmas));
  if (profile) TRY(database.exec(kHubProfilePragmas));
  return database;
}

corvane_base::Result<corvane_sqlite::Database, StoreError> open_read_only(const std::filesystem::path& file) {
  corvane_sqlite::OpenOptions options;
  options.read_only = true;
  options.create = false;
  options.no_mutex = true;
  options.no_follow = true;
  auto database = TRY(corvane_sqlite::Database::open(file, options));
  TRY(database.exec(kHubReadOnlyPragmas));
  return database;
}

corvane_base::Result<corvane_sqlite::Database, StoreError> open_database(const std::filesystem::path& file,
                                                                         const DatabaseSchema& schema,
                                                                         bool profile) {
  std::error_code error;
  if (std::filesystem::exists(file, error)) {
    // A file of a newer release, or one whose schema does not match its version, is refused before any
    // PRAGMA of the writable connection (journal mode, say) could change it.
    auto reader = TRY(open_read_only(file));
    TRY(schema.validated_version(reader));
  }
  auto database = TRY(open_writable(file, profile));
  TRY(schema.apply_migrations(database));
  return database;
}

corvane_base::Result<Hub, StoreError> Hub::open(const std::filesystem::path& folder,
                                                const HubSchema& schema) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    return std::unexpected(StoreError::message("cannot create the data folder: " + error.message()));
  }
  auto meta = TRY(open_database(folder / kMetaFileName, schema.meta, false));
  Hub hub(folder, std::move(meta));
  hub.registry_ = TRY(hub_registered_profiles(hub.meta_));
  hub.recovery_reason_ = TRY(hub_recovery_reason(hub.meta_));
  for (const auto& profile : hub.registry_) {
    auto database = open_database(folder / profile_file_name(profile), schema.profile, true);
    if (!database) {
      corvane_base::log::error(kHubLogTarget, "profile database not opened",
                               {{"profile", profile.to_string()}, {"error", to_string(database.error())}});
      continue;
    }
    hub.profiles_.emplace(profile, std::move(*database));
    hub.profile_order_.push_back(profile);
  }
  return hub;
}

corvane_sqlite::Database* Hub::profile(const corvane_core::ids::ProfileId& profile) {
  auto found = profiles_.find(profile);
  return found == profiles_.end() ? nullptr : &found->second;
}

corvane_base::Result<corvane_sqlite::Database*, StoreError> Hub::connection_for(
    const corvane_core::ids::ProfileId& profile) {
  if (recovery_reason_) return std::unexpected(StoreError::message("session recovery mode is read-only"));
  auto* database = this->profile(profile);
  if (database == nullptr) return std::unexpected(StoreError::message("profile database is not open"));
  return database;
}

}  // namespace corvane_store::hub
