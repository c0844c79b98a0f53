#pragma once
// The store the store reads' tests run against: the real SqliteStore on a temporary folder, its databases
// built by the real migration steps, with one profile registered through a saved session as the browser
// registers it. Everything a test reads is first written through the Store port; only the age of stored
// icons is set in the profile's database, since no port operation writes an old icon.

#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_base/temp_dir.hpp"
#include "corvane_core/ids.hpp"
#include "corvane_core/item.hpp"
#include "corvane_core/session.hpp"
#include "corvane_store/actor/store.hpp"
#include "corvane_store/hub/hub.hpp"

namespace corvane_app::store_reads {

// The smallest session that registers the profile: the profile and one space.
inline corvane_core::session::SessionState session_of(const corvane_core::ids::ProfileId& profile) {
  corvane_core::session::SessionState session;
  session.profiles.push_back({profile, "Reads", corvane_core::profiles::ProfileKind::Default});
  const auto space = corvane_core::ids::SpaceId::generate();
  session.spaces.push_back({space, profile, "Space", {}});
  session.active_space = space;
  return corvane_core::session::canonicalize(session);
}

// A raster the store keeps: 4,096 bytes of one value.
inline std::vector<std::uint8_t> raster_of(std::uint8_t value) {
  return std::vector<std::uint8_t>(4096, value);
}

struct ReadsStore {
  corvane_base::TempDir dir{"corvane-reads"};
  corvane_core::ids::ProfileId profile = corvane_core::ids::ProfileId::generate();
  std::shared_ptr<corvane_store::actor::SqliteStore> store;

  ReadsStore() {
    auto opened = corvane_store::actor::SqliteStore::open(
        corvane_store::actor::StoreConfig{dir.path(), corvane_store::hub::current_schema()});
    EXPECT_TRUE(opened.has_value());
    if (!opened) return;
    store = std::move(*opened);
    store->save_session(session_of(profile));
    EXPECT_TRUE(store->flush());
    // The profile's database is opened (every migration step checked) now, however long that takes under a
    // sanitizer, so each read a test makes waits only for its own work.
    exec("SELECT 1");
  }

  // Runs SQL on the profile's database on the store thread and waits for it.
  void exec(std::string sql) {
    std::promise<bool> done;
    auto result = done.get_future();
    EXPECT_TRUE(store->post_task(
        corvane_store::actor::HubTask{[&done, sql, p = profile](corvane_store::hub::Hub& hub) {
          auto connection = hub.connection_for(p);
          done.set_value(connection.has_value() && (*connection)->exec(sql).has_value());
        }}));
    EXPECT_TRUE(result.get()) << sql;
  }

  // Makes every stored icon `seconds` older.
  void age_icons(std::int64_t seconds) {
    ASSERT_TRUE(store->flush());
    const std::string by = std::to_string(seconds);
    exec("UPDATE favicons SET fetched_at = fetched_at - " + by +
         "; UPDATE page_favicons SET fetched_at = fetched_at - " + by);
  }
};

}  // namespace corvane_app::store_reads
