#include "corvane_store/hub/userscripts/catalog.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "corvane_base/log.hpp"
#include "corvane_sqlite/transaction.hpp"

namespace corvane_store::hub::userscripts {

namespace {

namespace core = corvane_core::userscripts;
using core::UserscriptMutationCode;
using core::UserscriptMutationOutcome;
using corvane_core::ids::ProfileId;
using corvane_core::ids::UserscriptId;

constexpr std::string_view kUserscriptsLogTarget = "store";
constexpr std::size_t kUserscriptIdBytes = 26;
constexpr std::uint64_t kUserscriptMaxFormat = 4'294'967'295ULL;

std::unexpected<StoreError> userscript_refusal(std::string_view message) {
  return std::unexpected(StoreError::message(std::string(message)));
}

// The single-row count query of a load: its first integer.
corvane_base::Result<std::int64_t, StoreError> userscript_count(corvane_sqlite::Database& db,
                                                                std::string_view sql) {
  auto statement = TRY(db.cached(sql));
  TRY(statement->step());
  return statement->column_int(0);
}

// A revision as its signed 64-bit column takes it.
corvane_base::Result<std::int64_t, StoreError> userscript_bound_revision(std::uint64_t revision) {
  if (revision > kMaxRevision) return userscript_refusal("userscript revision overflow");
  return static_cast<std::int64_t>(revision);
}

// Binds a revision as its signed 64-bit column takes it.
corvane_base::Result<void, StoreError> userscript_bind_revision(corvane_sqlite::Statement& statement,
                                                                int index, std::uint64_t revision) {
  const std::int64_t bound = TRY(userscript_bound_revision(revision));
  TRY(statement.bind_int(index, bound));
  return {};
}

corvane_base::Result<core::Userscript, StoreError> userscript_row(corvane_sqlite::Statement& row) {
  if (row.column_is_null(0)) return userscript_refusal("userscript id exceeds limit");
  const std::string_view id_text = row.column_text(0);
  const auto id = UserscriptId::parse_canonical(id_text);
  if (!id || id->to_string() != id_text) return userscript_refusal("userscript id is not canonical");
  const std::int64_t revision = row.column_int(1);
  if (revision <= 0) return userscript_refusal("userscript revision is invalid");
  const std::int64_t enabled = row.column_int(2);
  if (enabled != 0 && enabled != 1) return userscript_refusal("userscript enabled value is invalid");
  const std::int64_t format = row.column_int(3);
  if (format < 1 || static_cast<std::uint64_t>(format) > kUserscriptMaxFormat) {
    return userscript_refusal("userscript metadata format is invalid");
  }
  if (row.column_is_null(4)) return userscript_refusal("userscript source exceeds limit");
  if (row.column_is_null(5)) return userscript_refusal("userscript digest is invalid");
  auto source = std::make_shared<const std::string>(row.column_text(4));
  corvane_core::userscripts::UserscriptSourceDigest digest;
  const auto stored = row.column_blob(5);
  for (std::size_t i = 0; i < digest.bytes.size(); ++i) {
    digest.bytes[i] = static_cast<std::uint8_t>(stored[i]);
  }
  auto script =
      core::Userscript::from_persisted(*id, static_cast<std::uint64_t>(revision), enabled == 1,
                                       static_cast<std::uint32_t>(format), std::move(source), digest);
  if (!script) return userscript_refusal("userscript source authority is invalid");
  return std::move(*script);
}

UserscriptMutationOutcome userscript_outcome(UserscriptMutationCode code, std::uint64_t revision = 0,
                                             std::optional<core::Userscript> script = std::nullopt) {
  return UserscriptMutationOutcome{code, revision, std::move(script)};
}

// What applying a mutation to the rows left: a refusal code, or the script as it now is (none after a
// delete) and whether anything was written.
struct UserscriptApplied {
  std::optional<UserscriptMutationCode> refusal;
  std::optional<core::Userscript> script;
  bool changed = true;
};

UserscriptApplied userscript_refused(UserscriptMutationCode code) {
  return UserscriptApplied{code, std::nullopt, false};
}

// Whether `script` is there with the revision the caller expects.
const core::Userscript* userscript_expected(const core::UserscriptCatalog& catalog, UserscriptId id,
                                            std::uint64_t revision) {
  const core::Userscript* script = catalog.get(id);
  return script != nullptr && script->revision == revision ? script : nullptr;
}

corvane_base::Result<void, StoreError> userscript_expect_one_change(corvane_sqlite::Database& db,
                                                                    std::string_view message) {
  if (db.changes() != 1) return userscript_refusal(message);
  return {};
}

std::span<const std::byte> userscript_digest_bytes(const core::Userscript& script) {
  return std::as_bytes(std::span(script.digest.bytes));
}

corvane_base::Result<UserscriptApplied, StoreError> userscript_create(
    corvane_sqlite::Database& db, const core::UserscriptCatalog& catalog,
    const core::UserscriptCatalogMutation::Create& create) {
  if (catalog.get(create.id) != nullptr || catalog.scripts().size() >= core::kMaxScripts ||
      catalog.source_bytes() + create.source.size() > core::kMaxCatalogBytes) {
    return userscript_refused(UserscriptMutationCode::Rejected);
  }
  const auto digest = core::UserscriptSourceDigest::for_source(create.source);
  auto script = core::Userscript::from_persisted(create.id, 1, create.enabled, core::kMetadataFormat,
                                                 std::make_shared<const std::string>(create.source), digest);
  if (!script) return userscript_refused(UserscriptMutationCode::Rejected);
  auto insert = TRY(
      db.cached("INSERT INTO userscripts(id, revision, enabled, metadata_format, source, source_sha256_v1) "
                "VALUES (?1, ?2, ?3, ?4, ?5, ?6)"));
  TRY(insert->bind_text(1, script->id.to_string()));
  TRY(userscript_bind_revision(*insert, 2, script->revision));
  TRY(insert->bind_int(3, script->enabled ? 1 : 0));
  TRY(insert->bind_int(4, script->metadata_format));
  TRY(insert->bind_text(5, *script->source));
  TRY(insert->bind_blob(6, userscript_digest_bytes(*script)));
  TRY(insert->run());
  TRY(userscript_expect_one_change(db, "userscript row was not inserted exactly once"));
  return UserscriptApplied{std::nullopt, std::move(*script), true};
}

corvane_base::Result<UserscriptApplied, StoreError> userscript_replace(
    corvane_sqlite::Database& db, const core::UserscriptCatalog& catalog,
    const core::UserscriptCatalogMutation::ReplaceSource& replace) {
  const core::Userscript* current = userscript_expected(catalog, replace.id, replace.revision);
  if (current == nullptr) return userscript_refused(UserscriptMutationCode::Rejected);
  const std::uint64_t old_bytes = current->source ? current->source->size() : 0;
  if (catalog.source_bytes() - old_bytes + replace.source.size() > core::kMaxCatalogBytes) {
    return userscript_refused(UserscriptMutationCode::Rejected);
  }
  if (current->revision >= kMaxRevision) return userscript_refused(UserscriptMutationCode::Exhausted);
  auto script = core::Userscript::from_source(replace.id, current->revision + 1, current->enabled,
                                              std::make_shared<const std::string>(replace.source));
  if (!script) return userscript_refused(UserscriptMutationCode::Rejected);
  auto update = TRY(db.cached(
      "UPDATE userscripts SET revision = ?3, metadata_format = ?4, source = ?5, source_sha256_v1 = ?6 "
      "WHERE id = ?1 AND revision = ?2"));
  TRY(update->bind_text(1, script->id.to_string()));
  TRY(userscript_bind_revision(*update, 2, replace.revision));
  TRY(userscript_bind_revision(*update, 3, script->revision));
  TRY(update->bind_int(4, script->metadata_format));
  TRY(update->bind_text(5, *script->source));
  TRY(update->bind_blob(6, userscript_digest_bytes(*script)));
  TRY(update->run());
  TRY(userscript_expect_one_change(db, "userscript row changed during source compare-and-swap"));
  return UserscriptApplied{std::nullopt, std::move(*script), true};
}

corvane_base::Result<UserscriptApplied, StoreError> userscript_toggle(
    corvane_sqlite::Database& db, const core::UserscriptCatalog& catalog,
    const core::UserscriptCatalogMutation::SetEnabled& toggle) {
  const core::Userscript* current = userscript_expected(catalog, toggle.id, toggle.revision);
  if (current == nullptr) return userscript_refused(UserscriptMutationCode::Rejected);
  if (current->enabled == toggle.enabled) return UserscriptApplied{std::nullopt, *current, false};
  if (current->revision >= kMaxRevision) return userscript_refused(UserscriptMutationCode::Exhausted);
  core::Userscript script = *current;
  script.revision += 1;
  script.enabled = toggle.enabled;
  auto update =
      TRY(db.cached("UPDATE userscripts SET revision = ?3, enabled = ?4 WHERE id = ?1 AND revision = ?2"));
  TRY(update->bind_text(1, script.id.to_string()));
  TRY(userscript_bind_revision(*update, 2, toggle.revision));
  TRY(userscript_bind_revision(*update, 3, script.revision));
  TRY(update->bind_int(4, script.enabled ? 1 : 0));
  TRY(update->run());
  TRY(userscript_expect_one_change(db, "userscript row changed during toggle compare-and-swap"));
  return UserscriptApplied{std::nullopt, std::move(script), true};
}

corvane_base::Result<UserscriptApplied, StoreError> userscript_delete(
    corvane_sqlite::Database& db, const core::UserscriptCatalog& catalog,
    const core::UserscriptCatalogMutation::Delete& remove) {
  if (userscript_expected(catalog, remove.id, remove.revision) == nullptr) {
    return userscript_refused(UserscriptMutationCode::Rejected);
  }
  auto statement = TRY(db.cached("DELETE FROM userscripts WHERE id = ?1 AND revision = ?2"));
  TRY(statement->bind_text(1, remove.id.to_string()));
  TRY(userscript_bind_revision(*statement, 2, remove.revision));
  TRY(statement->run());
  TRY(userscript_expect_one_change(db, "userscript row changed during delete compare-and-swap"));
  return UserscriptApplied{std::nullopt, std::nullopt, true};
}

corvane_base::Result<UserscriptApplied, StoreError> userscript_apply(
    corvane_sqlite::Database& db, const core::UserscriptCatalog& catalog,
    const core::UserscriptCatalogMutation& mutation) {
  using Mutation = core::UserscriptCatalogMutation;
  if (const auto* create = std::get_if<Mutation::Create>(&mutation.value)) {
    return userscript_create(db, catalog, *create);
  }
  if (const auto* replace = std::get_if<Mutation::ReplaceSource>(&mutation.value)) {
    return userscript_replace(db, catalog, *replace);
  }
  if (const auto* toggle = std::get_if<Mutation::SetEnabled>(&mutation.value)) {
    return userscript_toggle(db, catalog, *toggle);
  }
  return userscript_delete(db, catalog, std::get<Mutation::Delete>(mutation.value));
}

// The mutation up to its COMMIT: an answer, or the store failure that ends it.
corvane_base::Result<UserscriptMutationOutcome, StoreError> userscript_mutate_until_commit(
    corvane_sqlite::Database& db, corvane_sqlite::Transaction& transaction, std::uint64_t expected_revision,
    const core::UserscriptCatalogMutation& mutation, bool& committing) {
  const auto catalog = TRY(load_catalog(db));
  if (catalog.revision() != expected_revision) {
    return userscript_outcome(UserscriptMutationCode::Stale, catalog.revision());
  }
  if (const auto* toggle = std::get_if<core::UserscriptCatalogMutation::SetEnabled>(&mutation.value)) {
    const core::Userscript* current = userscript_expected(catalog, toggle->id, toggle->revision);
    if (current == nullptr) return userscript_outcome(UserscriptMutationCode::Rejected);
    if (current->enabled == toggle->enabled) {
      return userscript_outcome(UserscriptMutationCode::Applied, catalog.revision(), *current);
    }
  }
  if (catalog.revision() >= kMaxRevision) return userscript_outcome(UserscriptMutationCode::Exhausted);
  auto applied = TRY(userscript_apply(db, catalog, mutation));
  if (applied.refusal) return userscript_outcome(*applied.refusal);
  if (!applied.changed) {
    return userscript_outcome(UserscriptMutationCode::Applied, catalog.revision(), std::move(applied.script));
  }
  const std::uint64_t next = catalog.revision() + 1;
  auto update = TRY(db.cached("UPDATE userscript_catalog SET revision = ?2 WHERE id = 1 AND revision = ?1"));
  TRY(userscript_bind_revision(*update, 1, expected_revision));
  TRY(userscript_bind_revision(*update, 2, next));
  TRY(update->run());
  TRY(userscript_expect_one_change(db, "userscript catalog changed during compare-and-swap"));
  committing = true;
  TRY(transaction.commit());
  return userscript_outcome(UserscriptMutationCode::Applied, next, std::move(applied.script));
}

}  // namespace

corvane_base::Result<core::UserscriptCatalog, StoreError> load_catalog(corvane_sqlite::Database& db) {
  std::uint64_t revision = 0;
  {
    auto authority = TRY(
        db.cached("SELECT count(*), CASE WHEN count(*) = 1 THEN max(revision) END FROM userscript_catalog"));
    TRY(authority->step());
    if (authority->column_int(0) != 1) {
      return userscript_refusal("userscript catalog has no unique revision authority");
    }
    if (authority->column_is_null(1) || authority->column_int(1) <= 0) {
      return userscript_refusal("userscript catalog revision is invalid");
    }
    revision = static_cast<std::uint64_t>(authority->column_int(1));
  }
  const std::int64_t count = TRY(userscript_count(db, "SELECT count(*) FROM userscripts"));
  if (count > static_cast<std::int64_t>(core::kMaxScripts)) {
    return userscript_refusal("userscript catalog exceeds script limit");
  }
  const std::int64_t bytes =
      TRY(userscript_count(db, "SELECT COALESCE(SUM(length(CAST(source AS BLOB))), 0) FROM userscripts"));
  if (bytes > static_cast<std::int64_t>(core::kMaxCatalogBytes)) {
    return userscript_refusal("userscript catalog exceeds source-byte limit");
  }
  auto rows = TRY(db.cached(
      "SELECT CASE WHEN length(CAST(id AS BLOB)) <= 26 THEN id END, revision, enabled, metadata_format, "
      "CASE WHEN length(CAST(source AS BLOB)) <= ?1 THEN source END, "
      "CASE WHEN length(source_sha256_v1) = 32 THEN source_sha256_v1 END "
      "FROM userscripts ORDER BY id"));
  TRY(rows->bind_int(1, static_cast<std::int64_t>(kMaxStoredSourceBytes)));
  std::vector<core::Userscript> scripts;
  std::int64_t read = 0;
  while (TRY(rows->step())) {
    ++read;
    if (read > count) break;
    scripts.push_back(TRY(userscript_row(*rows)));
  }
  if (read != count) return userscript_refusal("userscript catalog changed while loading");
  auto catalog = core::UserscriptCatalog::create(revision, std::move(scripts));
  if (!catalog) return userscript_refusal("userscript catalog is invalid");
  return std::move(*catalog);
}

corvane_base::Result<core::UserscriptCatalog, StoreError> read_catalog(corvane_sqlite::Database& db) {
  auto transaction = TRY(corvane_sqlite::Transaction::begin(db));
  auto catalog = TRY(load_catalog(db));
  TRY(transaction.commit());
  return catalog;
}

core::UserscriptCatalogLoad serve_load(corvane_sqlite::Database& db, const ProfileId& profile) {
  auto catalog = read_catalog(db);
  if (!catalog) {
    log_load_failure(profile, catalog.error());
    return std::unexpected(core::UserscriptLoadFailure::Failed);
  }
  return std::move(*catalog);
}

UserscriptMutationOutcome mutate_catalog(corvane_sqlite::Database& db, const ProfileId& profile,
                                         std::uint64_t expected_revision,
                                         const core::UserscriptCatalogMutation& mutation) {
  if (!mutation.validate_source()) return userscript_outcome(UserscriptMutationCode::Rejected);
  auto transaction = corvane_sqlite::Transaction::begin(db);
  if (!transaction) {
    log_mutation_failure(profile, StoreError(transaction.error()));
    return userscript_outcome(UserscriptMutationCode::Failed);
  }
  bool committing = false;
  auto outcome = userscript_mutate_until_commit(db, *transaction, expected_revision, mutation, committing);
  if (outcome) return std::move(*outcome);
  if (committing) {
    corvane_base::log::error(kUserscriptsLogTarget, "userscript catalog commit outcome is unknown",
                             {{"profile", profile.to_string()}, {"error", to_string(outcome.error())}});
    return userscript_outcome(UserscriptMutationCode::Uncertain);
  }
  log_mutation_failure(profile, outcome.error());
  return userscript_outcome(UserscriptMutationCode::Failed);
}

void log_load_failure(const ProfileId& profile, const StoreError& error) {
  corvane_base::log::error(kUserscriptsLogTarget, "userscript catalog load failed",
                           {{"profile", profile.to_string()}, {"error", to_string(error)}});
}

void log_mutation_failure(const ProfileId& profile, const StoreError& error) {
  corvane_base::log::error(kUserscriptsLogTarget, "userscript catalog mutation failed",
                           {{"profile", profile.to_string()}, {"error", to_string(error)}});
}

}  // namespace corvane_store::hub::userscripts
