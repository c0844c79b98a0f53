// The settings table on a meta database built by the real migration steps: reads never load a value beyond
// its bound, and a queued write keeps the table's limits.

#include "corvane_store/hub/settings.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_base/log.hpp"
#include "corvane_base/temp_dir.hpp"
#include "corvane_store/hub/hub.hpp"
#include "corvane_store/schema_test_support.hpp"

namespace corvane_store::hub::settings {
namespace {

using schema_test_support::failure_text;

corvane_sqlite::Database settings_meta(const corvane_base::TempDir& dir) {
  auto meta = schema_test_support::open_meta_file(dir / kMetaFileName);
  EXPECT_TRUE(current_schema().meta.apply_migrations(meta).has_value());
  return meta;
}

std::string settings_read(corvane_sqlite::Database& meta, std::string_view key) {
  auto read = read_app_setting(meta, key);
  if (!read) return "unreadable: " + failure_text(read);
  return *read ? "value of " + std::to_string((*read)->size()) + " bytes" : "absent";
}

TEST(AppSettings, ReadsOnlyWithinTheBoundsAndNeverAnOverlongValue) {
  corvane_base::TempDir dir("corvane-settings");
  auto meta = settings_meta(dir);
  const std::string longest_key(256, 'k');
  std::string failure;
  ASSERT_EQ(write_queued_setting(meta, false, longest_key, std::string(65536, 'v'), failure),
            SettingWrite::Stored);
  // Written by other means: one byte over the bound.
  ASSERT_TRUE(
      meta.exec("INSERT INTO settings(key, value) VALUES('long', hex(zeroblob(32768)) || 'x')").has_value());
  struct Case {
    std::string key;
    std::string read;
  };
  const std::vector<Case> cases = {
      {longest_key, "value of 65536 bytes"},
      {"long", "unreadable: application-setting value exceeds limit"},
      {"missing", "absent"},
      {std::string(257, 'k'), "unreadable: application-setting key exceeds limit"},
      {"", "unreadable: application-setting key exceeds limit"},
  };
  for (const auto& c : cases) EXPECT_EQ(settings_read(meta, c.key), c.read) << c.key.size();
}

TEST(AppSettings, AQueuedWriteKeepsTheLimitsOfTheTable) {
  corvane_base::TempDir dir("corvane-settings");
  auto meta = settings_meta(dir);
  ASSERT_TRUE(meta.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 128) "
                        "INSERT INTO settings(key, value) SELECT 'key' || i, 'old' FROM n")
                  .has_value());
  struct Case {
    std::string name;
    bool recovery;
    std::string key;
    std::string value;
    SettingWrite outcome;
    std::string failure;
  };
  const std::vector<Case> cases = {
      {"a 129th key", false, "key129", "new", SettingWrite::Rejected, ""},
      {"one of the 128", false, "key1", "new", SettingWrite::Stored, ""},
      {"a key over 256 bytes", false, std::string(257, 'k'), "new", SettingWrite::Rejected, ""},
      {"a value over 65,536 bytes", false, "key2", std::string(65537, 'v'), SettingWrite::Rejected, ""},
      {"recovery mode", true, "key3", "new", SettingWrite::Failed, "session recovery mode is read-only"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string failure;
    EXPECT_EQ(write_queued_setting(meta, c.recovery, c.key, c.value, failure), c.outcome);
    EXPECT_EQ(failure, c.failure);
  }
  EXPECT_EQ(schema_test_support::query_text(meta,
                                            "SELECT group_concat(key || '=' || value) FROM settings WHERE "
                                            "value = 'new'"),
            "key1=new");

  // A batch: the stored entries leave it, the rejected one stays and is logged by its key.
  corvane_base::log::Capture capture;
  SettingBatch batch = {{"key1", "newer"}, {"key200", "x"}, {"key5", "newer"}};
  EXPECT_FALSE(write_settings(meta, false, batch));
  EXPECT_EQ(batch, (SettingBatch{{"key200", "x"}}));
  auto events = capture.events("application-setting write was rejected after admission");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].target, "store");
  EXPECT_EQ(events[0].field("key"), "key200");
}

}  // namespace
}  // namespace corvane_store::hub::settings
