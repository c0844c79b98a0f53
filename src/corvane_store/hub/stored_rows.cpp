#include "corvane_store/hub/stored_rows.hpp"

namespace corvane_store::hub::stored_rows {

corvane_base::Result<std::optional<std::string>, StoreError> read_single_text(corvane_sqlite::Database& db,
                                                                              std::string_view sql) {
  auto statement = TRY(db.cached(sql));
  const bool row = TRY(statement->step());
  if (!row) return std::optional<std::string>{};
  return std::optional<std::string>{std::string(statement->column_text(0))};
}

std::unexpected<StoreError> refusal(std::string_view message) {
  return std::unexpected(StoreError::message(std::string(message)));
}

}  // namespace corvane_store::hub::stored_rows
