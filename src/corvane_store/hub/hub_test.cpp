// Hub::open and the choice of a profile's connection, on real folders built by the store's real migration
// steps: recovery mode skips every profile step and refuses every profile; the legacy database is retired
// or kept by the stored import state; a degraded profile is refused; a profile database is opened on first
// use, and a failed first open is tried again by the next request.

#include "corvane_store/hub/hub.hpp"

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "corvane_base/temp_dir.hpp"
#include "corvane_store/actor/store_test_support.hpp"
#include "corvane_store/schema_test_support.hpp"

namespace corvane_store::hub {
namespace {

using corvane_base::TempDir;
using corvane_core::ids::ProfileId;
using schema_test_support::failure_text;

// The meta database of the real schema listing `profiles`, each with its blocker settings, and, when
// `session`, the stored session that lists the first of them; then `extra` run on it.
void hub_write_meta(const TempDir& dir, const std::vector<ProfileId>& profiles, bool session,
                    const std::string& extra = {}) {
  auto meta = open_writable(dir / kMetaFileName, false);
  ASSERT_TRUE(meta.has_value());
  ASSERT_TRUE(current_schema().meta.apply_migrations(*meta).has_value());
  std::string sql;
  int position = 0;
  for (const auto& profile : profiles) {
    const std::string id = profile.to_string();
    sql += "INSERT INTO profiles(id, name, kind, position) VALUES('" + id + "', 'P', 'named', " +
           std::to_string(position++) + ");";
    sql += "INSERT INTO profile_blocker_settings(profile_id, revision, enabled) VALUES('" + id + "', 1, 1);";
  }
  if (session) {
    std::string listed;
    for (const auto& profile : profiles) {
      if (!listed.empty()) listed += ",";
      listed += R"({"id":")" + profile.to_string() + R"(","name":"P","kind":"Named"})";
    }
    sql += "INSERT INTO session_snapshot(id, schema_version, data) VALUES(1, 1, '{\"profiles\":[" + listed +
           "],\"spaces\":[],\"items\":[]}');";
  }
  auto written = meta->exec(sql + extra);
  ASSERT_TRUE(written.has_value()) << to_string(written.error());
}

void hub_write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A profile database file whose stored version is newer than this release's.
void hub_write_newer_profile_database(const std::filesystem::path& file) {
  auto database = schema_test_support::open_profile_file(file);
  ASSERT_TRUE(database.exec("PRAGMA user_version=999").has_value());
}

std::optional<std::string> hub_stored_import_state(const TempDir& dir) {
  auto meta = open_read_only(dir / kMetaFileName);
  EXPECT_TRUE(meta.has_value());
  return schema_test_support::query_optional_text(
      *meta, "SELECT value FROM settings WHERE key = 'internal.legacy_import_state'");
}

TEST(HubOpen, RecoveryModeSkipsTheProfileStepsAndRefusesEveryProfile) {
  TempDir dir("corvane-hub");
  const ProfileId profile = ProfileId::generate();
  hub_write_meta(dir, {profile}, true,
                 "INSERT INTO session_recovery(id, detected_at, reason, schema_version, data) "
                 "VALUES(1, 1700000000, 'session snapshot is newer than supported', 3, NULL);"
                 "INSERT INTO settings(key, value) VALUES('internal.legacy_import_state', 'paused');");
  // Outside recovery, each of these would fail the open.
  hub_write_newer_profile_database(dir / profile_file_name(profile));
  hub_write_file(dir / "default.sqlite", "legacy");
  auto hub = Hub::open(dir.path(), current_schema());
  ASSERT_TRUE(hub.has_value()) << failure_text(hub);
  EXPECT_TRUE(hub->in_recovery());
  EXPECT_TRUE(hub->degraded_profiles().empty());
  EXPECT_EQ(failure_text(hub->connection_for(profile)), "session recovery mode is read-only");
  EXPECT_EQ(failure_text(hub->connection_for(ProfileId::generate())), "session recovery mode is read-only");
  EXPECT_EQ(failure_text(hub->request_connection(profile)), "session recovery mode is read-only");
  EXPECT_EQ(failure_text(hub->time_profile_connection(profile)), "time profile unavailable");
  EXPECT_TRUE(std::filesystem::exists(dir / "default.sqlite"));
  // The meta database still reads.
  EXPECT_EQ(schema_test_support::query_int(hub->meta(), "SELECT count(*) FROM profiles"), 1);
}

TEST(HubOpen, TheLegacyDatabaseFollowsTheStoredImportState) {
  struct Case {
    std::string name;
    std::optional<std::string> state;
    bool registered = false;
    bool session = false;
    std::vector<std::string> files;  // legacy files present before the open
    std::string error;               // empty: the open succeeds
    std::vector<std::string> left;   // legacy files present after it
    std::optional<std::string> state_after;
  };
  const std::vector<Case> cases = {
      {"complete with only the backup", "complete", true, true, {"default.sqlite.bak"}, "", {}, "complete"},
      {"complete with both: the database goes first",
       "complete",
       true,
       true,
       {"default.sqlite", "default.sqlite.bak"},
       "",
       {"default.sqlite.bak"},
       "complete"},
      {"another state",
       "paused",
       true,
       true,
       {"default.sqlite"},
       "invalid legacy import state",
       {"default.sqlite"},
       "paused"},
      {"another state without a legacy file", "paused", true, true, {}, "", {}, "paused"},
      {"no state, profiles and a session", std::nullopt, true, true, {"default.sqlite"}, "", {}, "complete"},
      {"no state, profiles without a session",
       std::nullopt,
       true,
       false,
       {"default.sqlite"},
       "",
       {"default.sqlite"},
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir("corvane-hub");
    std::vector<ProfileId> profiles;
    if (c.registered) profiles.push_back(ProfileId::generate());
    hub_write_meta(dir, profiles, c.session,
                   c.state ? "INSERT INTO settings(key, value) VALUES('internal.legacy_import_state', '" +
                                 *c.state + "');"
                           : "");
    for (const auto& file : c.files) hub_write_file(dir / file, "legacy");
    auto hub = Hub::open(dir.path(), current_schema());
    EXPECT_EQ(failure_text(hub), c.error.empty() ? "(success)" : c.error);
    for (const std::string name : {"default.sqlite", "default.sqlite.bak"}) {
      const bool expected = std::ranges::find(c.left, name) != c.left.end();
      EXPECT_EQ(std::filesystem::exists(dir / name), expected) << name;
    }
    EXPECT_EQ(hub_stored_import_state(dir), c.state_after);
  }
  // A legacy database that is a link fails the open and is left alone.
  TempDir dir("corvane-hub");
  hub_write_meta(dir, {}, false,
                 "INSERT INTO settings(key, value) VALUES('internal.legacy_import_state', 'complete');");
  hub_write_file(dir / "elsewhere", "legacy");
  std::filesystem::create_symlink(dir / "elsewhere", dir / "default.sqlite");
  EXPECT_EQ(failure_text(Hub::open(dir.path(), current_schema())),
            "invalid path: " + (std::filesystem::canonical(dir.path()) / "default.sqlite").string());
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "default.sqlite"));
}

TEST(HubOpen, ADegradedProfileIsRefusedWhileTheOthersServe) {
  TempDir dir("corvane-hub");
  const ProfileId damaged = ProfileId::generate();
  const ProfileId healthy = ProfileId::generate();
  hub_write_meta(dir, {damaged, healthy}, true);
  hub_write_newer_profile_database(dir / profile_file_name(damaged));
  auto hub = Hub::open(dir.path(), current_schema());
  ASSERT_TRUE(hub.has_value()) << failure_text(hub);
  EXPECT_EQ(hub->degraded_profiles(), std::set<ProfileId>{damaged});
  EXPECT_EQ(failure_text(hub->connection_for(damaged)),
            "profile ancillary storage is degraded and read-disabled");
  EXPECT_EQ(failure_text(hub->time_profile_connection(damaged)), "time profile unavailable");
  EXPECT_TRUE(hub->connection_for(healthy).has_value());
  EXPECT_TRUE(hub->time_profile_connection(healthy).has_value());
  EXPECT_EQ(failure_text(hub->time_profile_connection(ProfileId::generate())), "time profile unavailable");
  // A finalized deletion lifts the mark.
  hub->forget_profile(damaged);
  EXPECT_TRUE(hub->degraded_profiles().empty());

  // Without a stored session the same database fails the open.
  TempDir bare("corvane-hub");
  hub_write_meta(bare, {damaged}, false);
  hub_write_newer_profile_database(bare / profile_file_name(damaged));
  EXPECT_EQ(failure_text(Hub::open(bare.path(), current_schema())),
            "database schema version 999 is newer than supported version 46");
}

TEST(HubConnections, ARegisteredProfileDatabaseIsCreatedAtOpenAndAFailedOpenIsTriedAgain) {
  TempDir dir("corvane-hub");
  const ProfileId first = ProfileId::generate();
  const ProfileId second = ProfileId::generate();
  hub_write_meta(dir, {first, second}, true);
  auto hub = Hub::open(dir.path(), current_schema());
  ASSERT_TRUE(hub.has_value()) << failure_text(hub);
  // The hub opens every registered profile's database before any request waits on it.
  const auto file = dir / profile_file_name(first);
  EXPECT_TRUE(hub->is_open(first));
  auto database = hub->connection_for(first);
  ASSERT_TRUE(database.has_value()) << failure_text(database);
  struct stat status {};
  ASSERT_EQ(::lstat(file.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777u, 0600u);
  EXPECT_EQ(schema_test_support::query_int(**database, "PRAGMA user_version"), 46);
  EXPECT_EQ(schema_test_support::query_text(**database, "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(schema_test_support::query_int(**database, "PRAGMA synchronous"), 1);
  // Opened once and kept.
  EXPECT_EQ(*hub->connection_for(first), *database);

  const ProfileId late = ProfileId::generate();
  // A database that appeared after the open and does not migrate fails this request only.
  hub_write_newer_profile_database(dir / profile_file_name(late));
  EXPECT_EQ(failure_text(hub->connection_for(late)),
            "database schema version 999 is newer than supported version 46");
  EXPECT_FALSE(hub->is_open(late));
  EXPECT_TRUE(hub->degraded_profiles().empty());
  std::filesystem::remove(dir / profile_file_name(late));
  EXPECT_TRUE(hub->connection_for(late).has_value());
}

TEST(HubConnections, AnUnregisteredProfileWritesThePendingSessionFirst) {
  TempDir dir("corvane-hub");
  const ProfileId known = ProfileId::generate();
  const ProfileId arriving = ProfileId::generate();
  hub_write_meta(dir, {known}, true);
  auto hub = Hub::open(dir.path(), current_schema());
  ASSERT_TRUE(hub.has_value());
  // Stands in for the store loop: its pending session registers `arriving`.
  struct RegisteringSession final : QueuedWrites {
    Hub& hub;
    ProfileId arriving;
    int writes = 0;
    RegisteringSession(Hub& h, ProfileId a) : hub(h), arriving(a) {}
    bool persist_pending_session() override {
      if (writes++ == 0) {
        auto registry = hub.registry();
        registry.push_back(arriving);
        hub.set_registry(registry);
      }
      return true;
    }
    bool flush_profile_visits(const ProfileId&) override { return true; }
    bool flush_profile_activity(const ProfileId&) override { return true; }
    void drop_profile_writes(std::span<const ProfileId>) override {}
    void drop_pending_session() override {}
  } loop(*hub, arriving);
  hub->set_queued_writes(&loop);
  EXPECT_TRUE(hub->request_connection(known).has_value());
  EXPECT_EQ(loop.writes, 0);
  EXPECT_TRUE(hub->request_connection(arriving).has_value());
  EXPECT_EQ(loop.writes, 1);
  EXPECT_EQ(failure_text(hub->request_connection(ProfileId::generate())), "profile is not registered");
  EXPECT_EQ(loop.writes, 2);
  EXPECT_EQ(hub->profile(ProfileId::generate()), nullptr);
  // A profile that leaves the registry loses its connection.
  hub->set_registry({known});
  EXPECT_FALSE(hub->is_open(arriving));
  EXPECT_TRUE(hub->is_open(known));
  hub->set_queued_writes(nullptr);
}

}  // namespace
}  // namespace corvane_store::hub
