#include "corvane_store/hub/sites.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_base/temp_dir.hpp"
#include "corvane_store/migrations/families.hpp"
#include "corvane_store/schema_test_support.hpp"

namespace corvane_store::hub::sites {
namespace {

using schema_test_support::query_int;

PageOrigin page_origin(std::string_view text) {
  auto parsed = PageOrigin::parse_exact(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  return *parsed;
}

// A profile database of the store's real schema in a temporary folder.
class SiteTables : public ::testing::Test {
 protected:
  SiteTables() : db_(schema_test_support::open_profile_file(dir_ / "profile.sqlite")) {
    schema_test_support::build_to(db_, migrations::profile_family(), migrations::kProfileVersion);
  }

  void exec(const std::string& sql) {
    auto done = db_.exec(sql);
    ASSERT_TRUE(done.has_value()) << done.error().message;
  }
  std::int64_t count(std::string_view table) {
    return query_int(db_, "SELECT count(*) FROM " + std::string(table));
  }
  // Runs `insert_select`, a statement that selects from n(i), with i from 0 to count - 1.
  void fill(int count, std::string_view insert_select) {
    exec("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < " +
         std::to_string(count) + ") " + std::string(insert_select));
  }
  std::vector<std::string> chat_ids() {
    std::vector<std::string> ids;
    for (const auto& summary : chats(db_, 200).value()) ids.push_back(summary.id);
    return ids;
  }

  corvane_base::TempDir dir_{"site-tables"};
  corvane_sqlite::Database db_;
};

TEST_F(SiteTables, ChatsListNewestFirstAndKeepTheNewest200) {
  EXPECT_TRUE(save_chat(db_, "b", "space", "B", 7, "body b").value());
  EXPECT_TRUE(save_chat(db_, "a", "space", "A", 7, "body a").value());
  EXPECT_TRUE(save_chat(db_, "c", "other", "C", 9, "body c").value());
  EXPECT_EQ(
      chats(db_, 10).value(),
      (std::vector<ChatSummary>{{"c", "other", "C", 9}, {"b", "space", "B", 7}, {"a", "space", "A", 7}}));
  EXPECT_EQ(chats(db_, 1).value(), (std::vector<ChatSummary>{{"c", "other", "C", 9}}));
  EXPECT_EQ(chats(db_, 0).value(), std::vector<ChatSummary>{});
  // Saving again replaces everything but the id.
  EXPECT_TRUE(save_chat(db_, "a", "moved", "A2", 10, "new body").value());
  EXPECT_EQ(chats(db_, 1).value(), (std::vector<ChatSummary>{{"a", "moved", "A2", 10}}));
  EXPECT_EQ(chat(db_, "a").value(), std::optional<std::string>("new body"));
  EXPECT_EQ(chat(db_, "missing").value(), std::nullopt);

  exec("DELETE FROM chats");
  fill(
      200,
      "INSERT INTO chats(id, space, title, updated_ms, body) SELECT printf('c%03d', i), '', '', 1000 + i, '' "
      "FROM n");
  // Older than all 200: accepted, trimmed at once, answered false.
  EXPECT_FALSE(save_chat(db_, "old", "", "", 1, "").value());
  EXPECT_EQ(count("chats"), 200);
  EXPECT_EQ(chat(db_, "old").value(), std::nullopt);
  // The newest: the oldest one goes.
  EXPECT_TRUE(save_chat(db_, "new", "", "", 5000, "").value());
  EXPECT_EQ(count("chats"), 200);
  EXPECT_EQ(chat(db_, "c000").value(), std::nullopt);
  EXPECT_EQ(chats(db_, 500).value().size(), 200u);
  // Equal times: the greater id lasts longer.
  EXPECT_TRUE(save_chat(db_, "c0010", "", "", 1001, "").value());
  EXPECT_EQ(chat(db_, "c001").value(), std::nullopt);
}

TEST_F(SiteTables, ChatsOutOfBoundsAreNotWritten) {
  EXPECT_FALSE(save_chat(db_, "a/b", "", "", 1, "").value());
  EXPECT_FALSE(save_chat(db_, std::string(41, 'a'), "", "", 1, "").value());
  EXPECT_FALSE(save_chat(db_, "a", std::string(129, 's'), "", 1, "").value());
  EXPECT_FALSE(save_chat(db_, "a", "", std::string(201, 't'), 1, "").value());
  EXPECT_FALSE(save_chat(db_, "a", "", "", 1, std::string(524289, 'b')).value());
  EXPECT_TRUE(save_chat(db_, std::string(40, 'a'), std::string(128, 's'), std::string(200, 't'), 1,
                        std::string(524288, 'b'))
                  .value());
  EXPECT_EQ(count("chats"), 1);
  EXPECT_FALSE(delete_chat(db_, "a_b").value());
  EXPECT_TRUE(delete_chat(db_, std::string(40, 'a')).value());
  EXPECT_FALSE(delete_chat(db_, std::string(40, 'a')).value());
}

TEST_F(SiteTables, ClearingChatsCountsSecondsAgainstMilliseconds) {
  struct Case {
    std::optional<std::int64_t> since;
    std::uint32_t removed;
  };
  const std::vector<Case> cases = {
      {10, 2},                                                   // 10,000 ms and later
      {std::numeric_limits<std::int64_t>::max() / 1000 + 1, 0},  // held at the largest time, not wrapped
      {std::numeric_limits<std::int64_t>::min(), 4},
      {std::nullopt, 4},
  };
  for (const auto& c : cases) {
    exec("DELETE FROM chats");
    for (std::int64_t ms : {9'999, 10'000, 10'001, -5}) {
      ASSERT_TRUE(save_chat(db_, "c" + std::to_string(ms + 10), "", "", ms, "").value());
    }
    EXPECT_EQ(clear_chats(db_, c.since).value(), c.removed) << c.since.value_or(0);
    EXPECT_EQ(count("chats"), 4 - c.removed);
  }
}

TEST_F(SiteTables, ZoomLevelsStayWithinTheirBoundsAndTheNewest512) {
  EXPECT_FALSE(save_zoom_level(db_, "a.example", 29, 1).value());
  EXPECT_FALSE(save_zoom_level(db_, "a.example", 301, 1).value());
  EXPECT_FALSE(save_zoom_level(db_, "", 100, 1).value());
  EXPECT_FALSE(save_zoom_level(db_, std::string(254, 's'), 100, 1).value());
  EXPECT_EQ(count("site_zoom"), 0);
  EXPECT_TRUE(save_zoom_level(db_, "a.example", std::nullopt, 1).value());  // nothing to remove

  EXPECT_TRUE(save_zoom_level(db_, "a.example", 30, 5).value());
  EXPECT_TRUE(save_zoom_level(db_, "b.example", 300, 5).value());
  EXPECT_TRUE(save_zoom_level(db_, "c.example", 150, 4).value());
  EXPECT_EQ(zoom_levels(db_).value(),
            (std::vector<ZoomLevel>{{"b.example", 300, 5}, {"a.example", 30, 5}, {"c.example", 150, 4}}));
  EXPECT_TRUE(save_zoom_level(db_, "b.example", std::nullopt, 6).value());
  EXPECT_EQ(zoom_levels(db_).value().size(), 2u);

  fill(512,
       "INSERT INTO site_zoom(site, percent, set_at) SELECT 'z' || i || '.example', 110, 100 + i FROM n");
  EXPECT_TRUE(save_zoom_level(db_, "new.example", 120, 10'000).value());
  EXPECT_EQ(count("site_zoom"), 512);
  auto levels = zoom_levels(db_).value();
  ASSERT_EQ(levels.size(), 512u);
  EXPECT_EQ(levels.front(), (ZoomLevel{"new.example", 120, 10'000}));
  EXPECT_EQ(levels.back().site, "z1.example");
}

TEST_F(SiteTables, AFullListRefusesOnlyNewEntries) {
  fill(511, "INSERT INTO download_sites(origin, allowed) SELECT 'https://d' || i || '.example', 1 FROM n");
  EXPECT_TRUE(set_download_site(db_, page_origin("https://last.example"), SiteDecision::Allow).value());
  EXPECT_EQ(count("download_sites"), 512);
  EXPECT_FALSE(set_download_site(db_, page_origin("https://new.example"), SiteDecision::Allow).value());
  EXPECT_FALSE(set_download_site(db_, page_origin("https://new.example"), SiteDecision::Deny).value());
  EXPECT_TRUE(set_download_site(db_, page_origin("https://last.example"), SiteDecision::Deny).value());
  EXPECT_TRUE(set_download_site(db_, page_origin("https://new.example"), SiteDecision::Remove).value());
  auto listed = download_sites(db_).value();
  ASSERT_EQ(listed.size(), 512u);
  EXPECT_EQ(query_int(db_, "SELECT allowed FROM download_sites WHERE origin = 'https://last.example'"), 0);
  EXPECT_TRUE(set_download_site(db_, page_origin("https://last.example"), SiteDecision::Remove).value());
  EXPECT_TRUE(set_download_site(db_, page_origin("https://new.example"), SiteDecision::Deny).value());
  EXPECT_EQ(count("download_sites"), 512);

  // A stored origin that no longer reads as a page origin is not listed, yet holds its place.
  fill(511, "INSERT INTO popup_sites(origin) SELECT 'https://p' || i || '.example' FROM n");
  exec("INSERT INTO popup_sites(origin) VALUES ('https://Broken.example/')");
  EXPECT_EQ(popup_sites(db_).value().size(), 511u);
  EXPECT_FALSE(set_popup_site(db_, page_origin("https://new.example"), true).value());
  EXPECT_TRUE(set_popup_site(db_, page_origin("https://p0.example"), true).value());
  EXPECT_TRUE(set_popup_site(db_, page_origin("https://p0.example"), false).value());
  EXPECT_TRUE(set_popup_site(db_, page_origin("https://new.example"), true).value());
  EXPECT_EQ(count("popup_sites"), 512);
}

TEST_F(SiteTables, AppLinksTakeOnlyOutsideApplicationSchemes) {
  const PageOrigin a = page_origin("https://a.example");
  for (std::string_view scheme : {"https", "http", "javascript", "corvane", "Zoom", ""}) {
    EXPECT_FALSE(set_app_link_site(db_, a, scheme, true).value()) << scheme;
    EXPECT_FALSE(set_app_link_site(db_, a, scheme, false).value()) << scheme;
  }
  EXPECT_EQ(count("app_link_sites"), 0);
  EXPECT_TRUE(set_app_link_site(db_, a, "zoommtg", true).value());
  EXPECT_TRUE(set_app_link_site(db_, a, "slack", true).value());
  EXPECT_TRUE(set_app_link_site(db_, page_origin("http://b.example:8080"), "slack", true).value());
  EXPECT_TRUE(set_app_link_site(db_, a, "zoommtg", true).value());
  exec("INSERT INTO app_link_sites(origin, scheme) VALUES ('https://a.example', 'https')");
  EXPECT_EQ(app_link_sites(db_).value(),
            (std::vector<std::pair<PageOrigin, std::string>>{
                {page_origin("http://b.example:8080"), "slack"}, {a, "slack"}, {a, "zoommtg"}}));
  EXPECT_TRUE(set_app_link_site(db_, a, "zoommtg", false).value());
  EXPECT_TRUE(set_app_link_site(db_, a, "zoommtg", false).value());
  EXPECT_EQ(app_link_sites(db_).value().size(), 2u);
}

}  // namespace
}  // namespace corvane_store::hub::sites
