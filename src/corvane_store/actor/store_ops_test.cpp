#include <functional>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "corvane_base/temp_dir.hpp"
#include "corvane_store/actor/store.hpp"
#include "corvane_store/actor/store_test_support.hpp"

namespace corvane_store::actor {
namespace {

using namespace std::chrono_literals;
using corvane_core::ids::ProfileId;
using corvane_core::permissions::page::PageOrigin;

PageOrigin origin(std::string_view text) {
  auto parsed = PageOrigin::parse_exact(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  return *parsed;
}

TEST(StoreOperations, RefusalsAnswerTheirFailureValueWithoutPosting) {
  StoreFixture f;
  ASSERT_TRUE(f.store);
  auto& store = *f.store;
  const ProfileId p = f.profile;
  Wedge wedge(store);
  struct Case {
    std::string name;
    std::function<bool()> refused;  // true when the call answered its failure value
  };
  const std::vector<Case> cases = {
      {"zoom 29", [&] { return !store.save_zoom_level(p, "example.com", 29, 1).answer; }},
      {"zoom 301", [&] { return !store.save_zoom_level(p, "example.com", 301, 1).answer; }},
      {"zoom empty site", [&] { return !store.save_zoom_level(p, "", 100, 1).answer; }},
      {"zoom 254-byte site", [&] { return !store.save_zoom_level(p, std::string(254, 's'), 100, 1).answer; }},
      {"chat id with slash", [&] { return !store.chat(p, "a/b").answer.has_value(); }},
      {"chat id with underscore", [&] { return !store.chat(p, "a_b").answer.has_value(); }},
      {"chat id of 41 bytes", [&] { return !store.chat(p, std::string(41, 'a')).answer.has_value(); }},
      {"empty chat id", [&] { return !store.delete_chat(p, "").answer; }},
      {"chat body too long",
       [&] { return !store.save_chat(p, "c", "", "", 1, std::string(524289, 'b')).answer; }},
      {"chat title too long",
       [&] { return !store.save_chat(p, "c", "", std::string(201, 't'), 1, "").answer; }},
      {"chat space too long",
       [&] { return !store.save_chat(p, "c", std::string(129, 's'), "", 1, "").answer; }},
      {"setting key empty", [&] { return !store.app_setting("").answer.has_value(); }},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(c.refused()) << c.name;
    EXPECT_EQ(store.queued(), 0u) << c.name;
  }
}

TEST(StoreOperations, ProfileTablesRoundTrip) {
  StoreFixture f;
  ASSERT_TRUE(f.store);
  auto& store = *f.store;
  const ProfileId p = f.profile;

  EXPECT_TRUE(store.save_zoom_level(p, "example.com", 150, 10).answer);
  EXPECT_TRUE(store.save_zoom_level(p, "example.com", 300, 11).answer);
  EXPECT_TRUE(store.save_zoom_level(p, "other.example", std::nullopt, 12).answer);

  const std::string id40(40, 'x');
  EXPECT_TRUE(store.save_chat(p, id40, "space", "title", 5000, "body").answer);
  EXPECT_TRUE(store.save_chat(p, "chat-2", "space", "title", 9000, "second").answer);
  EXPECT_EQ(store.chat(p, id40).answer, std::optional<std::string>("body"));
  EXPECT_TRUE(store.delete_chat(p, id40).answer);
  EXPECT_FALSE(store.delete_chat(p, id40).answer);
  EXPECT_EQ(store.clear_chats(p, 10).answer, 0u);
  EXPECT_EQ(store.clear_chats(p, 9).answer, 1u);
  EXPECT_FALSE(store.chat(p, "chat-2").answer.has_value());

  EXPECT_EQ(store.popup_sites(p).answer, std::optional<std::vector<PageOrigin>>(std::vector<PageOrigin>{}));
  EXPECT_TRUE(store.set_popup_site(p, origin("https://b.example"), true).answer);
  EXPECT_TRUE(store.set_popup_site(p, origin("https://a.example"), true).answer);
  EXPECT_TRUE(store.set_popup_site(p, origin("https://a.example"), true).answer);
  EXPECT_TRUE(store.set_popup_site(p, origin("https://b.example"), false).answer);
  EXPECT_EQ(store.popup_sites(p).answer,
            std::optional<std::vector<PageOrigin>>({origin("https://a.example")}));

  EXPECT_TRUE(store.set_app_link_site(p, origin("https://a.example"), "zoommtg", true).answer);
  EXPECT_TRUE(store.set_app_link_site(p, origin("https://a.example"), "slack", true).answer);
  EXPECT_TRUE(store.set_app_link_site(p, origin("https://a.example"), "zoommtg", false).answer);
  auto links = store.app_link_sites(p).answer;
  ASSERT_TRUE(links.has_value());
  ASSERT_EQ(links->size(), 1u);
  EXPECT_EQ((*links)[0].second, "slack");
  EXPECT_FALSE(store.popup_sites(ProfileId::generate()).answer.has_value());
}

TEST(StoreOperations, IconsByOriginAndByPage) {
  StoreFixture f;
  ASSERT_TRUE(f.store);
  auto& store = *f.store;
  const ProfileId p = f.profile;
  const std::vector<std::uint8_t> raster(4096, 7);
  struct Case {
    std::string key;
    std::size_t raster_size;
    bool stored;
  };
  const std::vector<Case> cases = {
      {"https://a.example", 4096, true},  {"https://b.example/page", 4096, true},
      {"https://c.example", 4095, false}, {"https://d.example", 4097, false},
      {"https://E.example", 4096, false},  // neither an origin's exact form nor a page key
      {"ftp://f.example", 4096, false},
  };
  for (const auto& c : cases)
    store.save_favicon(p, c.key, "ignored", std::vector<std::uint8_t>(c.raster_size, 7));
  ASSERT_TRUE(store.flush());
  for (const auto& c : cases) {
    auto bytes = store.favicon_bytes(p, c.key).answer;
    EXPECT_EQ(bytes.has_value(), c.stored) << c.key;
    if (bytes) {
      EXPECT_EQ(bytes->first, raster) << c.key;
      EXPECT_EQ(bytes->second, "application/x-corvane-rgba32") << c.key;
    }
    auto raster_age = store.favicon_raster_with_age(p, c.key).answer;
    EXPECT_EQ(raster_age.has_value(), c.stored) << c.key;
    if (raster_age) {
      EXPECT_GE(raster_age->second, 0);
    }
    EXPECT_EQ(store.favicon_age(p, c.key).answer.has_value(), c.stored) << c.key;
  }
  store.forget_page_favicon(p, "https://b.example/page");
  EXPECT_FALSE(store.favicon_bytes(p, "https://b.example/page").answer.has_value());
  EXPECT_TRUE(store.favicon_bytes(p, "https://a.example").answer.has_value());
}

// A confirmation that does not come in time is not a refusal: the write still runs, and the caller learns
// its effect by reading back.
TEST(StoreOperations, AnUnansweredWriteStillRunsAndIsReadBack) {
  StoreFixture f;
  ASSERT_TRUE(f.store);
  auto& store = *f.store;
  Wedge wedge(store);
  EXPECT_FALSE(store.save_chat(f.profile, "late", "", "", 1, "written later").answer);
  EXPECT_EQ(store.app_setting_readback("key").answer.error(), ReadFailure::Unknown);
  wedge.release();
  EXPECT_EQ(store.chat(f.profile, "late").answer, std::optional<std::string>("written later"));
}

}  // namespace
}  // namespace corvane_store::actor
