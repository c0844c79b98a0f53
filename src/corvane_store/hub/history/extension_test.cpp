#include "corvane_store/hub/history/extension.hpp"

#include <gtest/gtest.h>

#include "corvane_store/hub/history/history_test_support.hpp"

namespace corvane_store::hub::history {
namespace {

using corvane_core::history::ExtensionHistoryItem;
using corvane_core::history::ExtensionHistoryReply;
using corvane_core::history::ExtensionHistoryRequest;
using Removed = ExtensionHistoryReply::Removed;

constexpr std::int64_t kExtensionNow = 100'000'000;

ExtensionHistoryReply run(HistoryDatabase& h, ExtensionHistoryRequest request) {
  auto reply = extension_history(h.db, request, kExtensionNow);
  EXPECT_TRUE(reply.has_value());
  return reply.value_or(ExtensionHistoryReply{ExtensionHistoryReply::Unavailable{}});
}

TEST(ExtensionHistory, SearchAndLookupCountEveryVisitOfAnAddress) {
  HistoryDatabase h;
  const auto a1 = h.visit("https://a.example/", "A old", 10);
  h.visit("https://a.example/", "A new", 150);
  const auto b1 = h.visit("https://b.example/", "B", 120);
  h.visit("https://c.example/", "C", 500);
  h.visit("javascript:void(0)", "J", 130);
  const ExtensionHistoryReply in_range =
      run(h, ExtensionHistoryRequest{ExtensionHistoryRequest::Search{"", 100, 200, 100}});
  EXPECT_EQ(in_range, (ExtensionHistoryReply{ExtensionHistoryReply::Items{{
                          ExtensionHistoryItem{a1, "https://a.example/", "A new", 150, 2},
                          ExtensionHistoryItem{b1, "https://b.example/", "B", 120, 1},
                      }}}));
  const auto matched = run(h, ExtensionHistoryRequest{ExtensionHistoryRequest::Search{"b", 0, 1000, 100}});
  EXPECT_EQ(std::get<ExtensionHistoryReply::Items>(matched.value).items.size(), 1u);
  const auto one =
      run(h, ExtensionHistoryRequest{ExtensionHistoryRequest::AddressQuery{"https://a.example/"}});
  EXPECT_EQ(std::get<ExtensionHistoryReply::Items>(one.value).items,
            (std::vector<ExtensionHistoryItem>{{a1, "https://a.example/", "A new", 150, 2}}));
  const auto none =
      run(h, ExtensionHistoryRequest{ExtensionHistoryRequest::AddressQuery{"https://n.example/"}});
  EXPECT_TRUE(std::get<ExtensionHistoryReply::Items>(none.value).items.empty());
}

TEST(ExtensionHistory, VisitsAreTheNewest1000OldestFirst) {
  HistoryDatabase h;
  h.bulk_visits(10, 0);
  h.exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1500) "
      "INSERT INTO history(url, title, visited_at) SELECT 'https://v.example/', 'V', i FROM n");
  const auto reply =
      run(h, ExtensionHistoryRequest{ExtensionHistoryRequest::GetVisits{"https://v.example/"}});
  const auto& visits = std::get<ExtensionHistoryReply::Visits>(reply.value).visits;
  ASSERT_EQ(visits.size(), 1000u);
  EXPECT_EQ(visits.front().first_id, 11);
  EXPECT_EQ(visits.front().id, 511);
  EXPECT_EQ(visits.back().id, 1510);
  EXPECT_EQ(visits.back().visited_at, 1500);
}

TEST(ExtensionHistory, TopSitesTakeRecentWebPagesMostVisitedFirst) {
  HistoryDatabase h;
  for (int i = 0; i < 12; ++i) {
    const std::string url = "https://s" + std::to_string(i) + ".example/";
    for (int v = 0; v <= i; ++v) h.visit(url, "S" + std::to_string(i), kExtensionNow - 100);
  }
  for (int v = 0; v < 50; ++v) h.visit("https://ancient.example/", "Old", kExtensionNow - 7'776'001);
  for (int v = 0; v < 50; ++v) h.visit("file:///home/page.html", "File", kExtensionNow);
  const auto reply = run(h, ExtensionHistoryRequest{ExtensionHistoryRequest::TopSites{15}});
  const auto& sites = std::get<ExtensionHistoryReply::TopSites>(reply.value).sites;
  ASSERT_EQ(sites.size(), 10u);
  EXPECT_EQ(sites.front(), (std::pair<std::string, std::string>{"https://s11.example/", "S11"}));
  EXPECT_EQ(sites.back().first, "https://s2.example/");
}

