// The store's database files on a real folder: links and hard links are refused and left alone, new files
// are private, a profile database that fails its checks is kept as it is and marked degraded (or fails the
// check when no session is stored), the old session tables are purged once, and a profile's footprint is
// found wherever a piece of it is left.

#include "corvane_store/hub/files.hpp"

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "corvane_base/log.hpp"
#include "corvane_base/temp_dir.hpp"
#include "corvane_store/hub/hub.hpp"
#include "corvane_store/schema_test_support.hpp"

namespace corvane_store::hub {
namespace {

using corvane_base::TempDir;
using corvane_core::ids::ProfileId;
using schema_test_support::failure_text;
using schema_test_support::file_bytes;
using schema_test_support::query_int;

ProfileId files_profile_a() {
  return *ProfileId::parse_canonical(schema_test_support::kProfileA);
}
ProfileId files_profile_b() {
  return *ProfileId::parse_canonical(schema_test_support::kProfileB);
}

void files_write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// A profile database of the current schema, with a row in each of the old session tables.
void files_make_profile_database(const std::filesystem::path& file) {
  auto database = schema_test_support::open_profile_file(file);
  ASSERT_TRUE(current_schema().profile.apply_migrations(database).has_value());
  ASSERT_TRUE(
      database
          .exec("INSERT INTO spaces(id, name, position) VALUES('s', 'Space', 0);"
                "INSERT INTO items(id, space_id, section, position, kind) VALUES('i', 's', 'today', 0, "
                "'tab');"
                "INSERT INTO focus(id, active_space) VALUES(1, 's');")
          .has_value());
}

void files_set_user_version(const std::filesystem::path& file, int version) {
  auto database = schema_test_support::open_profile_file(file);
  ASSERT_TRUE(database.exec("PRAGMA user_version=" + std::to_string(version)).has_value());
}

unsigned files_permission_bits(const std::filesystem::path& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0);
  return status.st_mode & 0777u;
}

TEST(DatabaseFiles, HubOpenRefusesAMetaDatabaseThatIsNotItsOwnRegularFile) {
  struct Case {
    std::string name;
    void (*place)(const TempDir& dir, const std::filesystem::path& real);
  };
  const std::vector<Case> cases = {
      {"symbolic link",
       [](const TempDir& dir, const std::filesystem::path& real) {
         std::filesystem::create_symlink(real, dir / kMetaFileName);
       }},
      {"second hard link",
       [](const TempDir& dir, const std::filesystem::path& real) {
         std::filesystem::create_hard_link(real, dir / kMetaFileName);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir("corvane-files");
    TempDir elsewhere("corvane-files");
    const auto real = elsewhere / "real.sqlite";
    files_write_file(real, "not touched");
    c.place(dir, real);
    auto hub = Hub::open(dir.path(), current_schema());
    EXPECT_EQ(failure_text(hub),
              "invalid path: " + (std::filesystem::canonical(dir.path()) / kMetaFileName).string());
    EXPECT_EQ(file_bytes(real), "not touched");
  }
  // A folder in the data folder's place is refused as well.
  TempDir dir("corvane-files");
  files_write_file(dir / "file", "x");
  EXPECT_EQ(failure_text(Hub::open(dir / "file", current_schema())),
            "invalid path: " + (dir / "file").string());
}

TEST(DatabaseFiles, CreatesPrivateFilesAndOpensOnlyExistingOnesOtherwise) {
  TempDir dir("corvane-files");
  const auto file = dir / "profile.sqlite";
  EXPECT_EQ(failure_text(open_database_file(file, OpenMode::ReadWrite)), "invalid path: " + file.string());
  EXPECT_FALSE(*is_single_link_regular_file(file));
  auto created = open_or_create_database_file(file);
  ASSERT_TRUE(created.has_value()) << failure_text(created);
  EXPECT_EQ(files_permission_bits(file), 0600u);
  EXPECT_TRUE(*is_single_link_regular_file(file));
  // The second open finds the same file.
  auto again = open_or_create_database_file(file);
  ASSERT_TRUE(again.has_value());
  EXPECT_TRUE(again->same_file(*created));
  // A reader inspects without converting: the journal mode stays what the file has.
  auto reader = open_database_file(file, OpenMode::ReadOnly);
  ASSERT_TRUE(reader.has_value());
  ASSERT_TRUE(apply_reader_settings(reader->connection).has_value());
  EXPECT_EQ(schema_test_support::query_text(reader->connection, "PRAGMA journal_mode"), "delete");
  EXPECT_FALSE(reader->connection.exec("CREATE TABLE t(x)").has_value());

  std::filesystem::create_hard_link(file, dir / "twin.sqlite");
  EXPECT_EQ(failure_text(is_single_link_regular_file(file)), "invalid path: " + file.string());
  EXPECT_EQ(failure_text(open_or_create_database_file(file)), "invalid path: " + file.string());
}

TEST(DatabaseFiles, ProfileCheckKeepsAFailingDatabaseAsItIsWhenASessionIsStored) {
  TempDir dir("corvane-files");
  const auto newer = dir / profile_file_name(files_profile_a());
  files_make_profile_database(newer);
  files_set_user_version(newer, 999);
  const std::string before = file_bytes(newer);
  const std::vector<ProfileId> registry = {files_profile_b(), files_profile_a()};
  {
    corvane_base::log::Capture capture;
    auto degraded = check_profile_databases(dir.path(), registry, true, current_schema().profile);
    ASSERT_TRUE(degraded.has_value()) << failure_text(degraded);
    EXPECT_EQ(*degraded, std::set<ProfileId>{files_profile_a()});
    auto events = capture.events("preserving degraded ancillary database for profile");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].field("profile"), files_profile_a().to_string());
    EXPECT_EQ(events[0].field("error"), "database schema version 999 is newer than supported version 46");
  }
  EXPECT_EQ(file_bytes(newer), before);
  // The missing database of the other profile passes and is not created by the check.
  EXPECT_FALSE(std::filesystem::exists(dir / profile_file_name(files_profile_b())));
  // Without a stored session the same database fails the check.
  EXPECT_EQ(failure_text(check_profile_databases(dir.path(), registry, false, current_schema().profile)),
            "database schema version 999 is newer than supported version 46");

  // A failure after the migrations (here the history accounting) disables the profile the same way.
  std::filesystem::remove(newer);
  files_make_profile_database(newer);
  corvane_base::log::Capture capture;
  auto degraded =
      check_profile_databases(dir.path(), registry, true, current_schema().profile,
                              [](corvane_sqlite::Database&) -> corvane_base::Result<void, StoreError> {
                                return std::unexpected(StoreError::message("history usage does not match"));
                              });
  ASSERT_TRUE(degraded.has_value());
  EXPECT_EQ(*degraded, std::set<ProfileId>{files_profile_a()});
  auto events = capture.events("disabling failed ancillary database for profile");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].field("error"), "history usage does not match");
}

