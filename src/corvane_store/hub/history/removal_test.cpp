#include "corvane_store/hub/history/removal.hpp"

#include <functional>

#include <gtest/gtest.h>

#include "corvane_store/hub/history/extension.hpp"
#include "corvane_store/hub/history/history_test_support.hpp"

namespace corvane_store::hub::history {
namespace {

using corvane_core::history::ExtensionHistoryRequest;

// Rows at time 100 and at time 200 in every table a clearing touches or must leave alone.
void fill_history_tables(HistoryDatabase& h) {
  for (const std::int64_t at : {100, 200}) {
    const std::string t = std::to_string(at);
    h.visit("https://site.example/" + t, "Page " + t, at);
    h.exec("INSERT INTO search_queries VALUES ('q" + t + "', 'q" + t + "', 'https://s.example/', " + t +
           ", 1)");
    h.page_icon("https://site.example/" + t, at);
    h.exec("INSERT INTO site_zoom VALUES ('z" + t + ".example', 110, " + t + ")");
    h.exec("INSERT INTO favicons VALUES ('https://o" + t + ".example', 'image/png', x'00', " + t + ")");
    h.exec("INSERT INTO chats VALUES ('c" + t + "', 's', 't', " + t + "000, 'body')");
  }
  h.exec("INSERT INTO blocker_statistics VALUES (1, '{}')");
}

TEST(HistoryRemoval, ClearingFromATimeTakesItsRowsAndAllBlockerStatistics) {
  struct Case {
    std::optional<std::int64_t> since;
    std::uint64_t removed;
    std::int64_t left;  // visits, searches, page icons and zoom entries left
  };
  for (const Case& c : {Case{200, 1, 1}, Case{std::nullopt, 2, 0}, Case{300, 0, 2}}) {
    HistoryDatabase h;
    fill_history_tables(h);
    EXPECT_EQ(clear_history(h.db, c.since), c.removed);
    for (const std::string_view table : {"history", "search_queries", "page_favicons", "site_zoom"}) {
      EXPECT_EQ(h.count("SELECT count(*) FROM " + std::string(table)), c.left) << table;
    }
    if (c.since && c.left == 1) {
      EXPECT_EQ(h.count("SELECT visited_at FROM history"), 100);
    }
    EXPECT_EQ(h.count("SELECT count(*) FROM blocker_statistics"), 0);
    EXPECT_EQ(h.count("SELECT count(*) FROM favicons"), 2);
    EXPECT_EQ(h.count("SELECT count(*) FROM chats"), 2);
  }
}

TEST(HistoryRemoval, ForgettingAnAddressTakesAllItsVisitsAndItsPageIcon) {
  HistoryDatabase h;
  h.visit("https://a.example/page?x=1", "A", 1);
  h.visit("https://a.example/page?x=1", "A", 2);
  h.visit("https://b.example/", "B", 3);
  h.page_icon("https://a.example/page", 1);
  h.page_icon("https://b.example/", 1);
  const std::vector<std::string> urls = {"https://a.example/page?x=1", "not a url", "https://none.example/"};
  EXPECT_EQ(forget_history_urls(h.db, urls), std::uint64_t{2});
  EXPECT_EQ(h.count("SELECT count(*) FROM history"), 1);
  EXPECT_EQ(h.count("SELECT count(*) FROM page_favicons WHERE page = 'https://a.example/page'"), 0);
  EXPECT_EQ(h.count("SELECT count(*) FROM page_favicons"), 1);
}

// The deleted words must not stay readable anywhere in the file: not in the table's pages (the connection's
// secure_delete) and not in the full-text index (its own secure-delete), once the log is checkpointed.
TEST(HistoryRemoval, DeletedTextIsGoneFromTheFileBytes) {
  constexpr std::string_view kSecret = "zebracornflux";
  struct Case {
    std::string name;
    std::function<bool(corvane_sqlite::Database&)> remove;
    bool keeps = true;  // whether the page visited at time 100 stays
  };
  const std::vector<Case> cases = {
      {"clear from a time", [](auto& db) { return clear_history(db, std::int64_t{500}).has_value(); }},
      {"clear everything", [](auto& db) { return clear_history(db, std::nullopt).has_value(); }, false},
      {"forget the site's addresses",
       [](auto& db) {
         const std::vector<std::string> urls = {"https://zebracornflux.example/a",
                                                "https://zebracornflux.example/b"};
         return forget_history_urls(db, urls).has_value();
       }},
      {"extension range deletion",
       [](auto& db) {
         const ExtensionHistoryRequest range{ExtensionHistoryRequest::DeleteRange{500, 1000}};
         return extension_history(db, range, 0).has_value();
       }},
  };
  for (const auto& c : cases) {
    HistoryDatabase h;
    h.bulk_visits(2000, 0);  // ids 1 ..= 2,000 at times 1 ..= 2,000: some share the secret's range
    h.exec("UPDATE history SET visited_at = 100 WHERE id <= 400");
    h.visit("https://zebracornflux.example/a", "about zebracornflux", 600);
    h.visit("https://zebracornflux.example/b", "more zebracornflux facts", 700);
    h.visit("https://keep.example/", "kept page", 100);
    auto checkpoint_bytes = [&] {
      EXPECT_TRUE(h.db.exec("PRAGMA wal_checkpoint(TRUNCATE)").has_value());
      std::string bytes = schema_test_support::file_bytes(h.file);
      const auto wal = h.file.string() + "-wal";
      if (std::filesystem::exists(wal)) bytes += schema_test_support::file_bytes(wal);
      return bytes;
    };
    ASSERT_NE(checkpoint_bytes().find(kSecret), std::string::npos) << c.name;
    ASSERT_TRUE(c.remove(h.db)) << c.name;
    EXPECT_EQ(checkpoint_bytes().find(kSecret), std::string::npos) << c.name;
    const std::int64_t kept = c.keeps ? 1 : 0;
    EXPECT_EQ(h.count("SELECT count(*) FROM history WHERE url = 'https://keep.example/'"), kept) << c.name;
    EXPECT_EQ(h.count("SELECT count(*) FROM history_fts WHERE history_fts MATCH 'kept'"), kept) << c.name;
  }
}

}  // namespace
}  // namespace corvane_store::hub::history
