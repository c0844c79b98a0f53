// The stored session on a real meta database file built by the store's migration steps: the commit keeps the
// registry, blocker rows and `last_profile` in step with the snapshot in one transaction, the read enters
// recovery for every snapshot it cannot trust, and a crash during a write leaves the old or the new snapshot.

#include "corvane_store/hub/session_store.hpp"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "corvane_base/temp_dir.hpp"
#include "corvane_store/hub/profiles.hpp"
#include "corvane_store/hub/session_test_support.hpp"
#include "corvane_store/schema_test_support.hpp"

namespace corvane_store::hub::session_store {
namespace {

using corvane_core::ids::ProfileId;
using corvane_core::ports::SessionLoad;
using schema_test_support::failure_text;
using schema_test_support::query_int;
using schema_test_support::query_optional_int;
using schema_test_support::query_optional_text;
using schema_test_support::query_text;
using session_test_support::registered_rows;
using session_test_support::session_meta;
using session_test_support::session_of;

ProfileId profile_number(unsigned n) {
  return ProfileId(static_cast<unsigned __int128>(n) << 20);
}

SessionFields fields_at(corvane_sqlite::Database& meta, const corvane_base::TempDir& dir) {
  auto fields = open_session_fields(meta, dir.path());
  EXPECT_TRUE(fields.has_value()) << failure_text(fields);
  return fields ? std::move(*fields) : SessionFields{};
}

// The tables the commit writes, as one text to compare before and after a refused write.
std::string stored_state(corvane_sqlite::Database& meta) {
  std::string out;
  for (const auto& row : registered_rows(meta)) out += row + ";";
  out += "|" + query_optional_text(meta, "SELECT last_profile FROM state WHERE id = 1").value_or("-");
  out += "|" + std::to_string(query_int(meta, "SELECT count(*) FROM profile_blocker_settings"));
  out += "|" + std::to_string(query_int(meta, "SELECT count(*) FROM profile_blocker_sites"));
  out += "|" + query_optional_text(meta, "SELECT schema_version || data FROM session_snapshot").value_or("-");
  return out;
}

TEST(SessionStore, ASessionNamingNewProfilesRegistersThemInItsOwnCommit) {
  corvane_base::TempDir dir("corvane-session");
  auto meta = session_meta(dir);
  auto fields = fields_at(meta, dir);
  const ProfileId p = profile_number(1);
  const ProfileId q = profile_number(2);
  const auto both = session_of({p, q}, {"Home", "Work"});
  ASSERT_TRUE(persist(meta, fields, both).has_value());

  EXPECT_EQ(registered_rows(meta),
            (std::vector<std::string>{p.to_string() + ":Home:default:0", q.to_string() + ":Work:named:1"}));
  EXPECT_EQ(query_text(meta, "SELECT last_profile FROM state WHERE id = 1"), p.to_string());
  EXPECT_EQ(
      query_int(meta, "SELECT count(*) FROM profile_blocker_settings WHERE revision = 1 AND enabled = 1"), 2);
  EXPECT_EQ(query_text(meta, "SELECT group_concat(payload, ';') FROM profile_blocker_sites"),
            R"({"version":1,"revision":1,"next_hide_id":1,"paused":[],"hides":[]};)"
            R"({"version":1,"revision":1,"next_hide_id":1,"paused":[],"hides":[]})");
  EXPECT_EQ(query_int(meta, "SELECT schema_version FROM session_snapshot WHERE id = 1"), 2);
  EXPECT_EQ(query_text(meta, "SELECT data FROM session_snapshot WHERE id = 1"),
            corvane_core::session::to_json(both));
  EXPECT_EQ(fields.registry, (profiles::Registry{p, q}));
  EXPECT_EQ(profiles::load_registry(meta), fields.registry);

  // Reordered, renamed and with the second profile's space in front: positions follow the new order.
  auto reordered = both;
  std::swap(reordered.profiles[0], reordered.profiles[1]);
  reordered.profiles[0].name = "Job";
  reordered.active_space = reordered.spaces[1].id;
  reordered = corvane_core::session::canonicalize(reordered);
  ASSERT_TRUE(persist(meta, fields, reordered).has_value());
  EXPECT_EQ(registered_rows(meta),
            (std::vector<std::string>{q.to_string() + ":Job:named:0", p.to_string() + ":Home:default:1"}));
  EXPECT_EQ(query_text(meta, "SELECT last_profile FROM state WHERE id = 1"), q.to_string());

  // A profile leaves only with a deletion authorization, committed with the session that drops it.
  const auto only_q = session_of({q});
  const std::string before = stored_state(meta);
  EXPECT_EQ(failure_text(persist(meta, fields, only_q)),
            "profile removal requires explicit deletion authorization");
  EXPECT_EQ(stored_state(meta), before);
  auto prepared = prepare(fields, only_q);
  ASSERT_TRUE(prepared.has_value());
  ASSERT_TRUE(commit(meta, fields, *prepared, p).has_value());
  EXPECT_EQ(registered_rows(meta), (std::vector<std::string>{q.to_string() + ":P0:default:0"}));
  EXPECT_EQ(query_text(meta, "SELECT group_concat(profile_id) FROM profile_deletion_journal"), p.to_string());
  EXPECT_EQ(query_text(meta, "SELECT group_concat(profile_id) FROM profile_blocker_settings"), q.to_string());
  EXPECT_EQ(query_text(meta, "SELECT group_concat(profile_id) FROM profile_blocker_sites"), q.to_string());
  EXPECT_EQ(fields.registry, (profiles::Registry{q}));
  // The same authorization twice is refused and changes nothing.
  EXPECT_EQ(failure_text(commit(meta, fields, *prepared, p)),
            "profile deletion authorization was not inserted exactly once");

  // With no profile and no space in front, nothing was last in use.
  fields.registry.clear();
  ASSERT_TRUE(meta.exec("DELETE FROM profile_blocker_settings; DELETE FROM profiles").has_value());
  ASSERT_TRUE(persist(meta, fields, corvane_core::session::SessionState{}).has_value());
  EXPECT_EQ(query_optional_text(meta, "SELECT last_profile FROM state WHERE id = 1"), std::nullopt);
}

TEST(SessionStore, AFailureAnywhereInTheCommitLeavesEverythingAsItWas) {
  corvane_base::TempDir dir("corvane-session");
  auto meta = session_meta(dir);
  auto fields = fields_at(meta, dir);
  const ProfileId p = profile_number(1);
  ASSERT_TRUE(persist(meta, fields, session_of({p})).has_value());
  const std::string before = stored_state(meta);

  // The snapshot write, the commit's last statement, fails after the registry and blocker rows were written.
  ASSERT_TRUE(meta.exec("CREATE TEMP TRIGGER refuse_snapshot BEFORE UPDATE ON main.session_snapshot "
                        "BEGIN SELECT RAISE(ABORT, 'snapshot refused'); END")
                  .has_value());
  const ProfileId q = profile_number(2);
  EXPECT_EQ(failure_text(persist(meta, fields, session_of({p, q}))), "snapshot refused");
  EXPECT_EQ(stored_state(meta), before);
  EXPECT_EQ(fields.registry, (profiles::Registry{p}));
  ASSERT_TRUE(meta.exec("DROP TRIGGER temp.refuse_snapshot").has_value());

  // Blocker settings that do not match the registry refuse the commit before anything is written.
  ASSERT_TRUE(
      meta.exec("INSERT INTO profile_blocker_settings VALUES ('" + profile_number(9).to_string() + "', 1, 1)")
          .has_value());
  const std::string with_stray = stored_state(meta);
  EXPECT_EQ(failure_text(persist(meta, fields, session_of({p, q}))),
            "profile blocker settings do not exactly match the profile registry");
  EXPECT_EQ(stored_state(meta), with_stray);
}

TEST(SessionStore, RefusedSessionsWriteNothing) {
  const ProfileId p = profile_number(1);
  const ProfileId q = profile_number(2);
  auto incognito = session_of({p, q});
  incognito.profiles[1].kind = corvane_core::profiles::ProfileKind::Incognito;
  auto noncanonical = session_of({p});
  noncanonical.active_item = corvane_core::ids::ItemId::generate();
  struct Case {
    std::string name;
    corvane_core::session::SessionState session;
    std::function<void(SessionFields&, const corvane_base::TempDir&)> arrange;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"recovery mode", session_of({p}), [](SessionFields& f, const auto&) { f.recovery_reason = "x"; },
       "session recovery mode is read-only"},
      {"an incognito profile", incognito, nullptr, "incognito profiles cannot be persisted"},
      {"not in canonical form", noncanonical, nullptr, "refusing to persist a noncanonical session"},
      {"a profile pending deletion", session_of({p}),
       [p](SessionFields& f, const auto&) {
         f.neighbours.pending_deletions = [p](corvane_sqlite::Database&) {
           return corvane_base::Result<std::vector<ProfileId>, StoreError>(std::vector<ProfileId>{p});
         };
       },
       "active profile collides with pending deletion authorization"},
      {"a new profile whose database is on disk", session_of({p}),
       [p](SessionFields& f, const corvane_base::TempDir& dir) {
         std::ofstream(dir / profile_file_name(p)) << "left over";
         f.neighbours.storage_remains = [&dir](const ProfileId& id) {
           return std::filesystem::exists(dir / profile_file_name(id));
         };
       },
       "new profile id collides with unclaimed on-disk data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    corvane_base::TempDir dir("corvane-session");
    auto meta = session_meta(dir);
    auto fields = fields_at(meta, dir);
    if (c.arrange) c.arrange(fields, dir);
    const std::string before = stored_state(meta);
    EXPECT_EQ(failure_text(persist(meta, fields, c.session)), c.error);
    EXPECT_EQ(stored_state(meta), before);
    EXPECT_TRUE(fields.registry.empty());
  }
}

TEST(SessionStore, AnUntrustedSnapshotEntersRecoveryOnceAndKeepsItsBytes) {
  const ProfileId p = profile_number(1);
  const std::string good = corvane_core::session::to_json(session_of({p}));
  const std::string other = corvane_core::session::to_json(session_of({profile_number(2)}));
  struct Case {
    std::string name;
    std::string insert;  // the snapshot row's values
    std::string error;
    std::string reason;
    std::string kept;  // the marker's version and byte count
  };
  const std::vector<Case> cases = {
      {"a newer version", "3, '" + good + "'", "unsupported session snapshot schema",
       "authoritative session is newer than supported", "3:" + std::to_string(good.size())},
      {"version 0", "0, '" + good + "'", "unsupported session snapshot schema",
       "unsupported authoritative session schema", "0:" + std::to_string(good.size())},
      {"over sixteen mebibytes", "2, hex(zeroblob(8388608)) || 'x'",
       "session snapshot exceeds persistence limit", "authoritative session exceeds persistence limit",
       "2:-"},
      {"cut short", "2, '{\"profiles\":['", "corrupt authoritative session snapshot",
       "corrupt authoritative session snapshot", "2:13"},
      {"another registry", "2, '" + other + "'", "authoritative snapshot does not match profile registry",
       "authoritative snapshot does not match profile registry", "2:" + std::to_string(other.size())},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    corvane_base::TempDir dir("corvane-session");
    auto meta = session_meta(dir);
    ASSERT_TRUE(meta.exec("INSERT INTO profiles VALUES ('" + p.to_string() +
                          "', 'P', 'default', 0);"
                          "INSERT INTO session_snapshot (id, schema_version, data) VALUES (1, " +
                          c.insert + ")")
                    .has_value());
    auto fields = fields_at(meta, dir);
    EXPECT_EQ(failure_text(read_authoritative(meta, fields)), c.error);
    EXPECT_EQ(fields.recovery_reason, c.reason);
    EXPECT_EQ(query_text(meta, "SELECT reason FROM session_recovery"), c.reason);
    EXPECT_EQ(
        query_text(meta, "SELECT schema_version || ':' || coalesce(length(data), '-') FROM session_recovery"),
        c.kept);
    // Recovery lasts: reads and saves are refused, and a later detection does not replace the first reason.
    EXPECT_EQ(failure_text(read_authoritative(meta, fields)), "authoritative session requires recovery");
    EXPECT_EQ(failure_text(persist(meta, fields, session_of({p}))), "session recovery mode is read-only");
    ASSERT_TRUE(enter_recovery(meta, fields, "corrupt authoritative session snapshot", 2, "x").has_value());
    EXPECT_EQ(fields.recovery_reason, c.reason);
    EXPECT_EQ(answer_load(meta, fields), SessionLoad{SessionLoad::Recovery{c.reason}});
    // The marker survives a restart.
    EXPECT_EQ(fields_at(meta, dir).recovery_reason, c.reason);
  }
}

TEST(SessionStore, AnOlderSnapshotLoadsAndItsRewriteKeepsTheOldBytesAsTheBackup) {
  corvane_base::TempDir dir("corvane-session");
  auto meta = session_meta(dir);
  const ProfileId p = profile_number(1);
  const auto session = session_of({p});
  {
    auto fields = fields_at(meta, dir);
    ASSERT_TRUE(persist(meta, fields, session).has_value());
  }
  ASSERT_TRUE(meta.exec("UPDATE session_snapshot SET schema_version = 1").has_value());
  const std::string stored = query_text(meta, "SELECT data FROM session_snapshot");

  auto fields = fields_at(meta, dir);
  auto loaded = read_authoritative(meta, fields);
  ASSERT_TRUE(loaded.has_value()) << failure_text(loaded);
  ASSERT_TRUE(loaded->has_value());
  EXPECT_EQ(**loaded, session);
  ASSERT_TRUE(fields.pending_repair.has_value());
  EXPECT_EQ(*fields.pending_repair, (PendingRepair{stored, 1, stored}));
  EXPECT_FALSE(fields.backup.expires_at.has_value());

  ASSERT_TRUE(persist(meta, fields, session).has_value());
  EXPECT_EQ(query_int(meta, "SELECT schema_version FROM session_snapshot"), 2);
  EXPECT_EQ(
      query_text(meta, "SELECT schema_version || ':' || CAST(data AS TEXT) FROM session_snapshot_backup"),
      "1:" + stored);
  EXPECT_FALSE(fields.pending_repair.has_value());
  EXPECT_TRUE(fields.backup.expires_at.has_value());

  // The same session again is not written: a change made behind the store's back stays.
  ASSERT_TRUE(meta.exec("UPDATE session_snapshot SET data = data || ' '").has_value());
  ASSERT_TRUE(persist(meta, fields, session).has_value());
  EXPECT_EQ(query_text(meta, "SELECT data FROM session_snapshot"), stored + " ");
  ASSERT_TRUE(persist(meta, fields, session_of({p}, {"Renamed"})).has_value());
  EXPECT_EQ(query_text(meta, "SELECT data FROM session_snapshot"),
            corvane_core::session::to_json(session_of({p}, {"Renamed"})));
}

TEST(SessionStore, ARecoveryMarkerIsClearedAtOpenOnlyForTheSnapshotItNames) {
  const ProfileId p = profile_number(1);
  const std::string good = corvane_core::session::to_json(session_of({p}));
  struct Case {
    std::string name;
    std::string reason;
    std::string marker_data;
    bool cleared;
  };
  const std::vector<Case> cases = {
      {"a reason it may clear, the same bytes", std::string(kNotCanonicalReason), good, true},
      {"newer than supported, the same bytes", std::string(kNewerThanSupported), good, true},
      {"other bytes", std::string(kNotCanonicalReason), good + " ", false},
      {"a reason it keeps", "corrupt authoritative session snapshot", good, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    corvane_base::TempDir dir("corvane-session");
    auto meta = session_meta(dir);
    auto insert = meta.prepare("INSERT INTO profiles VALUES (?1, 'P', 'default', 0);");
    ASSERT_TRUE(insert.has_value());
    ASSERT_TRUE(insert->bind_text(1, p.to_string()).has_value());
    ASSERT_TRUE(insert->run().has_value());
    auto snapshot = meta.prepare("INSERT INTO session_snapshot VALUES (1, 2, ?1)");
    ASSERT_TRUE(snapshot->bind_text(1, good).has_value());
    ASSERT_TRUE(snapshot->run().has_value());
    auto marker =
        meta.prepare("INSERT INTO session_recovery VALUES (1, 1700000000, ?1, 2, CAST(?2 AS BLOB))");
    ASSERT_TRUE(marker->bind_text(1, c.reason).has_value());
    ASSERT_TRUE(marker->bind_text(2, c.marker_data).has_value());
    ASSERT_TRUE(marker->run().has_value());

    auto fields = fields_at(meta, dir);
    EXPECT_EQ(fields.recovery_reason.has_value(), !c.cleared);
    EXPECT_EQ(query_int(meta, "SELECT count(*) FROM session_recovery"), c.cleared ? 0 : 1);
  }
}

TEST(SessionStore, TheRegistryLoadsOnlyCanonicalIdsWithinItsLimit) {
  struct Case {
    std::string name;
    std::string rows;
    std::string error;
  };
  std::string sixty_five;
  for (unsigned i = 1; i <= 65; ++i) {
    sixty_five += "INSERT INTO profiles VALUES ('" + profile_number(i).to_string() + "', 'P', 'named', " +
                  std::to_string(i) + ");";
  }
  const std::string p = profile_number(1).to_string();
  std::string lower = p;
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  lower.back() = 'a';
  const std::vector<Case> cases = {
      {"65 profiles", sixty_five, "profile registry exceeds persistence limit"},
      {"an id in lower case", "INSERT INTO profiles VALUES ('" + lower + "', 'P', 'named', 0);",
       "profile registry contains an invalid id"},
      {"an id of 27 bytes", "INSERT INTO profiles VALUES ('" + p + "A', 'P', 'named', 0);",
       "profile registry id exceeds limit"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    corvane_base::TempDir dir("corvane-session");
    auto meta = session_meta(dir);
    ASSERT_TRUE(meta.exec(c.rows).has_value());
    EXPECT_EQ(failure_text(profiles::load_registry(meta)), c.error);
    EXPECT_EQ(failure_text(open_session_fields(meta, dir.path())), c.error);
  }
}

TEST(SessionStore, LoadSessionAnswersAbsentRestoredOrWithTheDegradedProfiles) {
  corvane_base::TempDir dir("corvane-session");
  auto meta = session_meta(dir);
  auto fields = fields_at(meta, dir);
  EXPECT_EQ(answer_load(meta, fields), SessionLoad{SessionLoad::Absent{}});
  const ProfileId p = profile_number(1);
  const ProfileId q = profile_number(2);
  const auto session = session_of({p, q});
  ASSERT_TRUE(persist(meta, fields, session).has_value());
  EXPECT_EQ(answer_load(meta, fields), SessionLoad{SessionLoad::Restored{session}});
  fields.degraded_profiles = {q, p};
  EXPECT_EQ(answer_load(meta, fields), (SessionLoad{SessionLoad::RestoredWithDegraded{session, {p, q}}}));
}

// A child process commits two sessions in turn, without end, and is killed with SIGKILL once it has
// committed at least once; whatever moment the kill hits, the file holds one of the two, whole, with the
// registry that session names.
TEST(SessionStore, AKillDuringAWriteLeavesTheOldOrTheNewSnapshot) {
  corvane_base::TempDir dir("corvane-session");
  const ProfileId p = profile_number(1);
  const ProfileId q = profile_number(2);
  auto one = session_of({p});
  auto two = session_of({p, q});
  // Long enough that a commit spans many pages.
  for (auto* session : {&one, &two}) session->profiles[0].name = std::string(900, 'n');
  one = corvane_core::session::canonicalize(one);
  two = corvane_core::session::canonicalize(two);
  {
    auto meta = session_meta(dir);
    auto fields = fields_at(meta, dir);
    ASSERT_TRUE(persist(meta, fields, one).has_value());
  }
  for (int round = 0; round < 3; ++round) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(ready[0]);
      auto meta = session_meta(dir);
      // A kill between an authorizing commit and the removal of its journal row leaves the row behind.
      if (!meta.exec("DELETE FROM profile_deletion_journal")) ::_exit(7);
      auto fields = open_session_fields(meta, dir.path());
      if (!fields) ::_exit(2);
      for (std::uint64_t i = 0;; ++i) {
        // Removing the second profile needs the deletion authorization; the journal row is dropped again
        // before it is added back, so every commit is a real change of registry and snapshot.
        if (i % 2 == 0) {
          if (!persist(meta, *fields, two)) ::_exit(3);
        } else {
          auto prepared = prepare(*fields, one);
          if (!prepared || !commit(meta, *fields, *prepared, q)) ::_exit(4);
          if (!meta.exec("DELETE FROM profile_deletion_journal")) ::_exit(5);
        }
        if (i == 2) {
          const char byte = 1;
          if (::write(ready[1], &byte, 1) != 1) ::_exit(6);
        }
      }
    }
    ::close(ready[1]);
    char byte = 0;
    if (::read(ready[0], &byte, 1) != 1) {
      int status = 0;
      ::waitpid(child, &status, 0);
      FAIL() << "the writer ended early: " << status;
    }
    ::close(ready[0]);
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;

    auto meta = session_meta(dir);
    auto fields = fields_at(meta, dir);
    auto loaded = read_authoritative(meta, fields);
    ASSERT_TRUE(loaded.has_value()) << failure_text(loaded);
    ASSERT_TRUE(loaded->has_value());
    EXPECT_TRUE(**loaded == one || **loaded == two);
    EXPECT_EQ(fields.registry.size(), (*loaded)->profiles.size());
  }
}

}  // namespace
}  // namespace corvane_store::hub::session_store
