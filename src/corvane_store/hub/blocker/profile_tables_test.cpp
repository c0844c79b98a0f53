#include "corvane_store/hub/blocker/profile_tables.hpp"

#include <limits>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "corvane_base/log.hpp"
#include "corvane_json/record.hpp"
#include "corvane_store/actor/activity_test_support.hpp"
#include "corvane_store/hub/blocker/readers.hpp"
#include "corvane_store/schema_test_support.hpp"

namespace corvane_store::hub::blocker {
namespace {

namespace sites = corvane_core::blocker::sites;
using corvane_core::blocker::statistics::BlockerStatistics;
using corvane_core::ids::ProfileId;
using profile_settings::BlockerConfig;

struct BlockerTables : actor::RealHubFixture {
  corvane_sqlite::Database& meta() { return hub->meta(); }
  std::string id() const { return profile.to_string(); }
  std::int64_t settings_revision() {
    return schema_test_support::query_int(
        meta(), "SELECT revision FROM profile_blocker_settings WHERE profile_id = '" + id() + "'");
  }
};

profile_settings::SharedSitePreferences preferences_at(std::uint64_t revision, std::string_view paused = "") {
  const std::string list = paused.empty() ? "[]" : "[\"" + std::string(paused) + "\"]";
  auto decoded = decode_blocker_site_preferences(R"({"version":1,"revision":)" + std::to_string(revision) +
                                                 R"(,"next_hide_id":1,"paused":)" + list + R"(,"hides":[]})");
  if (!decoded) std::abort();
  return std::make_shared<const sites::BlockerSitePreferences>(std::move(*decoded));
}

TEST(BlockerSwitch, ChangesOnlyAgainstTheRevisionItsSenderSaw) {
  BlockerTables t;
  EXPECT_EQ(load_config(*t.hub, t.profile),
            (profile_settings::ConfigLoad{BlockerConfig{t.profile, 1, true}}));
  EXPECT_EQ(update_config(*t.hub, t.profile, 1, false),
            (profile_settings::ConfigUpdate{profile_settings::ConfigUpdated{{t.profile, 2, false}}}));
  // A stale sender hears what is stored, and nothing changes.
  EXPECT_EQ(update_config(*t.hub, t.profile, 1, true),
            (profile_settings::ConfigUpdate{profile_settings::ConfigConflict{2, false}}));
  EXPECT_EQ(load_config(*t.hub, t.profile),
            (profile_settings::ConfigLoad{BlockerConfig{t.profile, 2, false}}));
  // The revision moves even when the switch stays.
  EXPECT_EQ(update_config(*t.hub, t.profile, 2, false),
            (profile_settings::ConfigUpdate{profile_settings::ConfigUpdated{{t.profile, 3, false}}}));
  const auto stranger = ProfileId::generate();
  EXPECT_EQ(update_config(*t.hub, stranger, 1, true),
            (profile_settings::ConfigUpdate{profile_settings::UnknownProfile{}}));
  EXPECT_EQ(load_config(*t.hub, stranger),
            (profile_settings::ConfigLoad{profile_settings::ConfigNotFound{}}));

  corvane_base::log::Capture capture;
  ASSERT_TRUE(t.meta().exec("UPDATE profile_blocker_settings SET revision = 9223372036854775807"));
  EXPECT_EQ(update_config(*t.hub, t.profile, std::numeric_limits<std::int64_t>::max(), true),
            (profile_settings::ConfigUpdate{profile_settings::Failed{}}));
  const auto logged = capture.events("profile blocker preference update failed");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].target, "store");
  EXPECT_EQ(logged[0].fields[0], (std::pair<std::string, std::string>{"profile", t.id()}));
  EXPECT_EQ(logged[0].fields[1],
            (std::pair<std::string, std::string>{"error", "profile blocker revision cannot advance"}));
  EXPECT_EQ(t.settings_revision(), std::numeric_limits<std::int64_t>::max());
}

