#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "corvane_store/actor/store.hpp"
#include "corvane_store/actor/store_test_support.hpp"
#include "corvane_store/schema_test_support.hpp"

namespace corvane_store::actor {
namespace {

using corvane_core::history::ExtensionHistoryReply;
using corvane_core::history::ExtensionHistoryRequest;
using corvane_core::history::HistoryPageError;
using corvane_core::ids::ProfileId;

// A store whose profile databases are built by the real migration steps (the full-text index included).
struct HistoryStore {
  corvane_base::TempDir dir{"corvane-store-history"};
  ProfileId profile = ProfileId::generate();
  std::unique_ptr<SqliteStore> store;

  HistoryStore() {
    register_test_profile(dir.path(), profile);
    auto opened = SqliteStore::open(
        StoreConfig{dir.path(), hub::HubSchema{test_hub_schema().meta, hub::current_schema().profile}});
    EXPECT_TRUE(opened.has_value());
    if (opened) store = std::move(*opened);
  }

  // A value read on the store thread from the profile's database.
  std::int64_t count(std::string sql) {
    std::promise<std::int64_t> value;
    auto future = value.get_future();
    EXPECT_TRUE(store->post_task(HubTask{[&, sql](hub::Hub& hub) {
      value.set_value(schema_test_support::query_int(*hub.profile(profile), sql));
    }}));
    return future.get();
  }
};

TEST(StoreHistory, RefusalsAnswerTheirFailureValueWithoutPosting) {
  StoreFixture f;
  ASSERT_TRUE(f.store);
  auto& store = *f.store;
  const ProfileId p = f.profile;
  Wedge wedge(store);
  struct Case {
    std::string name;
    std::function<bool()> refused;  // true when the call answered its failure value
  };
  const std::vector<std::string> urls_101(101, "https://example.com/");
  auto dropped = std::make_shared<int>(0);
  const std::vector<Case> cases = {
      {"forget no url", [&] { return !store.forget_history_urls_checked(p, {}).answer.has_value(); }},
      {"forget 101 urls", [&] { return !store.forget_history_urls_checked(p, urls_101).answer.has_value(); }},
      {"forget unchecked 101", [&] { return store.forget_history_urls(p, urls_101).answer == 0; }},
      {"amend disallowed url", [&] { return !store.amend_visit_title(p, "javascript:x", "t"); }},
      {"amend long title",
       [&] { return !store.amend_visit_title(p, "https://a.example/", std::string(2049, 't')); }},
      {"search blank", [&] { return !store.record_search(p, " \t", "https://a.example/"); }},
      {"search 513 bytes",
       [&] { return !store.record_search(p, std::string(513, 'q'), "https://a.example/"); }},
      {"search disallowed url", [&] { return !store.record_search(p, "q", "javascript:x"); }},
      {"suggestions limit 0", [&] { return store.search_history(p, "q", 0).answer.empty(); }},
      {"suggestions 4097 bytes",
       [&] { return store.search_history(p, std::string(4097, 'q'), 5).answer.empty(); }},
      {"page limit 0",
       [&] {
         auto page = store.history_page_checked(p, "", std::nullopt, std::nullopt, 0).answer;
         return !page && page.error() == HistoryPageError::Invalid;
       }},
      {"page 4097 bytes",
       [&] {
         auto page =
             store.history_page_checked(p, std::string(4097, 'q'), std::nullopt, std::nullopt, 1).answer;
         return !page && page.error() == HistoryPageError::Invalid;
       }},
      {"origins of no site",
       [&] {
         return !store.site_origins(
             p, "not a site",
             corvane_core::ports::Reply<corvane_core::browsing_data::GatheredOrigins>(
                 [dropped](corvane_core::browsing_data::GatheredOrigins) { ++*dropped; }, {{}, false}));
       }},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(c.refused()) << c.name;
    EXPECT_EQ(store.queued(), 0u) << c.name;
  }
  // The refused reply was answered once, with its dropped value.
  EXPECT_EQ(*dropped, 1);
}

TEST(StoreHistory, RecordingCoalescesPerAddressAndTheQueueHolds2048) {
  HistoryStore s;
  ASSERT_TRUE(s.store);
  auto& store = *s.store;
  {
    Wedge wedge(store);
    store.record_visit(s.profile, "https://same.example/", "First");
    store.record_visit(s.profile, "https://same.example/", "Second");
    store.record_visit(s.profile, "https://same.example/", "Third");
    for (int i = 1; i < 2048; ++i)
      store.record_visit(s.profile, "https://n.example/" + std::to_string(i), "N");
    store.record_visit(s.profile, "https://dropped.example/", "Full");
    store.record_visit(s.profile, "https://n.example/7", "Updated while full");
  }
  ASSERT_TRUE(store.flush());
  EXPECT_EQ(s.count("SELECT count(*) FROM history"), 2048);
  EXPECT_EQ(s.count("SELECT count(*) FROM history WHERE url = 'https://same.example/' AND title = 'Third'"),
            1);
  EXPECT_EQ(s.count("SELECT count(*) FROM history WHERE url = 'https://dropped.example/'"), 0);
  EXPECT_EQ(s.count("SELECT count(*) FROM history WHERE title = 'Updated while full'"), 1);
}

TEST(StoreHistory, ReadsAndDeletionsThroughTheStoreThread) {
  HistoryStore s;
  ASSERT_TRUE(s.store);
  auto& store = *s.store;
  const ProfileId p = s.profile;
  store.record_visit(p, "https://rust.example/book", "The Rust book");
  store.record_visit(p, "https://b.example/", "B");
  ASSERT_TRUE(store.record_search(p, "rust book", "https://search.example/?q=rust+book"));

  // A read after recording sees the visits: they are written before every request.
  const auto suggestions = store.search_history(p, "rus", 500).answer;
  ASSERT_EQ(suggestions.size(), 2u);
  EXPECT_EQ(suggestions[0].url, "https://search.example/?q=rust+book");
  EXPECT_EQ(suggestions[1].text, "The Rust book");
  EXPECT_TRUE(store.amend_visit_title(p, "https://b.example/", "B amended"));
  const auto page = store.history_page(p, "", std::nullopt, std::nullopt, 10).answer;
  ASSERT_EQ(page.size(), 2u);
  EXPECT_EQ(page[0].id, page[1].id + 1);
  EXPECT_EQ(page[0].url == "https://b.example/" ? page[0].title : page[1].title, "B amended");

  EXPECT_EQ(
      store.import_history(p, {{"https://imported.example/", "I", 5}, {"https://zero.example/", "Z", 0}})
          .answer,
      std::optional<std::uint32_t>(1));
  const auto visits =
      store
          .extension_history(
              p, ExtensionHistoryRequest{ExtensionHistoryRequest::GetVisits{"https://imported.example/"}})
          .answer;
  const auto* listed = std::get_if<ExtensionHistoryReply::Visits>(&visits.value);
  ASSERT_NE(listed, nullptr);
  EXPECT_EQ(listed->visits.size(), 1u);

  std::promise<corvane_core::browsing_data::GatheredOrigins> origins;
  ASSERT_TRUE(
      store.site_origins(p, "rust.example",
                         corvane_core::ports::Reply<corvane_core::browsing_data::GatheredOrigins>(
                             [&](auto answer) { origins.set_value(std::move(answer)); }, {{}, false})));
  EXPECT_EQ(origins.get_future().get(),
            (corvane_core::browsing_data::GatheredOrigins{{"https://rust.example"}, true}));

  // Forgetting an address that was still only queued removes that visit too.
  store.record_visit(p, "https://queued.example/", "Q");
  EXPECT_EQ(store.forget_history_urls_checked(p, {"https://queued.example/", "https://none.example/"}).answer,
            std::optional<std::uint64_t>(1));
  EXPECT_EQ(store.clear_history_checked(p, std::numeric_limits<std::int64_t>::max()).answer,
            std::optional<std::uint64_t>(0));
  // A set-aside session may hold any profile's pages: clearing history removes it too.
  const auto set_aside = s.dir / "recovered-session-1700000000.json";
  std::ofstream(set_aside) << "{}";
  EXPECT_EQ(store.clear_history(p, std::nullopt).answer, 3u);
  EXPECT_FALSE(std::filesystem::exists(set_aside));
  EXPECT_EQ(s.count("SELECT count(*) FROM search_queries"), 0);

  // A profile without a database: failures, never an empty success.
  const ProfileId unknown = ProfileId::generate();
  EXPECT_FALSE(store.clear_history_checked(unknown, std::nullopt).answer.has_value());
  const auto unavailable = store.history_page_checked(unknown, "", std::nullopt, std::nullopt, 5).answer;
  ASSERT_FALSE(unavailable.has_value());
  EXPECT_EQ(unavailable.error(), HistoryPageError::Unavailable);
  EXPECT_EQ(
      store.extension_history(unknown, ExtensionHistoryRequest{ExtensionHistoryRequest::DeleteAll{}}).answer,
      ExtensionHistoryReply{ExtensionHistoryReply::Unavailable{}});
  EXPECT_FALSE(store.import_history(unknown, {}).answer.has_value());
}

}  // namespace
}  // namespace corvane_store::actor