TEST(ExtensionHistory, DeletionsReportTheAddressesLeftWithoutVisits) {
  HistoryDatabase h;
  h.visit("https://a.example/", "A", 50);  // also visited before the range
  h.visit("https://a.example/", "A", 150);
  h.visit("https://b.example/", "B", 160);
  h.visit("https://c.example/", "C", 170);
  for (const char* page : {"https://a.example/", "https://b.example/", "https://c.example/"})
    h.page_icon(page, 1);
  h.exec("INSERT INTO search_queries VALUES ('in', 'in', 'https://s.example/', 150, 1)");

  EXPECT_EQ(run(h, ExtensionHistoryRequest{ExtensionHistoryRequest::AddUrl{"https://new.example/"}}),
            ExtensionHistoryReply{ExtensionHistoryReply::Unavailable{}});
  EXPECT_EQ(run(h, ExtensionHistoryRequest{ExtensionHistoryRequest::DeleteUrl{"https://none.example/"}}),
            (ExtensionHistoryReply{Removed{{}, false, 0}}));
  EXPECT_EQ(run(h, ExtensionHistoryRequest{ExtensionHistoryRequest::DeleteRange{100, 200}}),
            (ExtensionHistoryReply{Removed{{"https://b.example/", "https://c.example/"}, false, 3}}));
  EXPECT_EQ(h.count("SELECT count(*) FROM history"), 1);
  EXPECT_EQ(h.count("SELECT count(*) FROM page_favicons"), 1);
  EXPECT_EQ(h.count("SELECT count(*) FROM search_queries"), 0);
  EXPECT_EQ(run(h, ExtensionHistoryRequest{ExtensionHistoryRequest::DeleteUrl{"https://a.example/"}}),
            (ExtensionHistoryReply{Removed{{"https://a.example/"}, false, 1}}));
  EXPECT_EQ(h.count("SELECT count(*) FROM page_favicons"), 0);

  HistoryDatabase wide;
  wide.bulk_visits(1001, 0);
  wide.page_icon("https://bulk.example/1", 1);
  EXPECT_EQ(run(wide, ExtensionHistoryRequest{ExtensionHistoryRequest::DeleteRange{0, 5000}}),
            (ExtensionHistoryReply{Removed{{}, true, 1001}}));
  EXPECT_EQ(wide.count("SELECT count(*) FROM page_favicons"), 1);
  wide.visit("https://x.example/", "X", 1);
  EXPECT_EQ(run(wide, ExtensionHistoryRequest{ExtensionHistoryRequest::DeleteAll{}}),
            (ExtensionHistoryReply{Removed{{}, true, 1}}));
  EXPECT_EQ(wide.count("SELECT count(*) FROM page_favicons"), 0);
}

TEST(SiteOrigins, HistoryAndIconsGiveEachOriginOnceAndWordlessSitesAreIncomplete) {
  HistoryDatabase h;
  h.visit("https://www.shop.example/cart", "Cart", 1);
  h.visit("http://shop.example:8080/", "Alt", 2);
  h.visit("https://www.shop.example/other", "Other", 3);
  h.visit("https://elsewhere.example/shop", "Not on the site", 4);
  h.exec("INSERT INTO favicons VALUES ('https://img.shop.example', 'image/png', x'00', 1)");
  h.page_icon("https://www.shop.example/cart", 1);
  const auto found = site_origins(h.db, "shop.example");
  EXPECT_TRUE(found.complete);
  EXPECT_EQ(found.origins, (std::vector<std::string>{"https://www.shop.example", "http://shop.example:8080",
                                                     "https://img.shop.example"}));
  EXPECT_EQ(site_origins(h.db, "not a site"), (corvane_core::browsing_data::GatheredOrigins{{}, false}));
  const auto wordless = site_origins(h.db, "_");
  EXPECT_FALSE(wordless.complete);
}

}  // namespace
}  // namespace corvane_store::hub::history