TEST(BlockerSwitch, RowsThatDisagreeWithTheRegistryAreRefusedNotRepaired) {
  BlockerTables t;
  struct Case {
    std::string setup;
    std::string message;
  };
  const std::string lower = "01arz3ndektsv4rrffq69g5fav";
  const Case cases[] = {
      {"INSERT INTO profile_blocker_settings VALUES ('" + ProfileId::generate().to_string() + "', 1, 1)",
       "profile blocker settings do not exactly match the profile registry"},
      {"INSERT INTO profile_blocker_settings VALUES ('" + lower + "', 1, 1)",
       "profile blocker settings contain an invalid id"},
      {"DELETE FROM profile_blocker_settings",
       "profile blocker settings do not exactly match the profile registry"},
      {"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 64) "
       "INSERT INTO profile_blocker_settings SELECT printf('7%025d', i), 1, 1 FROM n",
       "profile blocker settings exceed persistence limit"},
  };
  corvane_base::log::Capture capture;
  for (const auto& c : cases) {
    ASSERT_TRUE(t.meta().exec("SAVEPOINT test_case; " + c.setup));
    EXPECT_EQ(schema_test_support::failure_text(load_settings(t.meta(), t.hub->registry())), c.message)
        << c.setup;
    EXPECT_EQ(load_config(*t.hub, t.profile), (profile_settings::ConfigLoad{profile_settings::Failed{}}));
    ASSERT_TRUE(t.meta().exec("ROLLBACK TO test_case; RELEASE test_case"));
  }
  EXPECT_EQ(capture.events("profile blocker preference reconciliation failed").size(), std::size(cases));
  // The switch is not changed while the rows disagree.
  ASSERT_TRUE(t.meta().exec(cases[0].setup));
  EXPECT_EQ(update_config(*t.hub, t.profile, 1, false),
            (profile_settings::ConfigUpdate{profile_settings::Failed{}}));
  EXPECT_EQ(t.settings_revision(), 1);
}

TEST(BlockerSwitch, TheSessionCommitKeepsTheRowsInStepWithTheProfiles) {
  BlockerTables t;
  ASSERT_EQ(update_config(*t.hub, t.profile, 1, false).index(), 0u);
  const auto added = ProfileId::generate();
  ASSERT_TRUE(t.meta().exec("BEGIN; INSERT INTO profiles(id, name, kind, position) VALUES('" +
                            added.to_string() + "', 'Q', 'named', 1)"));
  ASSERT_TRUE(commit_blocker_rows(t.meta(), {t.profile, added}));
  ASSERT_TRUE(t.meta().exec("COMMIT"));
  auto settings = load_settings(t.meta(), {t.profile, added});
  ASSERT_TRUE(settings.has_value());
  EXPECT_EQ(settings->size(), 2u);
  EXPECT_NE(std::ranges::find(*settings, BlockerConfig{t.profile, 2, false}), settings->end());  // untouched
  EXPECT_NE(std::ranges::find(*settings, BlockerConfig{added, 1, true}), settings->end());
  EXPECT_EQ(schema_test_support::query_text(
                t.meta(),
                "SELECT payload FROM profile_blocker_sites WHERE profile_id = '" + added.to_string() + "'"),
            actor::kDefaultSitePreferences);

  // The profile leaves: its switch goes with the commit, its site row with the profile row.
  ASSERT_TRUE(t.meta().exec("BEGIN; DELETE FROM profiles WHERE id = '" + t.id() + "'"));
  ASSERT_TRUE(commit_blocker_rows(t.meta(), {added}));
  ASSERT_TRUE(t.meta().exec("COMMIT"));
  EXPECT_EQ(schema_test_support::query_int(t.meta(), "SELECT count(*) FROM profile_blocker_settings"), 1);
  EXPECT_EQ(schema_test_support::query_int(t.meta(), "SELECT count(*) FROM profile_blocker_sites"), 1);
  // A commit whose registry the rows do not match fails (and its caller rolls back).
  ASSERT_TRUE(t.meta().exec("BEGIN"));
  EXPECT_EQ(schema_test_support::failure_text(commit_blocker_rows(t.meta(), {added, t.profile})),
            "profile blocker settings do not exactly match the profile registry");
  ASSERT_TRUE(t.meta().exec("ROLLBACK"));
}

