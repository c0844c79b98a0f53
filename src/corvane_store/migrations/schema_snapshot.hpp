#pragma once
// The schema of a database as the migration runner compares it: the rows of sqlite_schema read within fixed
// bounds, with each object's SQL in a normalised form, and the process-wide cache of the schemas a family's
// steps produce in a fresh database.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane_base/error.hpp"
#include "corvane_sqlite/database.hpp"
#include "corvane_store/error.hpp"

namespace corvane_store::migrations {

inline constexpr std::int64_t kMaxSchemaObjects = 192;
inline constexpr std::size_t kMaxSchemaTypeBytes = 16;
inline constexpr std::size_t kMaxSchemaNameBytes = 256;
inline constexpr std::size_t kMaxSchemaSqlBytes = 262'144;

// One row of sqlite_schema. `type` is ASCII-lowercased, `name` and `tbl_name` are as stored, `sql` is in
// normalised form and absent exactly when SQLite keeps no SQL for the object (an automatic index).
struct SchemaObject {
  std::string type;
  std::string name;
  std::string tbl_name;
  std::optional<std::string> sql;

  bool operator==(const SchemaObject&) const = default;
};

// A database's objects ordered by type, name and table name, as stored.
using SchemaSnapshot = std::vector<SchemaObject>;

// The SQL text with white-space runs outside quotes and comments made one blank (none at either end) and
// every character outside quotes and comments lower-cased; quoted text and comments are kept byte for byte.
// Two texts SQLite reads alike up to spacing and letter case normalise alike.
std::string normalize_sql(std::string_view sql);

// The live schema: at most kMaxSchemaObjects objects, names of at most kMaxSchemaNameBytes bytes and SQL of
// at most kMaxSchemaSqlBytes bytes, so a damaged file cannot make the read grow without bound.
corvane_base::Result<SchemaSnapshot, StoreError> schema_snapshot(corvane_sqlite::Database& database);

// The reference cache: (family code, version) to the snapshot that family's steps produce. Looking up and
// inserting hold its mutex; building a reference does not, so two threads may build the same entry and the
// second insert replaces an equal value.
std::optional<SchemaSnapshot> cached_reference(int family_code, std::int64_t version);
void cache_reference(int family_code, std::int64_t version, const SchemaSnapshot& snapshot);

}  // namespace corvane_store::migrations
