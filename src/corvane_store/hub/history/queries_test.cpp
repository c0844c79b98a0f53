#include "corvane_store/hub/history/queries.hpp"

#include <gtest/gtest.h>

#include "corvane_store/hub/history/history_test_support.hpp"

namespace corvane_store::hub::history {
namespace {

using corvane_core::history::HistoryEntry;
using corvane_core::history::HistoryPageError;
using corvane_core::history::HistorySuggestion;

constexpr std::int64_t kQueriesNow = 100'000'000;

std::vector<std::string> urls_of(const std::vector<HistorySuggestion>& suggestions) {
  std::vector<std::string> urls;
  for (const auto& s : suggestions) urls.push_back(s.url);
  return urls;
}

std::vector<std::int64_t> ids_of(const std::vector<HistoryEntry>& entries) {
  std::vector<std::int64_t> ids;
  for (const auto& e : entries) ids.push_back(e.id);
  return ids;
}

TEST(HistoryQueries, PastSearchesComeFirstMostUsedAndEachAddressOnce) {
  HistoryDatabase h;
  ASSERT_TRUE(record_search(h.db, "example", "https://search.example/?q=example", kQueriesNow));
  ASSERT_TRUE(record_search(h.db, "  Example ", "https://search.example/?q=example", kQueriesNow + 1));
  ASSERT_TRUE(record_search(h.db, "exam", "https://search.example/?q=exam", kQueriesNow + 2));
  ASSERT_TRUE(record_search(h.db, "exa", "https://search.example/?q=exa", kQueriesNow + 3));
  ASSERT_TRUE(record_search(h.db, "exact", "https://search.example/?q=exact", kQueriesNow + 4));
  // Refused quietly: blank, too long, an address the navigation rules refuse.
  ASSERT_TRUE(record_search(h.db, "   ", "https://x.example/", kQueriesNow));
  ASSERT_TRUE(record_search(h.db, std::string(513, 'e'), "https://x.example/", kQueriesNow));
  ASSERT_TRUE(record_search(h.db, "exotic", "javascript:x", kQueriesNow));
  EXPECT_EQ(h.count("SELECT count(*) FROM search_queries"), 4);
  EXPECT_EQ(h.count("SELECT use_count FROM search_queries WHERE query_key = 'example'"), 2);

  h.visit("https://search.example/?q=example", "Example results", kQueriesNow);  // a past search's address
  h.visit("https://exhibit.example/", "Exhibit", kQueriesNow);
  const auto suggestions = search_history(h.db, "Ex", 10, kQueriesNow);
  EXPECT_EQ(urls_of(suggestions),
            (std::vector<std::string>{"https://search.example/?q=example", "https://search.example/?q=exact",
                                      "https://search.example/?q=exa", "https://exhibit.example/"}));
  EXPECT_EQ(suggestions[0].text, "Example");
  EXPECT_EQ(search_history(h.db, "Ex", 2, kQueriesNow).size(), 2u);
}

TEST(HistoryQueries, SearchesKeepTheNewest1024AndEvictTheGreaterKeyOfASecond) {
  HistoryDatabase h;
  h.exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1024) "
      "INSERT INTO search_queries(query_key, query, url, last_used, use_count) "
      "SELECT printf('q%04d', i), printf('q%04d', i), 'https://s.example/', 50, 1 FROM n");
  ASSERT_TRUE(record_search(h.db, "new", "https://s.example/", 50));
  EXPECT_EQ(h.count("SELECT count(*) FROM search_queries"), 1024);
  EXPECT_EQ(h.count("SELECT count(*) FROM search_queries WHERE query_key = 'q1024'"), 0);
  EXPECT_EQ(h.count("SELECT count(*) FROM search_queries WHERE query_key = 'new'"), 1);
}

TEST(HistoryQueries, MatchesRankVisitsByRecencyAndTakeTheNewestTitle) {
  HistoryDatabase h;
  const std::int64_t day = 86'400;
  // Three old visits (weight 10: 30) lose to two of yesterday (weight 100: 200) and one today (100).
  for (int i = 0; i < 3; ++i) h.visit("https://old.example/rust", "Rust old", kQueriesNow - 200 * day);
  h.visit("https://new.example/rust", "Rust first", kQueriesNow - day / 2);
  h.visit("https://new.example/rust", "Rust newest", kQueriesNow - 10);
  h.visit("https://today.example/rust", "Rust today", kQueriesNow - 5);
  h.visit("https://other.example/", "Unrelated", kQueriesNow);
  auto matches = history_matches(h.db, "RUS", 10, kQueriesNow);
  ASSERT_TRUE(matches.has_value());
  ASSERT_EQ(matches->size(), 3u);
  EXPECT_EQ((*matches)[0], (HistoryMatch{"https://new.example/rust", "Rust newest", kQueriesNow - 10}));
  EXPECT_EQ((*matches)[1].url, "https://today.example/rust");
  EXPECT_EQ((*matches)[2].url, "https://old.example/rust");
  EXPECT_EQ(history_matches(h.db, "RUS", 1, kQueriesNow)->size(), 1u);
}

