#include "corvane_store/hub/page_permissions/catalog.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "corvane_base/log.hpp"
#include "corvane_sqlite/transaction.hpp"

namespace corvane_store::hub::page_permissions {

namespace {

namespace page = corvane_core::permissions::page;
using corvane_core::ids::PagePermissionGrantId;
using corvane_core::ids::ProfileId;
using page::PagePermissionMutationCode;
using page::PagePermissionMutationOutcome;

constexpr std::string_view kPermissionsLogTarget = "store";

std::unexpected<StoreError> permission_refusal(std::string_view message) {
  return std::unexpected(StoreError::message(std::string(message)));
}

corvane_base::Result<std::int64_t, StoreError> permission_count(corvane_sqlite::Database& db,
                                                                std::string_view sql) {
  auto statement = TRY(db.cached(sql));
  TRY(statement->step());
  return statement->column_int(0);
}

// A revision as its signed 64-bit column takes it.
corvane_base::Result<std::int64_t, StoreError> permission_bound_revision(std::uint64_t revision) {
  if (revision > page::kMaxRevision) return permission_refusal("page-permission revision overflow");
  return static_cast<std::int64_t>(revision);
}

// Binds a revision as its signed 64-bit column takes it.
corvane_base::Result<void, StoreError> permission_bind_revision(corvane_sqlite::Statement& statement,
                                                                int index, std::uint64_t revision) {
  const std::int64_t bound = TRY(permission_bound_revision(revision));
  TRY(statement.bind_int(index, bound));
  return {};
}

corvane_base::Result<page::PagePermissionGrant, StoreError> permission_row(corvane_sqlite::Statement& row) {
  if (row.column_is_null(0)) return permission_refusal("page-permission id exceeds limit");
  const std::string_view id_text = row.column_text(0);
  const auto id = PagePermissionGrantId::parse_canonical(id_text);
  if (!id || id->to_string() != id_text) return permission_refusal("page-permission id is not canonical");
  const std::int64_t revision = row.column_int(1);
  if (revision <= 0) return permission_refusal("page-permission row revision is invalid");
  if (row.column_is_null(2)) return permission_refusal("page-permission origin exceeds limit");
  const std::string_view origin_text = row.column_text(2);
  auto origin = page::PageOrigin::parse_exact(origin_text);
  if (!origin || origin->as_str() != origin_text) {
    return permission_refusal("page-permission origin is not canonical");
  }
  const auto kind = row.column_is_null(3)
                        ? std::nullopt
                        : page::from_persisted<page::PagePermissionKind>(row.column_text(3));
  if (!kind) return permission_refusal("page-permission kind is invalid");
  const auto decision = row.column_is_null(4)
                            ? std::nullopt
                            : page::from_persisted<page::RememberedPagePermission>(row.column_text(4));
  if (!decision) return permission_refusal("page-permission decision is invalid");
  return page::PagePermissionGrant{*id, std::move(*origin), static_cast<std::uint64_t>(revision), *kind,
                                   *decision};
}

PagePermissionMutationOutcome permission_outcome(PagePermissionMutationCode code, std::uint64_t revision = 0,
                                                 std::vector<page::PagePermissionChangeResult> grants = {}) {
  return PagePermissionMutationOutcome{code, revision, std::move(grants)};
}

PagePermissionMutationCode permission_refusal_code(page::PagePermissionPatchFailure failure) {
  switch (failure) {
    case page::PagePermissionPatchFailure::Conflict:
      return PagePermissionMutationCode::Conflict;
    case page::PagePermissionPatchFailure::Limit:
      return PagePermissionMutationCode::Invalid;
    case page::PagePermissionPatchFailure::Overflow:
      return PagePermissionMutationCode::Exhausted;
  }
  return PagePermissionMutationCode::Conflict;
}

// The grant the patch left for the change of this id; none when it left none.
const page::PagePermissionGrant* permission_result_for(const page::PagePermissionPatchOutcome& outcome,
                                                       const PagePermissionGrantId& id) {
  for (const auto& change : outcome.changes) {
    if (change.id == id && change.grant) return &*change.grant;
  }
  return nullptr;
}

corvane_base::Result<void, StoreError> permission_expect_one_change(corvane_sqlite::Database& db,
                                                                    std::string_view message) {
  if (db.changes() != 1) return permission_refusal(message);
  return {};
}

// Removals first, then updates, then inserts: a patch that removes a grant and creates one for the same
// origin and kind must not meet the unique (origin, kind) constraint half-way.
corvane_base::Result<void, StoreError> permission_write_rows(
    corvane_sqlite::Database& db, const page::PagePermissionPatch& patch,
    const page::PagePermissionPatchOutcome& outcome) {
  using Change = page::PagePermissionChange;
  for (const Change& change : patch.changes()) {
    const auto* remove = std::get_if<Change::Remove>(&change.value);
    if (remove == nullptr) continue;
    auto statement = TRY(db.cached("DELETE FROM page_permission_grants WHERE id = ?1 AND revision = ?2"));
    TRY(statement->bind_text(1, remove->id.to_string()));
    TRY(permission_bind_revision(*statement, 2, remove->expected_revision));
    TRY(statement->run());
    TRY(permission_expect_one_change(db, "page-permission row changed during delete compare-and-swap"));
  }
  for (const Change& change : patch.changes()) {
    const auto* update = std::get_if<Change::Update>(&change.value);
    if (update == nullptr) continue;
    const page::PagePermissionGrant* result = permission_result_for(outcome, update->id);
    if (result == nullptr) return permission_refusal("page-permission update has no aggregate result");
    if (result->revision == update->expected_revision) continue;
    auto statement = TRY(db.cached(
        "UPDATE page_permission_grants SET revision = ?3, decision = ?4 WHERE id = ?1 AND revision = ?2"));
    TRY(statement->bind_text(1, update->id.to_string()));
    TRY(permission_bind_revision(*statement, 2, update->expected_revision));
    TRY(permission_bind_revision(*statement, 3, result->revision));
    TRY(statement->bind_text(4, page::to_string(result->decision)));
    TRY(statement->run());
    TRY(permission_expect_one_change(db, "page-permission row changed during update compare-and-swap"));
  }
  for (const Change& change : patch.changes()) {
    const auto* insert = std::get_if<Change::Insert>(&change.value);
    if (insert == nullptr) continue;
    const page::PagePermissionGrant* result = permission_result_for(outcome, insert->id);
    if (result == nullptr) return permission_refusal("page-permission create has no aggregate result");
    auto statement =
        TRY(db.cached("INSERT INTO page_permission_grants(id, revision, origin, kind, decision) VALUES (?1, "
                      "?2, ?3, ?4, ?5)"));
    TRY(statement->bind_text(1, result->id.to_string()));
    TRY(permission_bind_revision(*statement, 2, result->revision));
    TRY(statement->bind_text(3, result->origin.as_str()));
    TRY(statement->bind_text(4, page::to_string(result->kind)));
    TRY(statement->bind_text(5, page::to_string(result->decision)));
    TRY(statement->run());
    TRY(permission_expect_one_change(db, "page-permission row was not inserted exactly once"));
  }
  return {};
}

// The mutation up to its COMMIT: an answer, or the store failure that ends it.
corvane_base::Result<PagePermissionMutationOutcome, StoreError> permission_mutate_until_commit(
    corvane_sqlite::Database& db, corvane_sqlite::Transaction& transaction, std::uint64_t expected_revision,
    const page::PagePermissionPatch& patch, bool& committing) {
  auto catalog = TRY(load_catalog(db));
  const std::uint64_t stored = catalog.revision();
  if (stored != expected_revision) return permission_outcome(PagePermissionMutationCode::Stale, stored);
  auto applied = std::move(catalog).apply_patch(patch);
  if (!applied) return permission_outcome(permission_refusal_code(applied.error()));
  if (!applied->revision_raised) {
    return permission_outcome(PagePermissionMutationCode::Applied, stored, std::move(applied->changes));
  }
  TRY(permission_write_rows(db, patch, *applied));
  const std::uint64_t next = applied->catalog.revision();
  auto update =
      TRY(db.cached("UPDATE page_permission_catalog SET revision = ?2 WHERE id = 1 AND revision = ?1"));
  TRY(permission_bind_revision(*update, 1, stored));
  TRY(permission_bind_revision(*update, 2, next));
  TRY(update->run());
  TRY(permission_expect_one_change(db, "page-permission catalog changed during compare-and-swap"));
  committing = true;
  TRY(transaction.commit());
  return permission_outcome(PagePermissionMutationCode::Applied, next, std::move(applied->changes));
}

}  // namespace

corvane_base::Result<page::PagePermissionCatalog, StoreError> load_catalog(corvane_sqlite::Database& db) {
  std::uint64_t revision = 0;
  {
    auto authority = TRY(db.cached(
        "SELECT count(*), CASE WHEN count(*) = 1 THEN max(revision) END FROM page_permission_catalog"));
    TRY(authority->step());
    if (authority->column_int(0) != 1) {
      return permission_refusal("page-permission catalog has no unique revision authority");
    }
    if (authority->column_is_null(1) || authority->column_int(1) <= 0) {
      return permission_refusal("page-permission catalog revision is invalid");
    }
    revision = static_cast<std::uint64_t>(authority->column_int(1));
  }
  const std::int64_t count = TRY(permission_count(db, "SELECT count(*) FROM page_permission_grants"));
  if (count > static_cast<std::int64_t>(page::kMaxGrants)) {
    return permission_refusal("page-permission catalog exceeds grant limit");
  }
  const std::int64_t bytes = TRY(permission_count(
      db, "SELECT COALESCE(SUM(length(CAST(origin AS BLOB))), 0) FROM page_permission_grants"));
  if (bytes > kMaxCatalogOriginBytes)
    return permission_refusal("page-permission catalog exceeds origin-byte limit");
  auto rows =
      TRY(db.cached("SELECT CASE WHEN length(CAST(id AS BLOB)) <= 26 THEN id END, revision, "
                    "CASE WHEN length(CAST(origin AS BLOB)) <= ?1 THEN origin END, "
                    "CASE WHEN length(CAST(kind AS BLOB)) <= 32 THEN kind END, "
                    "CASE WHEN length(CAST(decision AS BLOB)) <= 8 THEN decision END "
                    "FROM page_permission_grants ORDER BY id"));
  TRY(rows->bind_int(1, static_cast<std::int64_t>(kMaxOriginBytes)));
  std::vector<page::PagePermissionGrant> grants;
  std::int64_t read = 0;
  while (TRY(rows->step())) {
    ++read;
    if (read > count) break;
    grants.push_back(TRY(permission_row(*rows)));
  }
  if (read != count) return permission_refusal("page-permission catalog changed while loading");
  auto catalog = page::PagePermissionCatalog::create(revision, std::move(grants));
  if (!catalog) return permission_refusal("page-permission catalog is invalid");
  return std::move(*catalog);
}

corvane_base::Result<page::PagePermissionCatalog, StoreError> read_catalog(corvane_sqlite::Database& db) {
  auto transaction = TRY(corvane_sqlite::Transaction::begin(db));
  auto catalog = TRY(load_catalog(db));
  TRY(transaction.commit());
  return catalog;
}

page::PagePermissionCatalogLoad serve_load(corvane_sqlite::Database& db, const ProfileId& profile) {
  auto catalog = read_catalog(db);
  if (!catalog) {
    log_load_failure(profile, catalog.error());
    return std::unexpected(page::PagePermissionLoadFailure::Failed);
  }
  return std::move(*catalog);
}

PagePermissionMutationOutcome mutate_catalog(corvane_sqlite::Database& db, const ProfileId& profile,
                                             std::uint64_t expected_revision,
                                             const page::PagePermissionPatch& patch) {
  auto transaction = corvane_sqlite::Transaction::begin(db);
  if (!transaction) {
    log_mutation_failure(profile, StoreError(transaction.error()));
    return permission_outcome(PagePermissionMutationCode::Failed);
  }
  bool committing = false;
  auto outcome = permission_mutate_until_commit(db, *transaction, expected_revision, patch, committing);
  if (outcome) return std::move(*outcome);
  if (committing) {
    corvane_base::log::error(kPermissionsLogTarget, "page-permission catalog commit outcome is unknown",
                             {{"profile", profile.to_string()}, {"error", to_string(outcome.error())}});
    return permission_outcome(PagePermissionMutationCode::Uncertain);
  }
  log_mutation_failure(profile, outcome.error());
  return permission_outcome(PagePermissionMutationCode::Failed);
}

void log_load_failure(const ProfileId& profile, const StoreError& error) {
  corvane_base::log::error(kPermissionsLogTarget, "page-permission catalog load failed",
                           {{"profile", profile.to_string()}, {"error", to_string(error)}});
}

void log_mutation_failure(const ProfileId& profile, const StoreError& error) {
  corvane_base::log::error(kPermissionsLogTarget, "page-permission catalog mutation failed",
                           {{"profile", profile.to_string()}, {"error", to_string(error)}});
}

}  // namespace corvane_store::hub::page_permissions
