// The session backup and the set-aside on a real meta database file of the store's schema and real files in
// a temporary folder: expiry, disposal of damaged and clean backups, the rewrite of a snapshot awaiting
// repair, and the set-aside files that keep an unrestorable session.

#include "corvane_store/hub/session_backup.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "corvane_base/log.hpp"
#include "corvane_base/temp_dir.hpp"
#include "corvane_store/hub/session_test_support.hpp"
#include "corvane_store/schema_test_support.hpp"

namespace corvane_store::hub::session_backup {
namespace {

using corvane_core::ids::ProfileId;
using corvane_core::ports::SessionLoad;
using schema_test_support::failure_text;
using schema_test_support::file_bytes;
using schema_test_support::query_int;
using schema_test_support::query_text;
using session_test_support::session_meta;
using session_test_support::session_of;

ProfileId profile_number(unsigned n) {
  return ProfileId(static_cast<unsigned __int128>(n) << 20);
}

std::int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

session_store::SessionFields fields_at(corvane_sqlite::Database& meta, const corvane_base::TempDir& dir) {
  auto fields = session_store::open_session_fields(meta, dir.path());
  EXPECT_TRUE(fields.has_value()) << failure_text(fields);
  return fields ? std::move(*fields) : session_store::SessionFields{};
}

void insert_backup(corvane_sqlite::Database& meta, std::int64_t saved_at, std::int64_t version,
                   const std::string& data) {
  auto insert = meta.prepare("INSERT INTO session_snapshot_backup VALUES (1, ?1, ?2, CAST(?3 AS BLOB))");
  ASSERT_TRUE(insert.has_value());
  ASSERT_TRUE(insert->bind_int(1, saved_at).has_value());
  ASSERT_TRUE(insert->bind_int(2, version).has_value());
  ASSERT_TRUE(insert->bind_text(3, data).has_value());
  ASSERT_TRUE(insert->run().has_value());
}

std::int64_t backups(corvane_sqlite::Database& meta) {
  return query_int(meta, "SELECT count(*) FROM session_snapshot_backup");
}

TEST(SessionBackup, ExpiresThirtyDaysAfterItWasSavedOrAtOnceWhenItsTimeIsOff) {
  const std::int64_t day = 86'400;
  struct Case {
    std::string name;
    std::int64_t saved_at;
    bool kept;
  };
  const std::vector<Case> cases = {
      {"saved 29 days ago", unix_now() - 29 * day, true},
      {"saved 31 days ago", unix_now() - 31 * day, false},
      {"saved in the future", unix_now() + day, false},
      {"saved at 0", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    corvane_base::TempDir dir("corvane-backup");
    auto meta = session_meta(dir);
    insert_backup(meta, c.saved_at, 1, "{}");
    auto fields = fields_at(meta, dir);
    EXPECT_EQ(backups(meta), c.kept ? 1 : 0);
    EXPECT_EQ(fields.backup.expires_at.has_value(), c.kept);
    if (c.kept) {
      // About one day is left.
      const auto left = *fields.backup.expires_at - corvane_base::Clock::now();
      EXPECT_GT(left, std::chrono::hours(23));
      EXPECT_LE(left, std::chrono::hours(24));
      // Passing the deadline removes it at the next pass.
      fields.backup.expires_at = corvane_base::Clock::now();
      ASSERT_TRUE(expire_backup(meta, fields).has_value());
      EXPECT_EQ(backups(meta), 0);
      EXPECT_FALSE(fields.backup.expires_at.has_value());
    }
  }
}

TEST(SessionBackup, AnExpiryThatFailsIsRetriedThirtySecondsLater) {
  corvane_base::TempDir dir("corvane-backup");
  auto meta = session_meta(dir);
  insert_backup(meta, 0, 1, "{}");
  ASSERT_TRUE(meta.exec("CREATE TEMP TRIGGER keep_backup BEFORE DELETE ON main.session_snapshot_backup "
                        "BEGIN SELECT RAISE(IGNORE); END")
                  .has_value());
  session_store::SessionFields fields;
  EXPECT_EQ(failure_text(arm_backup_expiry(meta, fields)), "expired session backup was not removed");
  ASSERT_TRUE(fields.backup.retry_at.has_value());
  EXPECT_GT(*fields.backup.retry_at - corvane_base::Clock::now(), std::chrono::seconds(29));
  ASSERT_TRUE(meta.exec("DROP TRIGGER temp.keep_backup").has_value());
  // Not yet due again: nothing happens.
  ASSERT_TRUE(expire_backup(meta, fields).has_value());
  EXPECT_EQ(backups(meta), 1);
  fields.backup.retry_at = corvane_base::Clock::now();
  ASSERT_TRUE(expire_backup(meta, fields).has_value());
  EXPECT_EQ(backups(meta), 0);
}

TEST(SessionBackup, DisposalKeepsOnlyAReadableCurrentBackupFreeOfTheProfile) {
  const ProfileId p = profile_number(1);
  const ProfileId q = profile_number(2);
  const std::string of_q = corvane_core::session::to_json(session_of({q}));
  const std::string of_p = corvane_core::session::to_json(session_of({p}));
  auto closed_p = session_of({q});
  closed_p.recently_closed.push_back({p, closed_p.spaces[0].id, "https://example.com/", "T", 1.0, {}, {}});
  struct Case {
    std::string name;
    std::int64_t version;
    std::string data;
    bool removed;
  };
  const std::vector<Case> cases = {
      {"version 2 of another profile", 2, of_q, false},
      {"version 2 naming the profile", 2, of_p, true},
      {"version 2 with a closed tab of the profile", 2, corvane_core::session::to_json(closed_p), true},
      {"version 1", 1, of_q, true},
      {"not JSON", 2, "{\"profiles\":[", true},
      {"not UTF-8", 2, of_q.substr(0, of_q.size() - 2) + "\xff\"}", true},
      {"unknown keys", 2, "{\"profiles\":[],\"spaces\":[],\"items\":[],\"v\":1}", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    corvane_base::TempDir dir("corvane-backup");
    auto meta = session_meta(dir);
    insert_backup(meta, unix_now(), c.version, c.data);
    auto removed = dispose_backup_for(meta, p);
    ASSERT_TRUE(removed.has_value()) << failure_text(removed);
    EXPECT_EQ(*removed, c.removed);
    EXPECT_EQ(backups(meta), c.removed ? 0 : 1);
  }
  corvane_base::TempDir dir("corvane-backup");
  auto meta = session_meta(dir);
  EXPECT_EQ(dispose_backup_for(meta, p), false);
}

TEST(SessionBackup, DiscardingRewritesASnapshotAwaitingRepairThatNamesTheProfile) {
  corvane_base::TempDir dir("corvane-backup");
  auto meta = session_meta(dir);
  const ProfileId p = profile_number(1);
  const auto session = session_of({p});
  {
    auto fields = fields_at(meta, dir);
    ASSERT_TRUE(session_store::persist(meta, fields, session).has_value());
  }
  ASSERT_TRUE(meta.exec("UPDATE session_snapshot SET schema_version = 1").has_value());
  auto fields = fields_at(meta, dir);
  ASSERT_TRUE(session_store::read_authoritative(meta, fields).has_value());
  ASSERT_TRUE(fields.pending_repair.has_value());

  corvane_base::log::Capture capture;
  EXPECT_EQ(failure_text(discard_session_backup(meta, fields, profile_number(7))),
            "session backup profile is unavailable");
  ASSERT_EQ(capture.events("session backup disposal failed").size(), 1u);

  auto discarded = discard_session_backup(meta, fields, p);
  ASSERT_TRUE(discarded.has_value()) << failure_text(discarded);
  EXPECT_TRUE(*discarded);
  EXPECT_EQ(query_int(meta, "SELECT schema_version FROM session_snapshot"), 2);
  EXPECT_EQ(query_text(meta, "SELECT data FROM session_snapshot"), corvane_core::session::to_json(session));
  // The replaced bytes were never backed up, and the next save writes no backup either.
  EXPECT_EQ(backups(meta), 0);
  EXPECT_FALSE(fields.pending_repair.has_value());
  ASSERT_TRUE(session_store::persist(meta, fields, session).has_value());
  EXPECT_EQ(backups(meta), 0);
  EXPECT_FALSE(fields.backup.checkpoint_pending);
}

TEST(SessionBackup, AFreshSessionTakesOverTheNamedProfilesTheRegistryHolds) {
  const ProfileId p = profile_number(1);
  const ProfileId q = profile_number(2);
  const ProfileId r = profile_number(3);
  const profiles::Registry registry{p, q, r};
  auto entry = [](const ProfileId& id, std::string_view name, std::string_view kind) {
    return "{\"id\":\"" + id.to_string() + "\",\"name\":\"" + std::string(name) + "\"" +
           (kind.empty() ? std::string() : ",\"kind\":" + std::string(kind)) + "}";
  };
  using Kind = corvane_core::profiles::ProfileKind;
  struct Expected {
    ProfileId id;
    std::string name;
    Kind kind;
  };
  struct Case {
    std::string name;
    std::string document;
    std::vector<Expected> profiles;
  };
  const std::vector<Case> cases = {
      {"not a document",
       "{\"profiles\":[",
       {{p, "Personal", Kind::Default}, {q, "Profile", Kind::Named}, {r, "Profile", Kind::Named}}},
      {"in the document's order, one default",
       "{\"profiles\":[" + entry(q, " Work ", "\"named\"") + "," + entry(r, "Home", "\"Default\"") + "," +
           entry(p, "Old", "\"default\"") + "]}",
       {{q, "Work", Kind::Named}, {r, "Home", Kind::Default}, {p, "Old", Kind::Named}}},
      {"entries that are not taken over",
       "{\"profiles\":[" + entry(profile_number(9), "Gone", "\"default\"") + "," +
           entry(q, "   ", "\"named\"") + "," + entry(r, "No kind", "") + "," + entry(r, "Number", "3") +
           "," + entry(p, "Twice", "\"x\"") + "," + entry(p, "Again", "\"default\"") + ",[1]]}",
       {{p, "Twice", Kind::Default}, {q, "Profile", Kind::Named}, {r, "Profile", Kind::Named}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto fresh = fresh_session_from(c.document, registry);
    ASSERT_EQ(fresh.profiles.size(), c.profiles.size());
    for (std::size_t i = 0; i < c.profiles.size(); ++i) {
      EXPECT_EQ(fresh.profiles[i].id, c.profiles[i].id) << i;
      EXPECT_EQ(fresh.profiles[i].name, c.profiles[i].name) << i;
      EXPECT_EQ(fresh.profiles[i].kind, c.profiles[i].kind) << i;
    }
    EXPECT_TRUE(fresh.spaces.empty());
    EXPECT_TRUE(fresh.items.empty());
  }
}

TEST(SessionBackup, SetAsideFilesAreWrittenWholeUnderFreshNamesAndRemovedOnRequest) {
  corvane_base::TempDir dir("corvane-backup");
  auto first = write_set_aside_file(dir.path(), 1700000000, "first");
  auto second = write_set_aside_file(dir.path(), 1700000000, "second");
  ASSERT_TRUE(first.has_value()) << failure_text(first);
  ASSERT_TRUE(second.has_value()) << failure_text(second);
  EXPECT_EQ(first->filename(), "recovered-session-1700000000.json");
  EXPECT_EQ(second->filename(), "recovered-session-1700000000-1.json");
  EXPECT_EQ(file_bytes(*first), "first");
  EXPECT_EQ(file_bytes(*second), "second");
  struct stat info {};
  ASSERT_EQ(::stat(first->c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_FALSE(std::filesystem::exists(dir / "recovered-session-1700000000.json.partial"));

  // A file left over by an interrupted write is removed too; other files stay.
  std::ofstream(dir / "recovered-session-5.json.partial") << "half";
  std::ofstream(dir / "meta.sqlite") << "db";
  std::ofstream(dir / "recovered-session-notes.txt") << "other";
  EXPECT_EQ(remove_set_aside_files(dir.path()), 3u);
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    left.push_back(entry.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"meta.sqlite", "recovered-session-notes.txt"}));

  EXPECT_EQ(failure_text(write_set_aside_file(dir / "missing", 1, "x")),
            "session set-aside failed: No such file or directory");
}

TEST(SessionBackup, SetAsideKeepsTheUnusableSessionAndStartsOverFromTheRegistry) {
  corvane_base::TempDir dir("corvane-backup");
  auto meta = session_meta(dir);
  const ProfileId p = profile_number(1);
  const ProfileId q = profile_number(2);
  {
    auto fields = fields_at(meta, dir);
    ASSERT_TRUE(session_store::persist(meta, fields, session_of({p, q})).has_value());
  }
  // A damaged snapshot that still lists its profiles.
  const std::string damaged = "{\"profiles\":[{\"id\":\"" + q.to_string() +
                              "\",\"name\":\"Work\",\"kind\":\"default\"}],\"spaces\":7}";
  auto update = meta.prepare("UPDATE session_snapshot SET data = ?1");
  ASSERT_TRUE(update->bind_text(1, damaged).has_value());
  ASSERT_TRUE(update->run().has_value());

  auto fields = fields_at(meta, dir);
  {
    corvane_base::log::Capture capture;
    EXPECT_EQ(set_aside_session(meta, fields), SessionLoad{SessionLoad::Failed{}});
    auto events = capture.events("setting the unrestorable session aside failed");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].field("error"), "no session recovery is pending");
  }
  ASSERT_FALSE(session_store::read_authoritative(meta, fields).has_value());
  ASSERT_EQ(fields.recovery_reason, "corrupt authoritative session snapshot");

  const auto answer = set_aside_session(meta, fields);
  const auto* restored = std::get_if<SessionLoad::Restored>(&answer.value);
  ASSERT_NE(restored, nullptr);
  ASSERT_EQ(restored->session.profiles.size(), 2u);
  EXPECT_EQ(restored->session.profiles[0].id, q);
  EXPECT_EQ(restored->session.profiles[0].name, "Work");
  EXPECT_EQ(restored->session.profiles[1].id, p);
  EXPECT_EQ(restored->session.profiles[1].name, "Profile");
  EXPECT_FALSE(fields.recovery_reason.has_value());
  EXPECT_EQ(query_int(meta, "SELECT count(*) FROM session_recovery"), 0);
  EXPECT_EQ(
      session_test_support::registered_rows(meta),
      (std::vector<std::string>{q.to_string() + ":Work:default:0", p.to_string() + ":Profile:named:1"}));
  std::vector<std::filesystem::path> kept;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    if (entry.path().filename().string().starts_with("recovered-session-")) kept.push_back(entry.path());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(file_bytes(kept[0]), damaged);
  // Loaded again at the next start.
  auto reopened = fields_at(meta, dir);
  EXPECT_EQ(session_store::answer_load(meta, reopened), answer);
}

TEST(SessionBackup, ASessionOfANewerVersionIsNeverSetAside) {
  corvane_base::TempDir dir("corvane-backup");
  auto meta = session_meta(dir);
  ASSERT_TRUE(meta.exec("INSERT INTO session_snapshot VALUES (1, 3, '{}')").has_value());
  auto fields = fields_at(meta, dir);
  ASSERT_FALSE(session_store::read_authoritative(meta, fields).has_value());
  corvane_base::log::Capture capture;
  EXPECT_EQ(set_aside_session(meta, fields), SessionLoad{SessionLoad::Failed{}});
  auto events = capture.events("setting the unrestorable session aside failed");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].field("error"), "authoritative session is newer than supported");
  EXPECT_EQ(fields.recovery_reason, "authoritative session is newer than supported");
  EXPECT_EQ(query_int(meta, "SELECT count(*) FROM session_recovery"), 1);
}

TEST(SessionBackup, TheLogCheckpointTruncatesTheLogAndKeepsTheBusyTimeout) {
  corvane_base::TempDir dir("corvane-backup");
  auto meta = session_meta(dir);
  ASSERT_TRUE(meta.exec("INSERT INTO settings VALUES ('k', 'v')").has_value());
  ASSERT_TRUE(checkpoint_log(meta).has_value());
  EXPECT_EQ(std::filesystem::file_size(dir / "meta.sqlite-wal"), 0u);
  EXPECT_EQ(query_int(meta, "PRAGMA busy_timeout"), 5000);
}

}  // namespace
}  // namespace corvane_store::hub::session_backup