TEST(HistoryQueries, TypedQuerySyntaxIsOnlyText) {
  HistoryDatabase h;
  h.visit("https://quote.example/", "say \"hello\" world", kQueriesNow);
  h.visit("https://near.example/", "NEAR(alpha beta) and more", kQueriesNow);
  h.visit("https://minus.example/", "alpha-beta", kQueriesNow);
  h.visit("https://star.example/", "star * gazing", kQueriesNow);
  // Each query would change the search (or make FTS5 fail) if it reached the index as syntax.
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"\"hello", {"https://quote.example/"}},
      {"hello\" OR \"gazing", {}},
      {"NEAR(alpha", {"https://near.example/"}},
      {"alpha -beta", {"https://near.example/", "https://minus.example/"}},
      {"*", {}},
      {"title:star", {}},
      {"\"\"\"", {}},
      {"AND", {"https://near.example/"}},
      {"^star", {"https://star.example/"}},
  };
  for (const auto& [query, expected] : cases) {
    auto matches = history_matches(h.db, query, 10, kQueriesNow);
    ASSERT_TRUE(matches.has_value()) << query;
    std::vector<std::string> urls;
    for (const auto& m : *matches) urls.push_back(m.url);
    std::sort(urls.begin(), urls.end());
    auto sorted = expected;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(urls, sorted) << query;
    auto page = history_page(h.db, query, std::nullopt, std::nullopt, 10);
    ASSERT_TRUE(page.has_value()) << query;
    EXPECT_EQ(page->size(), expected.size()) << query;
  }
}

TEST(HistoryQueries, PagesFollowTheCursorSinceAndQueryWithoutShortening) {
  HistoryDatabase h;
  h.bulk_visits(300, 1000);  // ids 1 ..= 300 at times 1001 ..= 1300
  // The newest rows hold addresses the navigation rules refuse: a full page still comes back.
  for (int i = 0; i < 5; ++i) h.visit("javascript:void(" + std::to_string(i) + ")", "Script", 5000);
  auto first = history_page(h.db, "", std::nullopt, std::nullopt, 1000);
  ASSERT_TRUE(first.has_value());
  ASSERT_EQ(first->size(), 200u);
  EXPECT_EQ(first->front().id, 300);
  EXPECT_EQ(first->back().id, 101);
  auto second = history_page(h.db, "  ", std::nullopt, first->back().id, 200);
  ASSERT_TRUE(second.has_value());
  ASSERT_EQ(second->size(), 100u);
  EXPECT_EQ(second->front().id, 100);

  // Since bounds the time; the words match titles and addresses by prefix.
  EXPECT_EQ(ids_of(*history_page(h.db, "", std::int64_t{1298}, std::nullopt, 10)),
            (std::vector<std::int64_t>{300, 299, 298}));
  EXPECT_EQ(ids_of(*history_page(h.db, "bulk 25", std::nullopt, std::nullopt, 20)),
            (std::vector<std::int64_t>{259, 258, 257, 256, 255, 254, 253, 252, 251, 250, 25}));
  // Nine words: the ninth is not looked at.
  EXPECT_EQ(
      history_page(h.db, "bulk bulk bulk bulk bulk bulk bulk 25 nomatch", std::nullopt, std::nullopt, 20)
          ->size(),
      11u);
  EXPECT_TRUE(history_page(h.db, "\"\" \"", std::nullopt, std::nullopt, 20)->empty());

  for (const auto& [query, limit] :
       {std::pair<std::string, std::size_t>{"", 0}, {std::string(4097, 'a'), 1}}) {
    const auto invalid = history_page(h.db, query, std::nullopt, std::nullopt, limit);
    ASSERT_FALSE(invalid.has_value());
    EXPECT_EQ(invalid.error(), HistoryPageError::Invalid);
  }
}

}  // namespace
}  // namespace corvane_store::hub::history