TEST(DatabaseFiles, TheLegacySessionPurgeRunsOncePerDatabase) {
  TempDir dir("corvane-files");
  const auto file = dir / profile_file_name(files_profile_a());
  files_make_profile_database(file);
  auto purged = check_profile_databases(dir.path(), {files_profile_a()}, true, current_schema().profile);
  ASSERT_TRUE(purged.has_value()) << failure_text(purged);
  EXPECT_TRUE(purged->empty());
  auto database = schema_test_support::open_profile_file(file);
  EXPECT_EQ(query_int(database,
                      "SELECT (SELECT count(*) FROM spaces) + (SELECT count(*) FROM items) + "
                      "(SELECT count(*) FROM focus)"),
            0);
  EXPECT_EQ(schema_test_support::query_text(
                database, "SELECT value FROM settings WHERE key = 'internal.legacy_session_purge_v1'"),
            "complete");
  // Marked: a second start deletes nothing.
  ASSERT_TRUE(database.exec("INSERT INTO spaces(id, name, position) VALUES('t', 'Later', 0)").has_value());
  ASSERT_TRUE(purge_legacy_session_tables(database).has_value());
  EXPECT_EQ(query_int(database, "SELECT count(*) FROM spaces"), 1);
  // Without a stored session nothing is purged.
  std::filesystem::remove(file);
  files_make_profile_database(file);
  ASSERT_TRUE(
      check_profile_databases(dir.path(), {files_profile_a()}, false, current_schema().profile).has_value());
  auto unpurged = schema_test_support::open_profile_file(file);
  EXPECT_EQ(query_int(unpurged, "SELECT count(*) FROM spaces"), 1);
}

TEST(DatabaseFiles, AProfileRemainsWhileAnyPieceOfItIsLeft) {
  const std::string id = files_profile_a().to_string();
  const std::string database = profile_file_name(files_profile_a());
  const std::vector<std::string> pieces = {
      database,
      database + "-wal",
      database + "-shm",
      "notes/" + id,
      "notes/.erasing-" + id,
      "webext/profiles/" + id + ".json",
      "webext/profiles/" + id + ".json.tmp",
      "webext/staging/" + id,
  };
  {
    TempDir dir("corvane-files");
    EXPECT_EQ(profile_storage_remains(dir.path(), files_profile_a()), false);
    // Another profile's files are not this one's.
    files_write_file(dir / profile_file_name(files_profile_b()), "b");
    EXPECT_EQ(profile_storage_remains(dir.path(), files_profile_a()), false);
  }
  for (const auto& piece : pieces) {
    SCOPED_TRACE(piece);
    TempDir dir("corvane-files");
    files_write_file(dir / piece, "");
    EXPECT_EQ(profile_storage_remains(dir.path(), files_profile_a()), true);
  }
  TempDir dir("corvane-files");
  TempDir elsewhere("corvane-files");
  std::filesystem::create_directories(dir / "webext");
  std::filesystem::create_directory_symlink(elsewhere.path(), dir / "webext" / "staging");
  EXPECT_EQ(failure_text(extension_state_paths(dir.path(), files_profile_a())),
            "invalid path: " + (std::filesystem::canonical(dir.path()) / "webext" / "staging").string());
  EXPECT_EQ(failure_text(profile_storage_remains(dir.path(), files_profile_a())),
            "invalid path: " + (std::filesystem::canonical(dir.path()) / "webext" / "staging").string());
}

TEST(DatabaseFiles, RetiringTheLegacyDatabaseRemovesOnlyAPlainFile) {
  TempDir dir("corvane-files");
  EXPECT_TRUE(retire_legacy_database(dir / "default.sqlite").has_value());
  files_write_file(dir / "default.sqlite", "old");
  EXPECT_TRUE(retire_legacy_database(dir / "default.sqlite").has_value());
  EXPECT_FALSE(std::filesystem::exists(dir / "default.sqlite"));
  files_write_file(dir / "target", "kept");
  std::filesystem::create_symlink(dir / "target", dir / "default.sqlite");
  EXPECT_EQ(failure_text(retire_legacy_database(dir / "default.sqlite")),
            "invalid path: " + (dir / "default.sqlite").string());
  EXPECT_EQ(file_bytes(dir / "target"), "kept");
}

}  // namespace
}  // namespace corvane_store::hub
