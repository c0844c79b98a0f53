// The session operations through the real store and its thread, on a folder of the store's real schema: a
// saved session loads back (the pending one is written first), a folder in recovery answers its reason and
// can be set aside, and the backup is discarded through the reply.

#include <future>
#include <string>

#include <gtest/gtest.h>

#include "corvane_base/temp_dir.hpp"
#include "corvane_store/actor/store.hpp"
#include "corvane_store/hub/session_test_support.hpp"
#include "corvane_store/schema_test_support.hpp"

namespace corvane_store::actor {
namespace {

using corvane_core::ids::ProfileId;
using corvane_core::ports::SessionLoad;
using hub::session_test_support::canonical_session_of;

std::unique_ptr<SqliteStore> open_real(const corvane_base::TempDir& dir) {
  auto store = SqliteStore::open(StoreConfig{dir.path(), hub::current_schema()});
  EXPECT_TRUE(store.has_value()) << (store ? "" : to_string(store.error()));
  return store ? std::move(*store) : nullptr;
}

TEST(SqliteStoreSessionLoad, ASavedSessionLoadsBackBeforeItsDeadline) {
  corvane_base::TempDir dir("corvane-store");
  auto store = open_real(dir);
  ASSERT_TRUE(store);
  EXPECT_EQ(store->load_session().answer, SessionLoad{SessionLoad::Absent{}});
  // Not yet due: the load writes it first.
  const auto session = canonical_session_of({ProfileId::generate(), ProfileId::generate()});
  store->save_session(session);
  EXPECT_EQ(store->load_session().answer, SessionLoad{SessionLoad::Restored{session}});
  // Outside recovery there is nothing to set aside.
  EXPECT_EQ(store->set_aside_session().answer, SessionLoad{SessionLoad::Failed{}});

  std::promise<bool> discarded;
  EXPECT_TRUE(store->discard_session_backup(
      session.profiles[0].id,
      corvane_core::ports::Reply<bool>([&](bool done) { discarded.set_value(done); }, false)));
  EXPECT_TRUE(discarded.get_future().get());
}

TEST(SqliteStoreSessionLoad, AFolderInRecoveryAnswersItsReasonUntilTheSessionIsSetAside) {
  corvane_base::TempDir dir("corvane-store");
  const ProfileId p = ProfileId::generate();
  {
    auto meta = hub::session_test_support::session_meta(dir);
    ASSERT_TRUE(meta.exec("INSERT INTO profiles VALUES ('" + p.to_string() +
                          "', 'Mine', 'default', 0);"
                          "INSERT INTO profile_blocker_settings VALUES ('" +
                          p.to_string() +
                          "', 1, 1);"
                          "INSERT INTO session_snapshot VALUES (1, 2, '{\"profiles\":[');"
                          "INSERT INTO session_recovery (id, detected_at, reason, schema_version, data) "
                          "VALUES (1, 1700000000, 'corrupt authoritative session snapshot', 2, "
                          "CAST('{\"profiles\":[' AS BLOB))")
                    .has_value());
  }
  auto store = open_real(dir);
  ASSERT_TRUE(store);
  EXPECT_EQ(store->load_session().answer,
            SessionLoad{SessionLoad::Recovery{"corrupt authoritative session snapshot"}});
  // Recovery mode opens no profile database.
  EXPECT_FALSE(store->save_zoom_level(p, "example.com", 150, 1700000000).answer);
  const auto answer = store->set_aside_session().answer;
  const auto* restored = std::get_if<SessionLoad::Restored>(&answer.value);
  ASSERT_NE(restored, nullptr);
  ASSERT_EQ(restored->session.profiles.size(), 1u);
  EXPECT_EQ(restored->session.profiles[0].id, p);
  EXPECT_EQ(restored->session.profiles[0].name, "Personal");
  EXPECT_EQ(store->load_session().answer, answer);
  // The fresh session is committed: the profile's own tables work again in this run. (An import waits long
  // enough for the profile's database, never opened in recovery, to be created and migrated first.)
  EXPECT_EQ(store->import_history(p, {{"https://example.com/", "Example", 1700000000}}).answer,
            std::optional<std::uint32_t>(1));
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    if (!entry.path().filename().string().starts_with("recovered-session-")) continue;
    ++files;
    EXPECT_EQ(schema_test_support::file_bytes(entry.path()), "{\"profiles\":[");
  }
  EXPECT_EQ(files, 1u);
}

}  // namespace
}  // namespace corvane_store::actor
