#include "corvane_store/hub/settings.hpp"

#include "corvane_base/log.hpp"

namespace corvane_store::hub::settings {

namespace {

constexpr std::string_view kSettingsLogTarget = "store";

corvane_base::Result<SettingWrite, StoreError> settings_write_checked(corvane_sqlite::Database& meta,
                                                                      std::string_view key,
                                                                      std::string_view value) {
  bool exists = false;
  {
    auto statement = TRY(meta.cached("SELECT EXISTS(SELECT 1 FROM settings WHERE key = ?1)"));
    TRY(statement->bind_text(1, key));
    TRY(statement->step());
    exists = statement->column_int(0) == 1;
  }
  if (!exists) {
    auto statement = TRY(meta.cached("SELECT count(*) >= ?1 FROM settings"));
    TRY(statement->bind_int(1, static_cast<std::int64_t>(kMaxSettingKeys)));
    TRY(statement->step());
    if (statement->column_int(0) == 1) return SettingWrite::Rejected;
  }
  auto statement = TRY(meta.cached(
      "INSERT INTO settings(key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = ?2"));
  TRY(statement->bind_text(1, key));
  TRY(statement->bind_text(2, value));
  TRY(statement->run());
  return meta.changes() == 1 ? SettingWrite::Stored : SettingWrite::Rejected;
}

}  // namespace

bool key_within_limits(std::string_view key) {
  return !key.empty() && key.size() <= kMaxSettingKeyBytes;
}

corvane_base::Result<std::optional<std::string>, StoreError> read_app_setting(corvane_sqlite::Database& meta,
                                                                              std::string_view key) {
  if (!key_within_limits(key))
    return std::unexpected(StoreError::message("application-setting key exceeds limit"));
  auto statement = TRY(meta.cached(
      "SELECT CASE WHEN length(CAST(value AS BLOB)) <= ?2 THEN value END FROM settings WHERE key = ?1"));
  TRY(statement->bind_text(1, key));
  TRY(statement->bind_int(2, static_cast<std::int64_t>(kMaxSettingValueBytes)));
  if (!TRY(statement->step())) return std::optional<std::string>();
  if (statement->column_is_null(0)) {
    return std::unexpected(StoreError::message("application-setting value exceeds limit"));
  }
  return std::optional<std::string>(std::string(statement->column_text(0)));
}

corvane_base::Result<void, StoreError> write_setting(corvane_sqlite::Database& meta, std::string_view key,
                                                     std::string_view value) {
  auto statement = TRY(meta.cached(
      "INSERT INTO settings(key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = ?2"));
  TRY(statement->bind_text(1, key));
  TRY(statement->bind_text(2, value));
  TRY(statement->run());
  return {};
}

SettingWrite write_queued_setting(corvane_sqlite::Database& meta, bool recovery, std::string_view key,
                                  std::string_view value, std::string& failure) {
  if (recovery) {
    failure = "session recovery mode is read-only";
    return SettingWrite::Failed;
  }
  if (!key_within_limits(key) || value.size() > kMaxSettingValueBytes) return SettingWrite::Rejected;
  auto written = settings_write_checked(meta, key, value);
  if (!written) {
    failure = to_string(written.error());
    return SettingWrite::Failed;
  }
  return *written;
}

bool write_settings(corvane_sqlite::Database& meta, bool recovery, SettingBatch& batch) {
  for (auto entry = batch.begin(); entry != batch.end();) {
    std::string failure;
    switch (write_queued_setting(meta, recovery, entry->first, entry->second, failure)) {
      case SettingWrite::Stored:
        entry = batch.erase(entry);
        continue;
      case SettingWrite::Rejected:
        corvane_base::log::error(kSettingsLogTarget, "application-setting write was rejected after admission",
                                 {{"key", entry->first}});
        break;
      case SettingWrite::Failed:
        corvane_base::log::error(kSettingsLogTarget, "application-setting write failed",
                                 {{"error", failure}});
        break;
    }
    ++entry;
  }
  return batch.empty();
}

}  // namespace corvane_store::hub::settings
