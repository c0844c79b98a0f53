#include "corvane_store/hub/settings.hpp"

#include "corvane_sqlite/transaction.hpp"

namespace corvane_store::hub::settings {

corvane_base::Result<std::optional<std::string>, StoreError> read_setting(corvane_sqlite::Database& meta,
                                                                          std::string_view key) {
  auto statement = TRY(meta.cached("SELECT value FROM settings WHERE key = ?1"));
  TRY(statement->bind_text(1, key));
  if (!TRY(statement->step())) return std::optional<std::string>();
  return std::optional<std::string>(std::string(statement->column_text(0)));
}

corvane_base::Result<void, StoreError> write_settings(corvane_sqlite::Database& meta,
                                                      const SettingBatch& batch) {
  auto transaction =
      TRY(corvane_sqlite::Transaction::begin(meta, corvane_sqlite::TransactionKind::Immediate));
  {
    auto statement =
        TRY(meta.cached("INSERT INTO settings(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET "
                        "value = excluded.value"));
    for (const auto& [key, value] : batch) {
      TRY(statement->bind_text(1, key));
      TRY(statement->bind_text(2, value));
      TRY(statement->run());
      statement->reset();
    }
  }
  TRY(transaction.commit());
  return {};
}

}  // namespace corvane_store::hub::settings
