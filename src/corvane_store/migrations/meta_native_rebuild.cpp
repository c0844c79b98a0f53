// Steps 19 and 20: the native-ownership journal rebuilt with more constraints. SQLite cannot add a table
// constraint in place, so each step takes the journal's definition from the reference schema of the version
// before (in the runner's normalised text), edits it, creates the new table beside the old one, copies the
// rows across and puts the new table and the journal's triggers in the old one's place.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "corvane_base/text.hpp"
#include "corvane_store/migrations/families.hpp"
#include "corvane_store/migrations/meta_native.hpp"
#include "corvane_store/migrations/meta_steps.hpp"
#include "corvane_store/migrations/runner.hpp"

namespace corvane_store::migrations {

namespace {

constexpr std::int64_t kRebuildMaxRows = 1024;

StoreError rebuild_error(std::string_view text) {
  return StoreError::message(std::string(text));
}

bool rebuild_is_canonical_identifier(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

std::size_t rebuild_count_occurrences(std::string_view text, std::string_view needle) {
  std::size_t count = 0;
  for (std::size_t at = text.find(needle); at != std::string_view::npos;
       at = text.find(needle, at + needle.size()))
    ++count;
  return count;
}

void rebuild_replace_first(std::string& text, std::string_view needle, std::string_view replacement) {
  const std::size_t at = text.find(needle);
  if (at != std::string::npos) text.replace(at, needle.size(), replacement);
}

// A list of authorities as the constraints write it: lowercase blob literals joined by commas, no blanks.
std::string rebuild_authority_list(const auto& authorities, std::size_t count) {
  std::string list;
  for (std::size_t i = 0; i < count; ++i) {
    if (i != 0) list += ",";
    list += "x'" + std::string(authorities[i]) + "'";
  }
  return list;
}

corvane_base::Result<std::int64_t, StoreError> rebuild_count(corvane_sqlite::Database& database,
                                                             const std::string& sql) {
  auto statement = TRY(database.prepare(sql));
  std::int64_t count = 0;
  if (TRY(statement.step())) count = statement.column_int(0);
  return count;
}

// The journal's definition at `version`, from its reference schema.
corvane_base::Result<std::string, StoreError> rebuild_template(const SchemaSnapshot& reference,
                                                               std::string_view missing) {
  for (const SchemaObject& object : reference)
    if (object.type == "table" && object.name == meta_native::kJournalTable && object.sql) return *object.sql;
  return std::unexpected(rebuild_error(missing));
}

// Replaces the journal by the table `statement` creates under `temporary_name`, keeping every row and the
// triggers that the reference schema `reference` has on or about the journal.
StepResult rebuild_native_journal(corvane_sqlite::Database& database, const SchemaSnapshot& reference,
                                  const std::string& statement, std::string_view temporary_name) {
  if (!rebuild_is_canonical_identifier(temporary_name))
    return std::unexpected(rebuild_error("native migration identifier is not canonical"));
  const std::int64_t rows = TRY(rebuild_count(
      database, "SELECT count(*) FROM (SELECT 1 FROM extension_native_ownership_journal LIMIT 1025)"));
  if (rows > kRebuildMaxRows)
    return std::unexpected(rebuild_error("native journal exceeds migration capacity"));

  std::vector<const SchemaObject*> triggers;
  for (const SchemaObject& object : reference) {
    if (object.type != "trigger" || !object.sql ||
        object.sql->find(meta_native::kJournalTable) == std::string::npos)
      continue;
    if (!rebuild_is_canonical_identifier(object.name))
      return std::unexpected(rebuild_error("native trigger identifier is not canonical"));
    triggers.push_back(&object);
  }
  // Trigger names were checked to be plain identifiers, so quoting them is enough.
  for (const SchemaObject* trigger : triggers) TRY(database.exec("DROP TRIGGER \"" + trigger->name + "\""));

  const std::string temporary(temporary_name);
  TRY(database.exec(statement));
  TRY(database.exec("INSERT INTO \"" + temporary + "\" SELECT * FROM extension_native_ownership_journal"));
  const std::int64_t copied = TRY(rebuild_count(database, "SELECT count(*) FROM \"" + temporary + "\""));
  if (copied != rows) return std::unexpected(rebuild_error("native journal migration lost rows"));
  TRY(database.exec("DROP TABLE extension_native_ownership_journal"));
  TRY(database.exec("ALTER TABLE \"" + temporary + "\" RENAME TO extension_native_ownership_journal"));
  for (const SchemaObject* trigger : triggers) {
    if (!trigger->sql) return std::unexpected(rebuild_error("missing native trigger template"));
    TRY(database.exec(*trigger->sql));
  }
  return {};
}

}  // namespace

StepResult meta_step_19(corvane_sqlite::Database& database) {
  // The beta catalog: a fixed set of authorities, native backends only, and rows that either have not yet
  // claimed anything or carry the identity they expect to own.
  const SchemaSnapshot reference = TRY(reference_schema(meta_family(), 18));
  std::string sql = TRY(rebuild_template(reference, "missing v18 native journal template"));
  constexpr std::string_view kRoleCheck = "check (catalog_role in ('active', 'rollback'))";
  if (rebuild_count_occurrences(sql, kRoleCheck) != 1)
    return std::unexpected(rebuild_error("native journal role template changed"));
  constexpr std::string_view kTemporary = "extension_native_ownership_journal_beta_v19";
  rebuild_replace_first(sql, meta_native::kJournalTable, kTemporary);
  rebuild_replace_first(sql, kRoleCheck, "CHECK (catalog_role IN ('active', 'rollback', 'beta'))");

  const std::size_t close = sql.rfind(')');
  if (close == std::string::npos)
    return std::unexpected(rebuild_error("native journal template has no closing boundary"));
  if (corvane_base::text::trim_white_space(std::string_view(sql).substr(close + 1)) !=
      "strict, without rowid")
    return std::unexpected(rebuild_error("native journal template suffix changed"));

  const std::string macos = rebuild_authority_list(meta_native::kMacosBetaAuthorities, 2);
  const std::string windows = rebuild_authority_list(meta_native::kWindowsBetaAuthorities, 2);
  const std::string constraints =
      ", check ((catalog_role = 'beta') = (authority in (" + macos + ") or authority in (" + windows + ")))" +
      ", check (catalog_role != 'beta' or (browsing_context = 'regular' and payload_kind = 2 and ((authority "
      "in (" +
      macos + ") and runtime_backend = 'macos_native') or (authority in (" + windows +
      ") and runtime_backend = 'windows_native'))))" +
      ", check (catalog_role != 'beta' or phase = 'native_absent_preparing' or (phase = "
      "'native_absent_release_pending' and revision = 2) or expected_native_identity is not null)" +
      ", check (catalog_role != 'beta' or phase != 'native_absent_release_pending' or revision != 2 or "
      "expected_native_identity is null)";
  sql.insert(close, constraints);
  sql += ";";
  return rebuild_native_journal(database, reference, sql, kTemporary);
}

StepResult meta_step_20(corvane_sqlite::Database& database) {
  // One more expected authority per native backend.
  const SchemaSnapshot reference = TRY(reference_schema(meta_family(), 19));
  std::string sql = TRY(rebuild_template(reference, "missing v19 native journal template"));
  constexpr std::string_view kTemporary = "extension_native_ownership_journal_local_v20";
  rebuild_replace_first(sql, meta_native::kJournalTable, kTemporary);
  for (const auto* authorities :
       {&meta_native::kMacosBetaAuthorities, &meta_native::kWindowsBetaAuthorities}) {
    const std::string old_list = rebuild_authority_list(*authorities, 2);
    const std::string new_list = rebuild_authority_list(*authorities, 3);
    if (rebuild_count_occurrences(sql, old_list) != 2)
      return std::unexpected(rebuild_error("native v19 domain template changed"));
    for (std::size_t at = sql.find(old_list); at != std::string::npos;
         at = sql.find(old_list, at + new_list.size()))
      sql.replace(at, old_list.size(), new_list);
  }
  return rebuild_native_journal(database, reference, sql + ";", kTemporary);
}

}  // namespace corvane_store::migrations
