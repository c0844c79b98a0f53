#pragma once
// Hub: the store's databases, opened once at start-up and then moved onto the store thread, the only thread
// that uses them. It holds the writable connection to "meta.sqlite" and one per profile database
// "profile-<id>.sqlite" of the profiles the meta database lists.
//
// Every file is first validated on a read-only connection (nothing is written to a file whose schema is not
// the one its version claims), then brought to the current version on a writable connection configured with
// the store's PRAGMAs. How a file is validated and migrated is handed in as a HubSchema, so the hub does not
// care which steps a family has.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "corvane_base/error.hpp"
#include "corvane_core/ids.hpp"
#include "corvane_sqlite/database.hpp"
#include "corvane_store/error.hpp"

namespace corvane_store::hub {

struct AuthoritativeState;

// How one kind of database file reaches its current schema.
struct DatabaseSchema {
  // The stored version, checked against the schema it claims; run on a read-only connection.
  std::function<corvane_base::Result<std::int64_t, StoreError>(corvane_sqlite::Database&)> validated_version;
  // Applies every pending step; run on a writable connection.
  std::function<corvane_base::Result<void, StoreError>(corvane_sqlite::Database&)> apply_migrations;
};

struct HubSchema {
  DatabaseSchema meta;
  DatabaseSchema profile;
};

// The store's own schema: the migration runner with the meta and profile families.
HubSchema current_schema();

inline constexpr std::string_view kMetaFileName = "meta.sqlite";

// "profile-<id>.sqlite".
std::string profile_file_name(const corvane_core::ids::ProfileId& profile);

// A writable store connection: WAL, full synchronous commits, secure delete, foreign keys, no trusted
// schema, cell size checks, temporary tables in memory, a bounded journal and a 5 s busy timeout; a profile
// database then relaxes synchronous to NORMAL (its data can be rebuilt from browsing, the meta database's
// cannot).
corvane_base::Result<corvane_sqlite::Database, StoreError> open_writable(const std::filesystem::path& file,
                                                                         bool profile);
// A read-only connection for validating a file without writing to it.
corvane_base::Result<corvane_sqlite::Database, StoreError> open_read_only(const std::filesystem::path& file);

class Hub {
 public:
  // Opens or creates the folder's databases: the meta database first, then every profile it lists. A meta
  // database that does not validate or migrate fails the open; a profile database that does not is logged
  // and left out (its profile's requests then fail), so one damaged profile does not lock the person out of
  // the others.
  static corvane_base::Result<Hub, StoreError> open(const std::filesystem::path& folder,
                                                    const HubSchema& schema);

  Hub(Hub&&) noexcept = default;
  Hub& operator=(Hub&&) noexcept = default;

  corvane_sqlite::Database& meta() { return meta_; }
  // The profile's connection; null for a profile that is not open.
  corvane_sqlite::Database* profile(const corvane_core::ids::ProfileId& profile);
  // The profile's connection for a request: refused while the store runs in session recovery mode ("session
  // recovery mode is read-only") and for a profile whose database is not open. Never null on success.
  corvane_base::Result<corvane_sqlite::Database*, StoreError> connection_for(
      const corvane_core::ids::ProfileId& profile);
  // The profiles whose databases are open, in the registry's order.
  const std::vector<corvane_core::ids::ProfileId>& profiles() const { return profile_order_; }
  const std::filesystem::path& folder() const { return folder_; }
  // Every profile the meta database lists, in the registry's order, whether its database opened or not.
  const std::vector<corvane_core::ids::ProfileId>& registry() const { return registry_; }
  // The reason of the session-recovery record, when the meta database holds one: the stored session could
  // not be trusted, and the store runs without it.
  const std::optional<std::string>& recovery_reason() const { return recovery_reason_; }

  // The stored session and the blocker settings, checked against the registry (authoritative.hpp); none
  // when the folder holds neither a session nor profiles.
  corvane_base::Result<std::optional<AuthoritativeState>, StoreError> load_authoritative();

 private:
  Hub(std::filesystem::path folder, corvane_sqlite::Database meta)
      : folder_(std::move(folder)), meta_(std::move(meta)) {}

  std::filesystem::path folder_;
  corvane_sqlite::Database meta_;
  std::map<corvane_core::ids::ProfileId, corvane_sqlite::Database> profiles_;
  std::vector<corvane_core::ids::ProfileId> profile_order_;
  std::vector<corvane_core::ids::ProfileId> registry_;
  std::optional<std::string> recovery_reason_;
};

// Validates `file` read-only when it exists, then migrates it on a writable connection.
corvane_base::Result<corvane_sqlite::Database, StoreError> open_database(const std::filesystem::path& file,
                                                                         const DatabaseSchema& schema,
                                                                         bool profile);

}  // namespace corvane_store::hub
