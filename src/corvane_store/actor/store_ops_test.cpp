// The icon, chat, zoom, site-list and document operations through the real store: the checks made before
// posting, the answers of the store thread on a profile database of the real schema, and the failure values.

#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_base/log.hpp"
#include "corvane_base/temp_dir.hpp"
#include "corvane_store/actor/store.hpp"
#include "corvane_store/actor/store_test_support.hpp"

namespace corvane_store::actor {
namespace {

using corvane_core::ids::ProfileId;
using corvane_core::permissions::page::PageOrigin;
using corvane_core::site_lists::ChatSummary;
using corvane_core::site_lists::SiteDecision;
using corvane_core::site_lists::ZoomLevel;
namespace core_tiro = corvane_core::tiro;
namespace core_images = corvane_core::image_visibility;
namespace ports = corvane_core::ports;

using Raster = std::vector<std::uint8_t>;

PageOrigin origin(std::string_view text) {
  auto parsed = PageOrigin::parse_exact(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  return *parsed;
}

// Writes the meta database of the real schema with one registered profile, its session and its blocker
// settings.
void register_real_profile(const corvane_base::TempDir& dir, const ProfileId& profile) {
  auto meta = hub::open_writable(dir / hub::kMetaFileName, false);
  ASSERT_TRUE(meta.has_value());
  ASSERT_TRUE(hub::current_schema().meta.apply_migrations(*meta).has_value());
  for (std::string_view sql :
       {"INSERT INTO profiles(id, name, kind, position) VALUES(?1, 'P', 'named', 0)",
        "INSERT INTO session_snapshot(id, schema_version, data) VALUES(1, 1, ?2)",
        "INSERT INTO profile_blocker_settings(profile_id, revision, enabled) VALUES(?1, 1, 1)"}) {
    auto insert = meta->prepare(sql);
    ASSERT_TRUE(insert.has_value()) << sql;
    if (sql.find("?1") != std::string_view::npos) {
      ASSERT_TRUE(insert->bind_text(1, profile.to_string()));
    }
    if (sql.find("?2") != std::string_view::npos) {
      ASSERT_TRUE(insert->bind_text(2, test_session_text(profile)));
    }
    ASSERT_TRUE(insert->run().has_value()) << sql;
  }
}

// A store on a folder of the real schema, with one registered profile.
struct RealStoreFixture {
  corvane_base::TempDir dir{"corvane-store-ops"};
  ProfileId profile = ProfileId::generate();
  std::unique_ptr<SqliteStore> store;

  RealStoreFixture() {
    register_real_profile(dir, profile);
    auto opened = SqliteStore::open(StoreConfig{dir.path(), hub::current_schema()});
    EXPECT_TRUE(opened.has_value()) << to_string(opened.error());
    if (opened) store = std::move(*opened);
  }

  // Runs `body` on the store thread with the profile's connection and waits for it.
  void on_profile(std::function<void(corvane_sqlite::Database&)> body) {
    std::promise<void> done;
    ASSERT_TRUE(store->post_task(HubTask{[&](hub::Hub& hub) {
      auto database = hub.connection_for(profile);
      EXPECT_TRUE(database.has_value());
      if (database) body(**database);
      done.set_value();
    }}));
    done.get_future().wait();
  }
};

// A document call's answer, waited for.
template <class Answer>
struct Answered {
  std::promise<Answer> promise;
  std::future<Answer> future = promise.get_future();

  ports::Reply<Answer> reply() {
    return ports::Reply<Answer>([this](Answer answer) { promise.set_value(std::move(answer)); },
                                Answer(std::unexpected(ports::store::kCallUnavailable)));
  }
  Answer get() { return future.get(); }
};

std::string request_id(char digit) {
  return std::string(8, digit) + "-0000-4000-8000-" + std::string(12, digit);
}

TEST(StoreOperations, RefusalsAnswerTheirFailureValueWithoutPosting) {
  StoreFixture f;
  ASSERT_TRUE(f.store);
  auto& store = *f.store;
  const ProfileId p = f.profile;
  Wedge wedge(store);
  std::vector<std::string> keys_513;
  for (int i = 0; i < 513; ++i) keys_513.push_back("https://k" + std::to_string(i) + ".example");
  struct Case {
    std::string name;
    std::function<bool()> refused;  // true when the call answered its failure value
  };
  const std::vector<Case> cases = {
      {"zoom 29", [&] { return !store.save_zoom_level(p, "example.com", 29, 1).answer; }},
      {"zoom 301", [&] { return !store.save_zoom_level(p, "example.com", 301, 1).answer; }},
      {"zoom empty site", [&] { return !store.save_zoom_level(p, "", 100, 1).answer; }},
      {"zoom 254-byte site", [&] { return !store.save_zoom_level(p, std::string(254, 's'), 100, 1).answer; }},
      {"no chats asked for", [&] { return store.chats(p, 0).answer.empty(); }},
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
      {"icon age of no key",
       [&] { return !store.favicon_age(p, "https://example.com/?q").answer.has_value(); }},
      {"icon bytes of no key",
       [&] { return !store.favicon_bytes(p, "https://Example.com").answer.has_value(); }},
      {"raster of no key",
       [&] { return !store.favicon_raster_with_age(p, "ftp://example.com").answer.has_value(); }},
      {"513 raster keys", [&] { return store.favicon_rasters(p, keys_513).answer.empty(); }},
      {"a raster key twice",
       [&] {
         return store.favicon_rasters(p, {"https://a.example", "https://a.example"}).answer.empty();
       }},
      {"a raster key of neither kind",
       [&] {
         return store.favicon_rasters(p, {"https://a.example", "https://a.example/?q"}).answer.empty();
       }},
      {"raster of 4,095 bytes",
       [&] {
         store.save_favicon(p, "https://a.example", std::nullopt, Raster(4095, 1));
         return true;
       }},
      {"raster of 4,097 bytes",
       [&] {
         store.save_favicon(p, "https://a.example", "source", Raster(4097, 1));
         return true;
       }},
      {"forgetting no key",
       [&] {
         store.forget_page_favicon(p, "https://a.example/?q");
         return true;
       }},
      {"setting key empty", [&] { return !store.app_setting("").answer.has_value(); }},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(c.refused()) << c.name;
    EXPECT_EQ(store.queued(), 0u) << c.name;
  }
}

TEST(StoreOperations, IconsByOriginAndByPage) {
  RealStoreFixture f;
  ASSERT_TRUE(f.store);
  auto& store = *f.store;
  const ProfileId p = f.profile;
  store.save_favicon(p, "https://a.example", "ignored", Raster(4096, 1));
  store.save_favicon(p, "https://a.example/page", std::nullopt, Raster(4096, 2));
  store.save_favicon(p, "https://c.example", std::nullopt, Raster(4095, 3));
  EXPECT_EQ(store.favicon_bytes(p, "https://a.example").answer,
            std::optional(std::pair(Raster(4096, 1), std::string("application/x-corvane-rgba32"))));
  EXPECT_EQ(store.favicon_bytes(p, "https://a.example/page").answer,
            std::optional(std::pair(Raster(4096, 2), std::string("application/x-corvane-rgba32"))));
  EXPECT_EQ(store.favicon_bytes(p, "https://c.example").answer, std::nullopt);
  auto raster = store.favicon_raster_with_age(p, "https://a.example/page").answer;
  ASSERT_TRUE(raster.has_value());
  EXPECT_EQ(raster->first, Raster(4096, 2));
  EXPECT_GE(raster->second, 0);
  EXPECT_TRUE(store.favicon_age(p, "https://a.example").answer.has_value());
  EXPECT_EQ(
      store.favicon_rasters(p, {"https://c.example", "https://a.example/page", "https://a.example"}).answer,
      (std::vector<std::pair<std::string, Raster>>{{"https://a.example/page", Raster(4096, 2)},
                                                   {"https://a.example", Raster(4096, 1)}}));

  // 512 distinct keys are asked for.
  std::vector<std::string> keys_512 = {"https://a.example"};
  for (int i = 1; i < 512; ++i) keys_512.push_back("https://k" + std::to_string(i) + ".example");
  EXPECT_EQ(store.favicon_rasters(p, keys_512).answer.size(), 1u);

  store.forget_page_favicon(p, "https://a.example");
  store.forget_page_favicon(p, "https://a.example/page");
  EXPECT_EQ(store.favicon_bytes(p, "https://a.example/page").answer, std::nullopt);
  EXPECT_TRUE(store.favicon_bytes(p, "https://a.example").answer.has_value());

  EXPECT_EQ(store
                .import_favicons(p, {{"https://a.example", Raster(4096, 9)},
                                     {"https://b.example", Raster(4096, 9)},
                                     {"https://b.example/page", Raster(4096, 9)}})
                .answer,
            std::optional<std::uint64_t>(1));
  EXPECT_EQ(store.favicon_bytes(p, "https://a.example").answer->first, Raster(4096, 1));
  // A profile the store does not know: every read answers its failure value.
  const ProfileId stranger = ProfileId::generate();
  EXPECT_EQ(store.import_favicons(stranger, {{"https://a.example", Raster(4096, 9)}}).answer, std::nullopt);
  EXPECT_EQ(store.favicon_age(stranger, "https://a.example").answer, std::nullopt);
  EXPECT_TRUE(store.favicon_rasters(stranger, {"https://a.example"}).answer.empty());
}

TEST(StoreOperations, ChatsZoomsAndSiteListsRoundTrip) {
  RealStoreFixture f;
  ASSERT_TRUE(f.store);
  auto& store = *f.store;
  const ProfileId p = f.profile;

  EXPECT_TRUE(store.save_zoom_level(p, "example.com", 150, 10).answer);
  EXPECT_TRUE(store.save_zoom_level(p, "example.com", 300, 11).answer);
  EXPECT_TRUE(store.save_zoom_level(p, "other.example", 90, 9).answer);
  EXPECT_TRUE(store.save_zoom_level(p, "gone.example", std::nullopt, 12).answer);
  EXPECT_EQ(store.zoom_levels(p).answer,
            (std::vector<ZoomLevel>{{"example.com", 300, 11}, {"other.example", 90, 9}}));

  const std::string id40(40, 'x');
  EXPECT_TRUE(store.save_chat(p, id40, "space", "title", 5000, "body").answer);
  EXPECT_TRUE(store.save_chat(p, "chat-2", "space", "second", 9000, "second body").answer);
  EXPECT_EQ(store.chats(p, 500).answer,
            (std::vector<ChatSummary>{{"chat-2", "space", "second", 9000}, {id40, "space", "title", 5000}}));
  EXPECT_EQ(store.chat(p, id40).answer, std::optional<std::string>("body"));
  EXPECT_TRUE(store.delete_chat(p, id40).answer);
  EXPECT_FALSE(store.delete_chat(p, id40).answer);
  EXPECT_EQ(store.clear_chats_checked(p, 10).answer, std::optional<std::uint32_t>(0));
  EXPECT_EQ(store.clear_chats(p, 9).answer, 1u);
  EXPECT_EQ(store.chat(p, "chat-2").answer, std::nullopt);

  EXPECT_EQ(store.popup_sites(p).answer, std::optional(std::vector<PageOrigin>{}));
  EXPECT_TRUE(store.set_popup_site(p, origin("https://b.example"), true).answer);
  EXPECT_TRUE(store.set_popup_site(p, origin("https://a.example"), true).answer);
  EXPECT_TRUE(store.set_popup_site(p, origin("https://b.example"), false).answer);
  EXPECT_EQ(store.popup_sites(p).answer, std::optional(std::vector<PageOrigin>{origin("https://a.example")}));

  EXPECT_FALSE(store.set_app_link_site(p, origin("https://a.example"), "https", true).answer);
  EXPECT_TRUE(store.set_app_link_site(p, origin("https://a.example"), "slack", true).answer);
  EXPECT_EQ(
      store.app_link_sites(p).answer,
      std::optional(std::vector<std::pair<PageOrigin, std::string>>{{origin("https://a.example"), "slack"}}));

  EXPECT_TRUE(store.set_download_site(p, origin("https://a.example"), SiteDecision::Deny).answer);
  EXPECT_TRUE(store.set_download_site(p, origin("https://b.example"), SiteDecision::Allow).answer);
  EXPECT_TRUE(store.set_download_site(p, origin("https://b.example"), SiteDecision::Remove).answer);
  EXPECT_EQ(store.download_sites(p).answer,
            std::optional(std::vector<std::pair<PageOrigin, bool>>{{origin("https://a.example"), false}}));

  // A profile the store does not know: none rather than an empty list, false rather than a refusal.
  const ProfileId stranger = ProfileId::generate();
  EXPECT_EQ(store.popup_sites(stranger).answer, std::nullopt);
  EXPECT_EQ(store.download_sites(stranger).answer, std::nullopt);
  EXPECT_FALSE(store.set_download_site(stranger, origin("https://a.example"), SiteDecision::Allow).answer);
  EXPECT_TRUE(store.zoom_levels(stranger).answer.empty());
  EXPECT_EQ(store.clear_chats(stranger, std::nullopt).answer, 0u);
  // The checked form tells that failure apart from a clearing that found nothing.
  EXPECT_EQ(store.clear_chats_checked(stranger, std::nullopt).answer, std::nullopt);
}

TEST(StoreOperations, AFailingWriteIsLoggedAndAnswersFalse) {
  RealStoreFixture f;
  ASSERT_TRUE(f.store);
  corvane_base::log::Capture capture;
  f.on_profile([](corvane_sqlite::Database& database) { ASSERT_TRUE(database.exec("DROP TABLE chats")); });
  EXPECT_FALSE(f.store->save_chat(f.profile, "c", "", "", 1, "").answer);
  const auto events = capture.events("save_chat failed for profile");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].target, "store");
  EXPECT_EQ(events[0].field("profile"), f.profile.to_string());
  EXPECT_NE(events[0].field("error").find("no such table: chats"), std::string_view::npos);
  // A read of the same table fails without a log line.
  EXPECT_TRUE(f.store->chats(f.profile, 10).answer.empty());
  EXPECT_EQ(capture.events().size(), 1u);
}

TEST(StoreOperations, DocumentCallsAnswerOnceThroughTheirReply) {
  RealStoreFixture f;
  ASSERT_TRUE(f.store);
  auto& store = *f.store;

  Answered<ports::store::TiroAnswer> loaded;
  store.tiro_call(f.profile, {core_tiro::TiroCall::Read{}}, loaded.reply());
  EXPECT_EQ(loaded.get().value(), core_tiro::initial_state());

  const core_tiro::TiroCall increment{
      core_tiro::TiroCall::Change{request_id('a'), {core_tiro::TiroChange::Increment{}}}};
  Answered<ports::store::TiroAnswer> first;
  Answered<ports::store::TiroAnswer> repeat;
  store.tiro_call(f.profile, increment, first.reply());
  store.tiro_call(f.profile, increment, repeat.reply());
  auto applied = first.get();
  ASSERT_TRUE(applied.has_value());
  EXPECT_EQ(applied->count, 1u);
  EXPECT_EQ(repeat.get().value(), *applied);

  struct Case {
    std::string name;
    ProfileId profile;
    std::string id;
    core_tiro::TiroError error;
  };
  const std::vector<Case> cases = {
      {"upper-case request id", f.profile, std::string(8, 'A') + "-0000-4000-8000-" + std::string(12, 'A'),
       core_tiro::TiroError::Invalid},
      {"request id of 35 characters", f.profile, request_id('b').substr(1), core_tiro::TiroError::Invalid},
      {"request id of 37 characters", f.profile, request_id('b') + "0", core_tiro::TiroError::Invalid},
      {"a profile the store does not know", ProfileId::generate(), request_id('b'),
       core_tiro::TiroError::Unavailable},
  };
  for (const auto& c : cases) {
    Answered<ports::store::ImageVisibilityAnswer> answered;
    store.image_visibility_call(
        c.profile,
        {core_images::ImageVisibilityCall::Change{c.id, {0, std::nullopt, core_images::ImageMode::Hide}}},
        answered.reply());
    EXPECT_EQ(answered.get(), std::unexpected(c.error)) << c.name;
  }

  // A full queue: the call is dropped with its task, and its reply answers "unavailable" at once.
  Wedge wedge(store);
  while (store.post_task(HubTask{})) {
  }
  Answered<ports::store::TiroLibraryAnswer> refused;
  store.tiro_library_call(f.profile, {corvane_core::tiro_library::TiroLibraryCall::Read{}}, refused.reply());
  EXPECT_EQ(refused.get(), std::unexpected(core_tiro::TiroError::Unavailable));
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
