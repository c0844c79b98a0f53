#include "corvane_store/hub/resources/resource.hpp"

#include <string>

#include "corvane_json/record.hpp"
#include "corvane_store/hub/stored_rows.hpp"

namespace corvane_store::hub::resources {

corvane_base::Result<corvane_core::resources::ResourceDraft, corvane_json::Error> decode_resource_draft(
    std::string_view body) {
  return corvane_json::from_text<corvane_core::resources::ResourceDraft>(body);
}

corvane_base::Result<std::optional<corvane_core::resources::ResourceRecord>, StoreError> read_resource(
    corvane_sqlite::Database& profile_db, corvane_core::ids::ResourceId id) {
  auto statement = TRY(profile_db.cached(
      "SELECT id,revision,created_at,updated_at,trashed,body FROM user_resources WHERE id=?1"));
  TRY(statement->bind_text(1, id.to_string()));
  const bool row = TRY(statement->step());
  if (!row) return std::optional<corvane_core::resources::ResourceRecord>{};
  const std::string_view body = statement->column_text(5);
  if (body.size() > kMaxResourceBodyBytes) return stored_rows::refusal(kInvalidStoredResource);
  auto draft = decode_resource_draft(body);
  if (!draft || !corvane_core::resources::validate(*draft))
    return stored_rows::refusal(kInvalidStoredResource);
  return std::optional{corvane_core::resources::ResourceRecord{
      .id = std::string(statement->column_text(0)),
      .revision = std::to_string(statement->column_int(1)),
      .created_at = std::to_string(statement->column_int(2)),
      .updated_at = std::to_string(statement->column_int(3)),
      .trashed = statement->column_int(4) != 0,
      .draft = std::move(*draft),
  }};
}

}  // namespace corvane_store::hub::resources
