#pragma once
// A small schema for the store's tests: the tables the actor and the hub write, as version 1 of each kind of
// database, with a version check that refuses anything newer. The tests stay independent of the real
// migration steps while exercising the hub's open, validate and migrate sequence on real files. Also the
// fixtures the actor's tests share: a store with one profile, and a task that holds the store thread.

#include <cstdint>
#include <future>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "corvane_base/temp_dir.hpp"
#include "corvane_core/ids.hpp"
#include "corvane_sqlite/database.hpp"
#include "corvane_sqlite/transaction.hpp"
#include "corvane_store/actor/store.hpp"
#include "corvane_store/hub/hub.hpp"

namespace corvane_store::actor {

inline corvane_base::Result<std::int64_t, StoreError> test_schema_version(
    corvane_sqlite::Database& database) {
  auto statement = TRY(database.prepare("PRAGMA user_version"));
  TRY(statement.step());
  const std::int64_t version = statement.column_int(0);
  if (version < 0 || version > 1) {
    return std::unexpected(StoreError::message("database schema version " + std::to_string(version) +
                                               " is newer than supported version 1"));
  }
  return version;
}

inline hub::DatabaseSchema test_database_schema(std::string_view tables) {
  hub::DatabaseSchema schema;
  schema.validated_version = [](corvane_sqlite::Database& database) { return test_schema_version(database); };
  schema.apply_migrations =
      [tables = std::string(tables)](
          corvane_sqlite::Database& database) -> corvane_base::Result<void, StoreError> {
    const std::int64_t version = TRY(test_schema_version(database));
    if (version == 1) return {};
    auto transaction = TRY(corvane_sqlite::Transaction::begin(database));
    TRY(database.exec(tables));
    TRY(database.exec("PRAGMA user_version=1"));
    TRY(transaction.commit());
    return {};
  };
  return schema;
}

inline hub::HubSchema test_hub_schema() {
  return hub::HubSchema{
      test_database_schema(
          "CREATE TABLE profiles(id TEXT PRIMARY KEY, name TEXT NOT NULL, kind TEXT NOT "
          "NULL, position INTEGER NOT "
          "NULL) STRICT;"
          "CREATE TABLE settings(key TEXT PRIMARY KEY, value TEXT NOT NULL) STRICT;"
          "CREATE TABLE session_snapshot(id INTEGER PRIMARY KEY CHECK (id = 1), "
          "schema_version INTEGER NOT NULL, "
          "data TEXT NOT NULL) STRICT;"
          "CREATE TABLE session_recovery(id INTEGER PRIMARY KEY CHECK (id = 1), detected_at "
          "INTEGER NOT NULL, reason TEXT NOT NULL, schema_version INTEGER, data BLOB) STRICT;"
          "CREATE TABLE profile_blocker_settings(profile_id TEXT NOT NULL PRIMARY KEY, revision "
          "INTEGER NOT NULL, enabled INTEGER NOT NULL) STRICT;"
          "CREATE TABLE profile_blocker_sites(profile_id TEXT NOT NULL PRIMARY KEY REFERENCES profiles (id) "
          "ON DELETE CASCADE, revision INTEGER NOT NULL, payload TEXT NOT NULL) STRICT;"
          "CREATE TABLE state(id INTEGER PRIMARY KEY CHECK (id = 1), last_profile TEXT) STRICT;"
          "CREATE TABLE session_snapshot_backup(id INTEGER PRIMARY KEY CHECK (id = 1), saved_at INTEGER NOT "
          "NULL, schema_version INTEGER NOT NULL, data BLOB NOT NULL) STRICT;"
          "CREATE TABLE focus_sessions(started_ms INTEGER PRIMARY KEY, ended_ms INTEGER NOT "
          "NULL, day INTEGER NOT "
          "NULL, focused_ms INTEGER NOT NULL CHECK (focused_ms >= 0), rounds INTEGER NOT "
          "NULL CHECK (rounds >= 0), "
          "completed INTEGER NOT NULL CHECK (completed IN (0, 1))) STRICT;"
          "CREATE TABLE profile_deletion_journal(profile_id TEXT NOT NULL PRIMARY KEY, authorized_at INTEGER "
          "NOT NULL, native_erasure_verified INTEGER NOT NULL DEFAULT 0, local_unlink_process TEXT) STRICT;"),
      hub::current_schema().profile,
  };
}

// The smallest stored session that lists the profile.
inline std::string test_session_text(const corvane_core::ids::ProfileId& profile) {
  return R"({"profiles":[{"id":")" + profile.to_string() +
         R"(","name":"Work","kind":"Default"}],"spaces":[],"items":[]})";
}

