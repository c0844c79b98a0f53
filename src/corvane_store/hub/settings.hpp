#pragma once
// The application settings of the meta database's `settings` table, as the store thread reads and writes
// them.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "corvane_base/error.hpp"
#include "corvane_sqlite/database.hpp"
#include "corvane_store/error.hpp"

namespace corvane_store::hub::settings {

// Newest value per key, as callers left them for the store thread.
using SettingBatch = std::map<std::string, std::string, std::less<>>;

// The stored value of `key`; none when the key is not stored.
corvane_base::Result<std::optional<std::string>, StoreError> read_setting(corvane_sqlite::Database& meta,
                                                                          std::string_view key);

// Writes every setting of `batch` in one transaction.
corvane_base::Result<void, StoreError> write_settings(corvane_sqlite::Database& meta,
                                                      const SettingBatch& batch);

}  // namespace corvane_store::hub::settings
