#include "corvane_store/migrations/runner.hpp"

#include <optional>
#include <string>
#include <utility>

#include "corvane_sqlite/transaction.hpp"

namespace corvane_store::migrations {

namespace {

// Profile versions 22 to 24 were inserted after a release whose steps now numbered 25 and later were
// numbered 22 and later; a file of that release claims 22 to 29 for what are now 25 to 32.
constexpr std::size_t kRenumberedProfileSteps = 46;
constexpr std::int64_t kRenumberedFirst = 22;
constexpr std::int64_t kRenumberedLast = 29;
constexpr std::int64_t kRenumberedShift = 3;
// An earlier release's profile step 14 only created the tables that step 22 now creates.
constexpr std::int64_t kLegacyProfileVersion = 14;
constexpr std::int64_t kLegacyRepairTarget = 22;

StoreError runner_error(std::string text) {
  return StoreError::message(std::move(text));
}

std::optional<int> runner_family_code(MigrationFamily family) {
  if (family.data() == meta_family().data() && family.size() == meta_family().size()) return kMetaFamilyCode;
  if (family.data() == profile_family().data() && family.size() == profile_family().size())
    return kProfileFamilyCode;
  return std::nullopt;
}

bool runner_is_profile(MigrationFamily family) {
  return runner_family_code(family) == kProfileFamilyCode;
}

corvane_base::Result<void, StoreError> runner_set_version(corvane_sqlite::Database& database,
                                                          std::int64_t version) {
  // PRAGMA takes no bound values; the version is the runner's own integer.
  TRY(database.exec("PRAGMA user_version = " + std::to_string(version)));
  return {};
}

corvane_base::Result<corvane_sqlite::Database, StoreError> runner_open_scratch() {
  corvane_sqlite::OpenOptions options;
  options.create = true;
  options.no_mutex = true;
  return TRY(corvane_sqlite::Database::open(":memory:", options));
}

// Steps 1 to 21 and then today's 25 onwards up to v + 3: the schema a renumbered file claiming v has.
corvane_base::Result<SchemaSnapshot, StoreError> runner_renumbered_reference(MigrationFamily family,
                                                                             std::int64_t version) {
  auto scratch = TRY(runner_open_scratch());
  for (const Migration& step : family) {
    const bool early = step.version < kRenumberedFirst;
    const bool late =
        step.version >= kRenumberedFirst + kRenumberedShift && step.version <= version + kRenumberedShift;
    if (early || late) TRY(run_step(scratch, step));
  }
  return TRY(schema_snapshot(scratch));
}

corvane_base::Result<bool, StoreError> runner_is_renumbered(corvane_sqlite::Database& database,
                                                            MigrationFamily family, std::int64_t version) {
  if (!runner_is_profile(family) || family.size() != kRenumberedProfileSteps) return false;
  if (version < kRenumberedFirst || version > kRenumberedLast) return false;
  const SchemaSnapshot live = TRY(schema_snapshot(database));
  const SchemaSnapshot reference = TRY(runner_renumbered_reference(family, version));
  return live == reference;
}

// Steps 1 to 13, then in one more transaction the batch step 22 runs where its tables are absent.
corvane_base::Result<SchemaSnapshot, StoreError> runner_legacy_reference(MigrationFamily family) {
  if (auto cached = cached_reference(kLegacyProfileFamilyCode, kLegacyProfileVersion))
    return std::move(*cached);
  auto scratch = TRY(runner_open_scratch());
  for (const Migration& step : family) {
    if (step.version >= kLegacyProfileVersion) break;
    TRY(run_step(scratch, step));
  }
  {
    auto transaction = TRY(corvane_sqlite::Transaction::begin(scratch));
    TRY(family[kLegacyRepairTarget - 1].apply(scratch));
    TRY(runner_set_version(scratch, kLegacyProfileVersion));
    TRY(transaction.commit());
  }
  SchemaSnapshot snapshot = TRY(schema_snapshot(scratch));
  cache_reference(kLegacyProfileFamilyCode, kLegacyProfileVersion, snapshot);
  return snapshot;
}

corvane_base::Result<bool, StoreError> runner_is_legacy_14(corvane_sqlite::Database& database,
                                                           MigrationFamily family, std::int64_t version) {
  if (!runner_is_profile(family) || version != kLegacyProfileVersion) return false;
  if (family.back().version < kLegacyRepairTarget) return false;
  const SchemaSnapshot live = TRY(schema_snapshot(database));
  const SchemaSnapshot reference = TRY(runner_legacy_reference(family));
  return live == reference;
}

// Runs the steps whose versions lie in [first, last] in one transaction, sets the version to `target`,
// checks the result against the reference for `target` and only then commits.
corvane_base::Result<void, StoreError> runner_repair(corvane_sqlite::Database& database,
                                                     MigrationFamily family, std::int64_t first,
                                                     std::int64_t last, std::int64_t target) {
  auto transaction = TRY(corvane_sqlite::Transaction::begin(database));
  for (const Migration& step : family)
    if (step.version >= first && step.version <= last) TRY(step.apply(database));
  TRY(runner_set_version(database, target));
  TRY(verify_schema(database, family, target));
  TRY(transaction.commit());
  return {};
}

}  // namespace

corvane_base::Result<std::int64_t, StoreError> stored_version(corvane_sqlite::Database& database) {
  auto statement = TRY(database.prepare("PRAGMA user_version"));
  std::int64_t version = 0;
  if (TRY(statement.step())) version = statement.column_int(0);
  return version;
}

corvane_base::Result<void, StoreError> run_step(corvane_sqlite::Database& database, const Migration& step) {
  auto transaction = TRY(corvane_sqlite::Transaction::begin(database));
  TRY(step.apply(database));
  TRY(runner_set_version(database, step.version));
  TRY(transaction.commit());
  return {};
}

corvane_base::Result<SchemaSnapshot, StoreError> reference_schema(MigrationFamily family,
                                                                  std::int64_t version) {
  const std::optional<int> code = runner_family_code(family);
  if (!code) return std::unexpected(runner_error("unknown migration family"));
  if (version == 0) return SchemaSnapshot{};
  if (auto cached = cached_reference(*code, version)) return std::move(*cached);

  auto scratch = TRY(runner_open_scratch());
  SchemaSnapshot snapshot;
  for (const Migration& step : family) {
    if (step.version > version) break;
    TRY(run_step(scratch, step));
    snapshot = TRY(schema_snapshot(scratch));
    // Every version passed on the way is a reference too; keeping them makes a whole run of steps build
    // each reference once rather than once per later step.
    cache_reference(*code, step.version, snapshot);
  }
  return snapshot;
}

corvane_base::Result<void, StoreError> verify_schema(corvane_sqlite::Database& database,
                                                     MigrationFamily family, std::int64_t version) {
  const SchemaSnapshot live = TRY(schema_snapshot(database));
  const SchemaSnapshot reference = TRY(reference_schema(family, version));
  if (live != reference)
    return std::unexpected(
        runner_error("database sqlite_schema does not match the claimed migration version"));
  return {};
}

corvane_base::Result<std::int64_t, StoreError> validated_version(corvane_sqlite::Database& database,
                                                                 MigrationFamily family) {
  if (!runner_family_code(family)) return std::unexpected(runner_error("unknown migration family"));
  const std::int64_t version = TRY(stored_version(database));
  const std::int64_t newest = family.back().version;
  if (version > newest)
    return std::unexpected(runner_error("database schema version " + std::to_string(version) +
                                        " is newer than supported version " + std::to_string(newest)));
  bool shipped = false;
  for (const Migration& step : family) shipped = shipped || step.version == version;
  if (version != 0 && !shipped)
    return std::unexpected(runner_error("database schema version " + std::to_string(version) +
                                        " is not a shipped migration boundary"));
  if (TRY(runner_is_legacy_14(database, family, version))) return version;
  if (TRY(runner_is_renumbered(database, family, version))) return version;
  TRY(verify_schema(database, family, version));
  return version;
}

corvane_base::Result<void, StoreError> apply_migrations(corvane_sqlite::Database& database,
                                                        MigrationFamily family) {
  std::int64_t version = TRY(validated_version(database, family));
  for (;;) {
    if (TRY(runner_is_renumbered(database, family, version))) {
      TRY(runner_repair(database, family, kRenumberedFirst, kRenumberedFirst + kRenumberedShift - 1,
                        version + kRenumberedShift));
      version = TRY(validated_version(database, family));
      continue;
    }
    if (TRY(runner_is_legacy_14(database, family, version))) {
      TRY(runner_repair(database, family, kLegacyProfileVersion, kLegacyRepairTarget, kLegacyRepairTarget));
      version = TRY(validated_version(database, family));
      continue;
    }
    break;
  }
  for (const Migration& step : family) {
    if (step.version <= version) continue;
    TRY(run_step(database, step));
    TRY(verify_schema(database, family, step.version));
  }
  return {};
}

}  // namespace corvane_store::migrations
