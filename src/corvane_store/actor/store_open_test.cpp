// Opening a store checks the stored session and blocker settings against the profile registry before the
// thread starts; these tests write the meta tables of the real schema directly and open real files.

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_base/temp_dir.hpp"
#include "corvane_store/actor/store.hpp"
#include "corvane_store/actor/store_test_support.hpp"
#include "corvane_store/hub/authoritative.hpp"
#include "corvane_store/hub/session.hpp"

namespace corvane_store::actor {
namespace {

using namespace std::chrono_literals;
using corvane_core::ids::ProfileId;

// The SQL with "{P}" and "{Q}" replaced by the two profiles' ids and "{S}" by a session listing {P}.
std::string with_ids(std::string sql, const ProfileId& p, const ProfileId& q) {
  const std::pair<std::string, std::string> names[] = {
      {"{S}", test_session_text(p)}, {"{P}", p.to_string()}, {"{Q}", q.to_string()}};
  for (const auto& [name, value] : names) {
    for (auto at = sql.find(name); at != std::string::npos; at = sql.find(name, at + value.size())) {
      sql.replace(at, name.size(), value);
    }
  }
  return sql;
}

// A meta database of the store's real schema, then the given SQL run on it.
void write_meta(const corvane_base::TempDir& dir, const std::string& sql) {
  auto meta = hub::open_writable(dir / hub::kMetaFileName, false);
  ASSERT_TRUE(meta.has_value());
  ASSERT_TRUE(hub::current_schema().meta.apply_migrations(*meta).has_value());
  auto written = meta->exec(sql);
  ASSERT_TRUE(written.has_value()) << to_string(written.error());
}

std::optional<std::string> open_error(const corvane_base::TempDir& dir) {
  auto store = SqliteStore::open(StoreConfig{dir.path(), hub::current_schema()});
  if (store) return std::nullopt;
  return to_string(store.error());
}

constexpr std::string_view kProfile =
    "INSERT INTO profiles(id, name, kind, position) VALUES('{P}', 'P', 'named', 0);";
constexpr std::string_view kSession =
    "INSERT INTO session_snapshot(id, schema_version, data) VALUES(1, 1, '{S}');";
constexpr std::string_view kBlockerP =
    "INSERT INTO profile_blocker_settings(profile_id, revision, enabled) VALUES('{P}', 1, 1);";
constexpr std::string_view kBlockerQ =
    "INSERT INTO profile_blocker_settings(profile_id, revision, enabled) VALUES('{Q}', 1, 1);";

std::string sql(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (auto part : parts) out += part;
  return out;
}

TEST(SqliteStoreOpen, RefusesAStoredStateThatDisagreesUnlessItIsInRecovery) {
  // `recovery`: the reason a failed open leaves in the recovery marker, so the next start comes up in
  // recovery mode, where the unusable session can be set aside; none: the files stay as they were and every
  // start fails the same way.
  struct Case {
    std::string name;
    std::string sql;
    std::optional<std::string> error;
    std::optional<std::string> recovery;
  };
  constexpr std::string_view kMismatch = "profile blocker settings do not exactly match the profile registry";
  constexpr std::string_view kCorrupt = "corrupt authoritative session snapshot";
  const std::vector<Case> cases = {
      {"a registered profile, its session and its blocker settings", sql({kProfile, kSession, kBlockerP}),
       std::nullopt, std::nullopt},
      {"a session of no registered profile", sql({kSession}),
       "authoritative snapshot does not match profile registry",
       "authoritative snapshot does not match profile registry"},
      {"a profile without a session or the earlier layout's state row", sql({kProfile, kBlockerP}),
       "compatibility state row is missing", std::nullopt},
      {"blocker settings without a session or profiles", sql({kBlockerP}),
       "blocker settings exist without an authoritative session", std::nullopt},
      {"a session whose profile has no blocker settings", sql({kProfile, kSession}), std::string(kMismatch),
       std::string(kMismatch)},
      {"blocker settings of a profile the registry lacks", sql({kProfile, kSession, kBlockerP, kBlockerQ}),
       std::string(kMismatch), std::string(kMismatch)},
      {"blocker settings beside a session of no registered profile", sql({kSession, kBlockerQ}),
       "authoritative snapshot does not match profile registry",
       "authoritative snapshot does not match profile registry"},
      {"a session one byte over sixteen mebibytes",
       "INSERT INTO session_snapshot(id, schema_version, data) VALUES(1, 1, hex(zeroblob(8388608)) || 'x');",
       "session snapshot exceeds persistence limit", "authoritative session exceeds persistence limit"},
      {"a session of exactly sixteen mebibytes that is not a session",
       "INSERT INTO session_snapshot(id, schema_version, data) VALUES(1, 1, hex(zeroblob(8388608)));",
       std::string(kCorrupt), std::string(kCorrupt)},
      {"a session cut short",
       "INSERT INTO session_snapshot(id, schema_version, data) VALUES(1, 1, '{\"profiles\":[');",
       std::string(kCorrupt), std::string(kCorrupt)},
      {"a session followed by more than whitespace",
       sql({"INSERT INTO session_snapshot(id, schema_version, data) VALUES(1, 1, '{S} {}');"}),
       std::string(kCorrupt), std::string(kCorrupt)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    corvane_base::TempDir dir("corvane-store");
    const ProfileId p = ProfileId::generate();
    const ProfileId q = ProfileId::generate();
    write_meta(dir, with_ids(c.sql, p, q));
    EXPECT_EQ(open_error(dir), c.error);
    if (!c.error) continue;

    if (!c.recovery) {
      // The check leaves the files as they were: the same open fails the same way again.
      EXPECT_EQ(open_error(dir), c.error);
      // A stored session already known to need recovery does not keep the store from starting.
      write_meta(dir,
                 "INSERT INTO session_recovery(id, detected_at, reason, schema_version, data) "
                 "VALUES(1, 1700000000, 'corrupt authoritative session snapshot', 1, NULL);");
    }
    EXPECT_EQ(open_error(dir), std::nullopt);
    auto hub = hub::Hub::open(dir.path(), hub::current_schema());
    ASSERT_TRUE(hub.has_value()) << to_string(hub.error());
    EXPECT_EQ(hub->recovery_reason(), c.recovery.value_or(std::string(kCorrupt)));
    auto loaded = hub->load_authoritative();
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(to_string(loaded.error()), "authoritative session requires recovery");
  }
}

TEST(SqliteStoreOpen, AFreshFolderOpensAndItsSavedSessionOpensAgain) {
  corvane_base::TempDir dir("corvane-store");
  const ProfileId profile = ProfileId::generate();
  auto session = hub::session::decode_snapshot(test_session_text(profile));
  ASSERT_TRUE(session.has_value());
  {
    auto store = SqliteStore::open(StoreConfig{dir.path(), hub::current_schema()});
    ASSERT_TRUE(store.has_value()) << to_string(store.error());
    (*store)->save_session(*session);
    EXPECT_EQ((*store)->shutdown_until(corvane_base::deadline_after(60s)), ShutdownOutcome::Proven);
  }
  {
    auto hub = hub::Hub::open(dir.path(), hub::current_schema());
    ASSERT_TRUE(hub.has_value()) << to_string(hub.error());
    EXPECT_EQ(hub->recovery_reason(), std::nullopt);
    auto loaded = hub->load_authoritative();
    ASSERT_TRUE(loaded.has_value()) << to_string(loaded.error());
    ASSERT_TRUE(loaded->has_value());
    EXPECT_EQ(corvane_core::session::to_json((*loaded)->session), corvane_core::session::to_json(*session));
    // The commit that registered the profile gave it its blocker settings.
    EXPECT_EQ((*loaded)->blocker_settings, (std::vector<hub::BlockerSetting>{{profile, 1, true}}));
  }
  EXPECT_EQ(open_error(dir), std::nullopt);
}

TEST(SqliteStoreOpen, ReadsARecoveryReasonOnlyUpToItsLimit) {
  const std::string insert =
      "INSERT INTO session_recovery(id, detected_at, reason) VALUES(1, 1700000000, hex(zeroblob(512))";
  corvane_base::TempDir at_limit("corvane-store");
  write_meta(at_limit, insert + ");");
  EXPECT_EQ(open_error(at_limit), std::nullopt);
  corvane_base::TempDir over_limit("corvane-store");
  write_meta(over_limit, insert + " || 'x');");
  EXPECT_EQ(open_error(over_limit), "session recovery reason exceeds limit");
}

TEST(SqliteStoreOpen, AFolderWithNothingStoredHasNoAuthoritativeState) {
  corvane_base::TempDir dir("corvane-store");
  auto hub = hub::Hub::open(dir.path(), hub::current_schema());
  ASSERT_TRUE(hub.has_value()) << to_string(hub.error());
  auto loaded = hub->load_authoritative();
  ASSERT_TRUE(loaded.has_value()) << to_string(loaded.error());
  EXPECT_FALSE(loaded->has_value());
}

TEST(SqliteStoreOpen, TheLoadedStateHoldsTheSessionAndTheBlockerSettings) {
  corvane_base::TempDir dir("corvane-store");
  const ProfileId p = ProfileId::generate();
  write_meta(dir, with_ids(sql({kProfile, kSession,
                                "INSERT INTO profile_blocker_settings(profile_id, revision, enabled) "
                                "VALUES('{P}', 7, 0);"}),
                           p, p));
  auto hub = hub::Hub::open(dir.path(), hub::current_schema());
  ASSERT_TRUE(hub.has_value()) << to_string(hub.error());
  auto loaded = hub->load_authoritative();
  ASSERT_TRUE(loaded.has_value()) << to_string(loaded.error());
  ASSERT_TRUE(loaded->has_value());
  EXPECT_EQ((*loaded)->blocker_settings, (std::vector<hub::BlockerSetting>{{p, 7, false}}));
  auto session = hub::session::decode_snapshot(test_session_text(p));
  ASSERT_TRUE(session.has_value());
  EXPECT_EQ(corvane_core::session::to_json((*loaded)->session), corvane_core::session::to_json(*session));
}

}  // namespace
}  // namespace corvane_store::actor
