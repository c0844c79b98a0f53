#pragma once
// The application settings of the meta database's `settings` table as the store thread reads and writes
// them: at most 128 keys of 1 to 256 bytes, values of at most 65,536 bytes. A value stored beyond its bound
// (written by other means) is never loaded: it reads as unreadable.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "corvane_base/error.hpp"
#include "corvane_sqlite/database.hpp"
#include "corvane_store/error.hpp"

namespace corvane_store::hub::settings {

inline constexpr std::size_t kMaxSettingKeys = 128;
inline constexpr std::size_t kMaxSettingKeyBytes = 256;
inline constexpr std::size_t kMaxSettingValueBytes = 65536;

// Newest value per key, as callers left them for the store thread.
using SettingBatch = std::map<std::string, std::string, std::less<>>;

bool key_within_limits(std::string_view key);

// The stored value of `key`; none when the key is not stored; a failure when it cannot be read: a key
// outside its bounds, a stored value over its bound, or SQLite's failure.
corvane_base::Result<std::optional<std::string>, StoreError> read_app_setting(corvane_sqlite::Database& meta,
                                                                              std::string_view key);

// Upserts one setting, whatever the table holds; for the store's own markers.
corvane_base::Result<void, StoreError> write_setting(corvane_sqlite::Database& meta, std::string_view key,
                                                     std::string_view value);

// What became of one queued setting.
enum class SettingWrite {
  Stored,
  Rejected,  // out of bounds, or a new key for a full table
  Failed,    // SQLite failed, or the store is in session recovery mode
};

// Writes one queued setting with the table's limits: a new key is refused when the table holds 128 keys.
// `failure` receives the failure's text when Failed.
SettingWrite write_queued_setting(corvane_sqlite::Database& meta, bool recovery, std::string_view key,
                                  std::string_view value, std::string& failure);

// Writes every setting of `batch`, each with its own statement (entries stored before a failing one stay
// stored). A failed or rejected entry is logged and stays in `batch`; the stored ones leave it. True when
// every entry was stored.
bool write_settings(corvane_sqlite::Database& meta, bool recovery, SettingBatch& batch);

}  // namespace corvane_store::hub::settings
