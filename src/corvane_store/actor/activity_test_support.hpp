#pragma once
// The time and blocker tests' folder: a data folder whose meta database is built by the real migration steps
// and registers profiles as a saved session would have left them (the profile row, the session that lists
// it, its blocker switch at revision 1 and its default site preferences), then the hub or the whole store
// opened on it with the store's own schema.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_base/temp_dir.hpp"
#include "corvane_core/ids.hpp"
#include "corvane_store/actor/store.hpp"
#include "corvane_store/actor/store_test_support.hpp"
#include "corvane_store/hub/hub.hpp"

namespace corvane_store::actor {

inline constexpr std::string_view kDefaultSitePreferences =
    R"({"version":1,"revision":1,"next_hide_id":1,"paused":[],"hides":[]})";

// The meta database of `folder` on the real schema, with `profiles` registered in that order.
inline void register_real_profiles(const std::filesystem::path& folder,
                                   const std::vector<corvane_core::ids::ProfileId>& profiles) {
  auto meta = hub::open_writable(folder / hub::kMetaFileName, false);
  ASSERT_TRUE(meta.has_value());
  ASSERT_TRUE(hub::current_schema().meta.apply_migrations(*meta).has_value());
  std::string session = R"({"profiles":[)";
  for (std::size_t i = 0; i < profiles.size(); ++i) {
    session += (i ? "," : "") + std::string(R"({"id":")") + profiles[i].to_string() +
               R"(","name":"P","kind":"Default"})";
  }
  session += R"(],"spaces":[],"items":[]})";
  auto snapshot = meta->prepare("INSERT INTO session_snapshot(id, schema_version, data) VALUES(1, 1, ?1)");
  ASSERT_TRUE(snapshot.has_value());
  ASSERT_TRUE(snapshot->bind_text(1, session).has_value());
  ASSERT_TRUE(snapshot->run().has_value());
  for (std::size_t i = 0; i < profiles.size(); ++i) {
    const std::string id = profiles[i].to_string();
    auto row = meta->prepare("INSERT INTO profiles(id, name, kind, position) VALUES(?1, 'P', 'named', ?2)");
    ASSERT_TRUE(row.has_value());
    ASSERT_TRUE(row->bind_text(1, id).has_value());
    ASSERT_TRUE(row->bind_int(2, static_cast<std::int64_t>(i)).has_value());
    ASSERT_TRUE(row->run().has_value());
    auto setting =
        meta->prepare("INSERT INTO profile_blocker_settings(profile_id, revision, enabled) VALUES(?1, 1, 1)");
    ASSERT_TRUE(setting.has_value());
    ASSERT_TRUE(setting->bind_text(1, id).has_value());
    ASSERT_TRUE(setting->run().has_value());
    auto sites =
        meta->prepare("INSERT INTO profile_blocker_sites(profile_id, revision, payload) VALUES(?1, 1, ?2)");
    ASSERT_TRUE(sites.has_value());
    ASSERT_TRUE(sites->bind_text(1, id).has_value());
    ASSERT_TRUE(sites->bind_text(2, kDefaultSitePreferences).has_value());
    ASSERT_TRUE(sites->run().has_value());
  }
}

// A hub on a real-schema folder with one registered profile.
struct RealHubFixture {
  corvane_base::TempDir dir{"corvane-activity"};
  corvane_core::ids::ProfileId profile = corvane_core::ids::ProfileId::generate();
  std::optional<hub::Hub> hub;

  RealHubFixture() {
    register_real_profiles(dir.path(), {profile});
    auto opened = hub::Hub::open(dir.path(), hub::current_schema());
    EXPECT_TRUE(opened.has_value()) << (opened ? "" : to_string(opened.error()));
    if (opened) hub.emplace(std::move(*opened));
  }
  corvane_sqlite::Database& profile_db() { return **hub->connection_for(profile); }
};

// The whole store on a real-schema folder with one registered profile.
struct RealStoreFixture {
  corvane_base::TempDir dir{"corvane-activity-store"};
  corvane_core::ids::ProfileId profile = corvane_core::ids::ProfileId::generate();
  std::unique_ptr<SqliteStore> store;

  RealStoreFixture() {
    register_real_profiles(dir.path(), {profile});
    auto opened = SqliteStore::open(StoreConfig{dir.path(), hub::current_schema()});
    EXPECT_TRUE(opened.has_value()) << (opened ? "" : to_string(opened.error()));
    if (opened) store = std::move(*opened);
  }
};

}  // namespace corvane_store::actor