// Brings the folder's meta database to the test schema and registers one profile, with the session that
// holds it and its blocker settings, as a store that saved that session would have left them.
inline void register_test_profile(const std::filesystem::path& folder,
                                  const corvane_core::ids::ProfileId& profile) {
  auto meta = hub::open_writable(folder / hub::kMetaFileName, false);
  ASSERT_TRUE(meta.has_value());
  ASSERT_TRUE(test_hub_schema().meta.apply_migrations(*meta).has_value());
  const std::string statements[] = {
      "INSERT INTO profiles(id, name, kind, position) VALUES(?1, 'P', 'named', 0)",
      "INSERT INTO session_snapshot(id, schema_version, data) VALUES(1, 1, ?2)",
      "INSERT INTO profile_blocker_settings(profile_id, revision, enabled) VALUES(?1, 1, 1)",
  };
  const std::string session = test_session_text(profile);
  for (const auto& sql : statements) {
    auto insert = meta->prepare(sql);
    ASSERT_TRUE(insert.has_value()) << sql;
    if (sql.find("?1") != std::string::npos) {
      ASSERT_TRUE(insert->bind_text(1, profile.to_string()).has_value());
    }
    if (sql.find("?2") != std::string::npos) {
      ASSERT_TRUE(insert->bind_text(2, session).has_value());
    }
    ASSERT_TRUE(insert->run().has_value()) << sql;
  }
}

// Opens the profile's database on the store thread now and waits for it, however long its migration steps
// take: a later flush or read with a deadline then measures only its own work.
inline void open_profile_connection(SqliteStore& store, const corvane_core::ids::ProfileId& profile) {
  std::promise<void> opened;
  auto done = opened.get_future();
  EXPECT_TRUE(store.post_task(HubTask{[&opened, profile](hub::Hub& hub) {
    EXPECT_TRUE(hub.connection_for(profile).has_value());
    opened.set_value();
  }}));
  done.wait();
}

// A store opened on a folder whose meta database lists one profile, that profile's database open.
struct StoreFixture {
  corvane_base::TempDir dir{"corvane-store"};
  corvane_core::ids::ProfileId profile = corvane_core::ids::ProfileId::generate();
  std::unique_ptr<SqliteStore> store;

  StoreFixture() {
    register_test_profile(dir.path(), profile);
    auto opened = SqliteStore::open(StoreConfig{dir.path(), test_hub_schema()});
    EXPECT_TRUE(opened.has_value());
    if (opened) store = std::move(*opened);
    if (store) open_profile_connection(*store, profile);
  }
};

// Holds the store thread inside a task until released, so requests pile up in the queue.
class Wedge {
 public:
  explicit Wedge(SqliteStore& store) {
    std::promise<void> entered;
    auto inside = entered.get_future();
    EXPECT_TRUE(store.post_task(HubTask{[&entered, held = release_.get_future().share()](hub::Hub&) {
      entered.set_value();
      held.wait();
    }}));
    inside.wait();
  }
  ~Wedge() { release(); }
  void release() {
    if (!released_) release_.set_value();
    released_ = true;
  }

 private:
  std::promise<void> release_;
  bool released_ = false;
};

}  // namespace corvane_store::actor
