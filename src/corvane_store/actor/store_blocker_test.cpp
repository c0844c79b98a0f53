#include <future>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "corvane_store/actor/activity_test_support.hpp"
#include "corvane_store/actor/store.hpp"

namespace corvane_store::actor {
namespace {

using namespace std::chrono_literals;
namespace profile_settings = corvane_core::blocker::profile_settings;
using corvane_core::blocker::statistics::BlockerStatistics;

template <class T>
struct BlockerAnswer {
  std::promise<T> promise;
  std::future<T> future = promise.get_future();
  corvane_core::ports::Reply<T> reply(T dropped) {
    return corvane_core::ports::Reply<T>([this](T value) { promise.set_value(std::move(value)); },
                                         std::move(dropped));
  }
};

TEST(StoreBlocker, TheSwitchStatisticsAndSitesThroughTheStore) {
  RealStoreFixture f;
  ASSERT_TRUE(f.store);
  BlockerAnswer<profile_settings::ConfigUpdate> updated;
  ASSERT_TRUE(
      f.store->update_profile_blocker_config(f.profile, 1, false, updated.reply(profile_settings::Failed{})));
  EXPECT_EQ(updated.future.get(),
            (profile_settings::ConfigUpdate{profile_settings::ConfigUpdated{{f.profile, 2, false}}}));
  BlockerAnswer<profile_settings::ConfigUpdate> stale;
  ASSERT_TRUE(
      f.store->update_profile_blocker_config(f.profile, 1, true, stale.reply(profile_settings::Failed{})));
  EXPECT_EQ(stale.future.get(), (profile_settings::ConfigUpdate{profile_settings::ConfigConflict{2, false}}));
  BlockerAnswer<profile_settings::ConfigLoad> loaded;
  ASSERT_TRUE(f.store->load_profile_blocker_config(f.profile, loaded.reply(profile_settings::Failed{})));
  EXPECT_EQ(loaded.future.get(),
            (profile_settings::ConfigLoad{profile_settings::BlockerConfig{f.profile, 2, false}}));

  BlockerAnswer<std::optional<BlockerStatistics>> zero;
  ASSERT_TRUE(f.store->load_blocker_statistics(f.profile, zero.reply(std::nullopt)));
  EXPECT_EQ(zero.future.get(), BlockerStatistics{});
  const BlockerStatistics statistics{20'000, {1, 2, 3, 4, 5, 6, 7}};
  BlockerAnswer<bool> saved;
  ASSERT_TRUE(f.store->save_blocker_statistics(f.profile, statistics, saved.reply(false)));
  EXPECT_TRUE(saved.future.get());
  BlockerAnswer<std::optional<BlockerStatistics>> read;
  ASSERT_TRUE(f.store->load_blocker_statistics(f.profile, read.reply(std::nullopt)));
  EXPECT_EQ(read.future.get(), statistics);

  BlockerAnswer<profile_settings::SitesLoad> sites;
  ASSERT_TRUE(f.store->load_profile_blocker_sites(
      f.profile, sites.reply({profile_settings::SitesLoad::Kind::Unavailable, nullptr})));
  auto site_answer = sites.future.get();
  ASSERT_EQ(site_answer.kind, profile_settings::SitesLoad::Kind::Loaded);
  EXPECT_EQ(*site_answer.preferences, corvane_core::blocker::sites::BlockerSitePreferences());
  auto changed = std::make_shared<const corvane_core::blocker::sites::BlockerSitePreferences>(
      *site_answer.preferences);  // the same at revision 1: a repeat
  BlockerAnswer<profile_settings::SitesUpdate> repeat;
  ASSERT_TRUE(f.store->update_profile_blocker_sites(
      f.profile, 1, changed, repeat.reply({profile_settings::SitesUpdate::Kind::Failed, nullptr})));
  EXPECT_EQ(repeat.future.get().kind, profile_settings::SitesUpdate::Kind::Applied);

  // Once the store is shut down every call is refused at once and its reply hears the failure.
  ASSERT_EQ(f.store->shutdown_until(corvane_base::deadline_after(10s)), ShutdownOutcome::Proven);
  BlockerAnswer<profile_settings::ConfigUpdate> refused;
  EXPECT_FALSE(
      f.store->update_profile_blocker_config(f.profile, 2, true, refused.reply(profile_settings::Failed{})));
  EXPECT_EQ(refused.future.get(), (profile_settings::ConfigUpdate{profile_settings::Failed{}}));
  BlockerAnswer<bool> not_saved;
  EXPECT_FALSE(f.store->save_blocker_statistics(f.profile, statistics, not_saved.reply(false)));
  EXPECT_FALSE(not_saved.future.get());
}

}  // namespace
}  // namespace corvane_store::actor