TEST(BlockerSites, ChangeOnlyAgainstTheRevisionTheirSenderSaw) {
  using Load = profile_settings::SitesLoad::Kind;
  using Update = profile_settings::SitesUpdate::Kind;
  BlockerTables t;
  auto loaded = load_profile_sites(*t.hub, t.profile);
  ASSERT_EQ(loaded.kind, Load::Loaded);
  EXPECT_EQ(*loaded.preferences, sites::BlockerSitePreferences());

  const auto second = preferences_at(2, "a.example");
  auto applied = update_sites(*t.hub, t.profile, 1, second);
  ASSERT_EQ(applied.kind, Update::Applied);
  EXPECT_EQ(applied.preferences, second);  // the value given, shared
  EXPECT_EQ(*load_sites(t.meta(), t.profile), *second);

  // The same value again at its own revision: applied, nothing written.
  EXPECT_EQ(update_sites(*t.hub, t.profile, 2, second).kind, Update::Applied);
  EXPECT_EQ(schema_test_support::query_int(t.meta(), "SELECT revision FROM profile_blocker_sites"), 2);
  // A stale sender hears what is stored.
  auto stale = update_sites(*t.hub, t.profile, 1, preferences_at(2, "b.example"));
  ASSERT_EQ(stale.kind, Update::Conflict);
  EXPECT_EQ(*stale.preferences, *second);
  // A value that skips a revision, or does not move it, is refused.
  EXPECT_EQ(update_sites(*t.hub, t.profile, 2, preferences_at(4, "b.example")).kind, Update::Failed);
  EXPECT_EQ(update_sites(*t.hub, t.profile, 2, preferences_at(2, "b.example")).kind, Update::Failed);
  EXPECT_EQ(*load_sites(t.meta(), t.profile), *second);
  EXPECT_EQ(update_sites(*t.hub, ProfileId::generate(), 1, second).kind, Update::UnknownProfile);
  EXPECT_EQ(load_profile_sites(*t.hub, ProfileId::generate()).kind, Load::UnknownProfile);

  // A row whose revision does not bind its payload is not loaded.
  ASSERT_TRUE(t.meta().exec("UPDATE profile_blocker_sites SET revision = 3"));
  EXPECT_EQ(schema_test_support::failure_text(load_sites(t.meta(), t.profile)), kUnboundSiteRevision);
  EXPECT_EQ(load_profile_sites(*t.hub, t.profile).kind, Load::Unavailable);
  EXPECT_EQ(update_sites(*t.hub, t.profile, 3, preferences_at(4)).kind, Update::Failed);
  ASSERT_TRUE(t.meta().exec("DELETE FROM profile_blocker_sites"));
  EXPECT_EQ(schema_test_support::failure_text(load_sites(t.meta(), t.profile)), kNoSitesRow);
}

TEST(BlockerStatisticsTable, RoundTripsAndStartsAtZero) {
  BlockerTables t;
  EXPECT_EQ(load_statistics(*t.hub, t.profile), BlockerStatistics{});
  const BlockerStatistics statistics{20'000, {1, 2, 3, 4, 5, 6, std::numeric_limits<std::uint64_t>::max()}};
  ASSERT_TRUE(save_statistics(*t.hub, t.profile, statistics));
  EXPECT_EQ(load_statistics(*t.hub, t.profile), statistics);
  EXPECT_EQ(schema_test_support::query_text(t.profile_db(), "SELECT payload FROM blocker_statistics"),
            corvane_json::to_json(statistics));
  ASSERT_TRUE(save_statistics(*t.hub, t.profile, BlockerStatistics{20'001, {}}));
  EXPECT_EQ(load_statistics(*t.hub, t.profile), (BlockerStatistics{20'001, {}}));

  const auto stranger = ProfileId::generate();
  EXPECT_EQ(schema_test_support::failure_text(load_statistics(*t.hub, stranger)),
            kStatisticsProfileUnavailable);
  EXPECT_EQ(schema_test_support::failure_text(save_statistics(*t.hub, stranger, statistics)),
            kStatisticsProfileUnavailable);
  ASSERT_TRUE(t.profile_db().exec(R"(UPDATE blocker_statistics SET payload = '{"day":1}')"));
  EXPECT_EQ(schema_test_support::failure_text(load_statistics(*t.hub, t.profile)), kInvalidBlockerStatistics);
}

}  // namespace
}  // namespace corvane_store::hub::blocker
