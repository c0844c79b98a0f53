// The suggestion and icon reads against the real store: hits and rasters written through the port first.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_app/store_reads/perform.hpp"
#include "corvane_app/store_reads/reads_test_support.hpp"

namespace corvane_app::store_reads {
namespace {

using corvane_core::bookmarks::BookmarkReply;
using corvane_core::bookmarks::BookmarkRequest;
using corvane_core::history::ImportedVisit;
using corvane_core::ids::ItemId;

template <class T>
const T& only_result(const std::vector<StoreReadOutcome>& outcomes) {
  EXPECT_EQ(outcomes.size(), 1U);
  return std::get<T>(outcomes.at(0).value);
}

TEST(StoreReadsSuggestions, KeepTenHitsOfEachWantedKind) {
  ReadsStore f;
  ASSERT_TRUE(f.store);
  std::vector<ImportedVisit> visits;
  const std::int64_t now = unix_now();
  for (int i = 0; i < 12; ++i) {
    visits.push_back(
        {"https://news" + std::to_string(i) + ".example/", "News " + std::to_string(i), now - 100 - i});
  }
  visits.push_back({"https://weather.example/", "Weather", now - 50});
  ASSERT_EQ(f.store->import_history(f.profile, visits).answer, 13U);
  for (int i = 0; i < 12; ++i) {
    const auto added =
        f.store
            ->bookmarks(f.profile, BookmarkRequest{BookmarkRequest::AddLink{
                                       std::nullopt, "News mark " + std::to_string(i),
                                       "https://mark" + std::to_string(i) + ".example/", false}})
            .answer;
    ASSERT_TRUE(std::holds_alternative<BookmarkReply::Saved>(added.value));
  }

  struct Case {
    bool history;
    bool bookmarks;
    std::size_t history_hits;
    std::size_t bookmark_hits;
  };
  for (const Case c : {Case{true, true, 10, 10}, Case{true, false, 10, 0}, Case{false, true, 0, 10},
                       Case{false, false, 0, 0}}) {
    const auto outcomes = perform_suggestions(
        *f.store, SuggestionsRead{c.history, c.bookmarks, 7, f.profile, "news", "newtab:1"});
    const auto& result = only_result<SuggestionsResult>(outcomes);
    EXPECT_EQ(result.generation, 7U);
    EXPECT_EQ(result.profile, f.profile);
    EXPECT_EQ(result.text, "news");
    EXPECT_EQ(result.context, "newtab:1");
    EXPECT_EQ(result.history.size(), c.history_hits);
    EXPECT_EQ(result.bookmarks.size(), c.bookmark_hits);
    for (const auto& hit : result.history) EXPECT_NE(hit.url.find("news"), std::string::npos) << hit.url;
    for (const auto& hit : result.bookmarks) EXPECT_NE(hit.title.find("News mark"), std::string::npos);
  }
}

TEST(StoreReadsSuggestions, AStoreThatFailsGivesNoHits) {
  ReadsStore f;
  ASSERT_TRUE(f.store);
  // A profile the store does not know: both store calls fail.
  const auto stranger = corvane_core::ids::ProfileId::generate();
  const auto outcomes = perform_suggestions(*f.store, SuggestionsRead{true, true, 1, stranger, "news", ""});
  const auto& result = only_result<SuggestionsResult>(outcomes);
  EXPECT_TRUE(result.history.empty());
  EXPECT_TRUE(result.bookmarks.empty());
}

TEST(StoreReadsIcons, TabIconCountsOnlyWholeRastersAndTellsStaleOnes) {
  ReadsStore f;
  ASSERT_TRUE(f.store);
  const std::string page = "https://a.example/page";
  const std::string icon = "https://a.example";
  f.store->save_favicon(f.profile, page, std::nullopt, raster_of(1));
  f.store->save_favicon(f.profile, icon, std::nullopt, raster_of(2));
  ASSERT_TRUE(f.store->flush());
  const ItemId tab = ItemId::generate();

  auto read = [&](std::optional<std::string> icon_url) {
    return only_result<TabIconResult>(
        perform_tab_icon(*f.store, TabIconRead{tab, 3, f.profile, page, std::move(icon_url)}));
  };
  // Fresh: both rasters, neither stale.
  const auto fresh = read(icon);
  EXPECT_EQ(fresh.tab, tab);
  EXPECT_EQ(fresh.generation, 3U);
  EXPECT_EQ(fresh.page.key, page);
  ASSERT_TRUE(fresh.page.icon.has_value());
  EXPECT_EQ(fresh.page.icon->raster, raster_of(1));
  EXPECT_FALSE(fresh.page.stale);
  ASSERT_TRUE(fresh.icon.has_value());
  EXPECT_EQ(fresh.icon->key, icon);
  ASSERT_TRUE(fresh.icon->icon.has_value());
  EXPECT_EQ(fresh.icon->icon->raster, raster_of(2));
  EXPECT_FALSE(fresh.icon->stale);
  // Without an icon address there is no icon part.
  EXPECT_FALSE(read(std::nullopt).icon.has_value());
  // A missing raster is stale.
  const auto missing = read(std::string("https://b.example"));
  ASSERT_TRUE(missing.icon.has_value());
  EXPECT_FALSE(missing.icon->icon.has_value());
  EXPECT_TRUE(missing.icon->stale);

  // Just under seven days old: still fresh; past them: stale, but the raster is still given.
  f.age_icons(604'800 - 60);
  EXPECT_FALSE(read(icon).page.stale);
  f.age_icons(120);
  const auto old = read(icon);
  ASSERT_TRUE(old.page.icon.has_value());
  EXPECT_GT(old.page.icon->age, 604'800);
  EXPECT_TRUE(old.page.stale);
  EXPECT_TRUE(old.icon->stale);
}

TEST(StoreReadsIcons, ARasterOfAnotherSizeCountsAsMissing) {
  ReadsStore f;
  ASSERT_TRUE(f.store);
  // The port keeps only whole rasters, so the short one is put straight into the origin table.
  f.exec(
      "INSERT INTO favicons(origin, content_type, icon, fetched_at) VALUES ('https://short.example', "
      "'application/x-corvane-rgba32', zeroblob(4095), unixepoch())");
  const auto result = only_result<TabIconResult>(
      perform_tab_icon(*f.store, TabIconRead{ItemId::generate(), 1, f.profile, "https://short.example", {}}));
  EXPECT_FALSE(result.page.icon.has_value());
  EXPECT_TRUE(result.page.stale);
  const auto sites = only_result<SiteIconsResult>(
      perform_site_icons(*f.store, SiteIconsRead{1, f.profile, {"https://short.example"}}));
  EXPECT_TRUE(sites.icons.empty());
}

TEST(StoreReadsIcons, BatchAsksForEachKeyOnce) {
  ReadsStore f;
  ASSERT_TRUE(f.store);
  f.store->save_favicon(f.profile, "https://a.example", std::nullopt, raster_of(1));
  f.store->save_favicon(f.profile, "https://c.example/x", std::nullopt, raster_of(3));
  ASSERT_TRUE(f.store->flush());
  const auto result = only_result<IconBatchResult>(perform_icon_batch(
      *f.store,
      IconBatchRead{9,
                    f.profile,
                    {"https://a.example", "https://b.example", "https://a.example", "https://c.example/x"},
                    2}));
  EXPECT_EQ(result.generation, 9U);
  EXPECT_EQ(result.surface, 2U);
  EXPECT_EQ(result.keys,
            (std::vector<std::string>{"https://a.example", "https://b.example", "https://c.example/x"}));
  ASSERT_EQ(result.rasters.size(), 2U);
  EXPECT_EQ(result.rasters[0],
            (std::pair<std::string, std::vector<std::uint8_t>>{"https://a.example", raster_of(1)}));
  EXPECT_EQ(result.rasters[1],
            (std::pair<std::string, std::vector<std::uint8_t>>{"https://c.example/x", raster_of(3)}));
}

TEST(StoreReadsIcons, SiteIconsAnswerTheAddressesThatHaveOne) {
  ReadsStore f;
  ASSERT_TRUE(f.store);
  f.store->save_favicon(f.profile, "https://b.example/page", std::nullopt, raster_of(4));
  f.store->save_favicon(f.profile, "https://c.example", std::nullopt, raster_of(5));
  ASSERT_TRUE(f.store->flush());
  const std::vector<std::string> urls = {"https://a.example/", "https://b.example/page", "https://c.example"};
  const auto result =
      only_result<SiteIconsResult>(perform_site_icons(*f.store, SiteIconsRead{4, f.profile, urls}));
  EXPECT_EQ(result.sequence, 4U);
  EXPECT_EQ(result.urls, urls);
  ASSERT_EQ(result.icons.size(), 2U);
  EXPECT_EQ(result.icons[0].url, "https://b.example/page");
  EXPECT_EQ(result.icons[0].icon.raster, raster_of(4));
  EXPECT_EQ(result.icons[1].url, "https://c.example");
  EXPECT_EQ(result.icons[1].icon.raster, raster_of(5));
  EXPECT_LE(result.icons[1].icon.age, 60);
}

}  // namespace
}  // namespace corvane_app::store_reads
