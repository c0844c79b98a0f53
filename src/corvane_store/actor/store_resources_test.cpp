#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_base/temp_dir.hpp"
#include "corvane_json/record.hpp"
#include "corvane_store/actor/store.hpp"
#include "corvane_store/actor/store_test_support.hpp"

namespace corvane_store::actor {
namespace {

template <class T>
using ResourcesReply = corvane_core::ports::Reply<T>;
using corvane_core::resources::ResourceCall;
using corvane_core::resources::ResourceError;
using corvane_core::resources::ResourceResponse;

// A store on the real schema whose registry lists one profile, with the session that holds it.
struct ResourcesStore {
  corvane_base::TempDir dir{"corvane-resources"};
  corvane_core::ids::ProfileId profile = corvane_core::ids::ProfileId::generate();
  std::unique_ptr<SqliteStore> store;

  ResourcesStore() {
    {
      auto meta = hub::open_writable(dir.path() / hub::kMetaFileName, false);
      EXPECT_TRUE(meta.has_value());
      EXPECT_TRUE(hub::current_schema().meta.apply_migrations(*meta).has_value());
      const std::string id = profile.to_string();
      EXPECT_TRUE(meta->exec("INSERT INTO profiles(id, name, kind, position) VALUES('" + id +
                             "', 'P', 'named', 0);"
                             "INSERT INTO session_snapshot(id, schema_version, data) VALUES(1, 1, '" +
                             test_session_text(profile) +
                             "');"
                             "INSERT INTO profile_blocker_settings(profile_id, revision, enabled) VALUES('" +
                             id + "', 1, 1);")
                      .has_value());
    }
    auto opened = SqliteStore::open(StoreConfig{dir.path(), hub::current_schema()});
    EXPECT_TRUE(opened.has_value()) << (opened ? "" : to_string(opened.error()));
    if (opened) store = std::move(*opened);
    if (store) open_profile_connection(*store, profile);
  }

  // Sends the call and waits for its answer.
  ResourceResponse call(const std::string& json) {
    auto parsed = corvane_json::from_text<ResourceCall>(json);
    EXPECT_TRUE(parsed.has_value()) << json;
    std::promise<ResourceResponse> answered;
    auto answer = answered.get_future();
    store->resource_call(profile, parsed ? std::move(*parsed) : ResourceCall{},
                         ResourcesReply<ResourceResponse>(
                             [&answered](ResourceResponse r) { answered.set_value(std::move(r)); },
                             corvane_core::ports::store::resource_call_dropped()));
    return answer.get();
  }
};

std::optional<ResourceError> resources_error(const ResourceResponse& response) {
  if (const auto* error = std::get_if<ResourceResponse::Error>(&response.value)) return error->error;
  return std::nullopt;
}

constexpr std::string_view kStoreTaskCreate =
    R"({"kind":"mutate","command":{"version":1,"request_id":"request-store-0001","intent":{"kind":"create",)"
    R"("draft":{"title":"Pay","pinned":false,"content":{"kind":"task","description":"","completed":false},)"
    R"("related":[]}}}})";

TEST(StoreResources, ACallIsCarriedOutAndReadBackThroughTheStore) {
  ResourcesStore f;
  ASSERT_TRUE(f.store);
  const auto created = f.call(std::string(kStoreTaskCreate));
  const auto* applied = std::get_if<ResourceResponse::Applied>(&created.value);
  ASSERT_NE(applied, nullptr) << corvane_json::to_json(created);
  const auto got = f.call(R"({"kind":"get","id":")" + applied->record.id + R"("})");
  ASSERT_TRUE(std::holds_alternative<ResourceResponse::Record>(got.value));
  EXPECT_EQ(std::get<ResourceResponse::Record>(got.value).record, applied->record);
  // Another profile has no database: unavailable, never a guess.
  std::promise<ResourceResponse> other;
  f.store->resource_call(
      corvane_core::ids::ProfileId::generate(),
      *corvane_json::from_text<ResourceCall>(R"({"kind":"get","id":")" + applied->record.id + R"("})"),
      ResourcesReply<ResourceResponse>([&](ResourceResponse r) { other.set_value(std::move(r)); },
                                       corvane_core::ports::store::resource_call_dropped()));
  EXPECT_EQ(resources_error(other.get_future().get()), ResourceError::Unavailable);
}

TEST(StoreResources, RefusalsAreAnsweredAtOnceWithTheirOwnFailure) {
  // Declared before the store, so they outlive its thread's last answer.
  std::vector<ResourceResponse> answers;
  std::mutex answers_mutex;
  std::condition_variable answered;
  ResourcesStore f;
  ASSERT_TRUE(f.store);
  auto& store = *f.store;
  Wedge wedge(store);
  auto reply = [&] {
    return ResourcesReply<ResourceResponse>(
        [&](ResourceResponse r) {
          std::lock_guard lock(answers_mutex);
          answers.push_back(std::move(r));
          answered.notify_all();
        },
        corvane_core::ports::store::resource_call_dropped());
  };
  auto get = *corvane_json::from_text<ResourceCall>(R"({"kind":"get","id":"01HZX3Q2V0K8M5N6P7R8S9T0AB"})");
  // An invalid call never takes a slot or reaches the queue.
  store.resource_call(f.profile, *corvane_json::from_text<ResourceCall>(R"({"kind":"get","id":"x"})"),
                      reply());
  EXPECT_EQ(store.queued(), 0u);
  // Four calls wait behind the wedged thread; the fifth finds no slot.
  for (int i = 0; i < 4; ++i) store.resource_call(f.profile, get, reply());
  EXPECT_EQ(store.queued(), 4u);
  store.resource_call(f.profile, get, reply());
  {
    std::lock_guard lock(answers_mutex);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(resources_error(answers[0]), ResourceError::Invalid);
    EXPECT_EQ(resources_error(answers[1]), ResourceError::Capacity);
  }
  wedge.release();
  std::unique_lock lock(answers_mutex);
  answered.wait(lock, [&] { return answers.size() == 6; });
  for (std::size_t i = 2; i < answers.size(); ++i)
    EXPECT_EQ(resources_error(answers[i]), ResourceError::NotFound);
}

TEST(StoreResources, ACallTheQueueRefusesIsAnsweredUnavailable) {
  ResourcesStore f;
  ASSERT_TRUE(f.store);
  auto& store = *f.store;
  Wedge wedge(store);
  while (store.post_task(HubTask{[](hub::Hub&) {}})) {
  }
  std::promise<ResourceResponse> answered;
  store.resource_call(
      f.profile, *corvane_json::from_text<ResourceCall>(R"({"kind":"task_overview","today":"2026-01-10"})"),
      ResourcesReply<ResourceResponse>([&](ResourceResponse r) { answered.set_value(std::move(r)); },
                                       corvane_core::ports::store::resource_call_dropped()));
  EXPECT_EQ(resources_error(answered.get_future().get()), ResourceError::Unavailable);
}

TEST(StoreResources, LegacyNotesAreListedAndRetired) {
  ResourcesStore f;
  ASSERT_TRUE(f.store);
  auto& store = *f.store;
  const std::string note =
      R"({"title":"Old","pinned":false,"content":{"kind":"note","document":{"version":1,"document":)"
      R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"hello"}]}]}}},)"
      R"("related":[]})";
  // Notes are no longer written as resources: older versions left them, as here by SQL.
  ASSERT_TRUE(store.post_task(HubTask{[&](hub::Hub& hub) {
    auto db = hub.connection_for(f.profile);
    ASSERT_TRUE(db.has_value());
    ASSERT_TRUE(
        (*db)
            ->exec("INSERT INTO user_resources(id,kind,revision,title,pinned,trashed,created_at,"
                   "updated_at,body,search_text) VALUES('01HZX3Q2V0K8M5N6P7R8S9T0AB','note',3,'Old',0,0,"
                   "1,2,'" +
                   note +
                   "','old'),('01HZX3Q2V0K8M5N6P7R8S9T0AC','note',1,'Broken',0,0,1,2,"
                   "'{}','broken')")
            .has_value());
  }}));
  std::promise<std::optional<std::vector<corvane_core::resources::ResourceRecord>>> listed;
  store.legacy_notes(f.profile,
                     ResourcesReply<std::optional<std::vector<corvane_core::resources::ResourceRecord>>>(
                         [&](auto notes) { listed.set_value(std::move(notes)); }, std::nullopt));
  const auto notes = listed.get_future().get();
  ASSERT_TRUE(notes.has_value());
  // The note whose body does not read is left out, not fatal.
  ASSERT_EQ(notes->size(), 1u);
  EXPECT_EQ((*notes)[0].revision, "3");
  EXPECT_EQ((*notes)[0].draft.title, "Old");

  std::promise<bool> retired;
  store.retire_legacy_notes(f.profile, {"01HZX3Q2V0K8M5N6P7R8S9T0AB", "01HZX3Q2V0K8M5N6P7R8S9T0AC"},
                            ResourcesReply<bool>([&](bool ok) { retired.set_value(ok); }, false));
  EXPECT_TRUE(retired.get_future().get());
  std::promise<std::optional<std::vector<corvane_core::resources::ResourceRecord>>> after;
  store.legacy_notes(f.profile,
                     ResourcesReply<std::optional<std::vector<corvane_core::resources::ResourceRecord>>>(
                         [&](auto remaining) { after.set_value(std::move(remaining)); }, std::nullopt));
  EXPECT_EQ(after.get_future().get(), std::optional<std::vector<corvane_core::resources::ResourceRecord>>(
                                          std::vector<corvane_core::resources::ResourceRecord>{}));
}

TEST(StoreResources, MediaAndAvatarsGoThroughTheStore) {
  ResourcesStore f;
  ASSERT_TRUE(f.store);
  auto& store = *f.store;
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(
      std::vector<std::uint8_t>{'%', 'P', 'D', 'F', '-', '1', '.', '7', '\n'});
  std::promise<ResourceResponse> imported;
  store.import_media(
      f.profile,
      {"request-media-store1", bytes, "paper.pdf", {corvane_core::resources::MediaOrigin::Imported{}}},
      ResourcesReply<ResourceResponse>([&](ResourceResponse r) { imported.set_value(std::move(r)); },
                                       corvane_core::ports::store::resource_call_dropped()));
  const auto response = imported.get_future().get();
  ASSERT_TRUE(std::holds_alternative<ResourceResponse::Applied>(response.value))
      << corvane_json::to_json(response);
  // The blob sits in the profile's media folder under its digest.
  const auto& asset = std::get<corvane_core::resources::ResourceContent::Media>(
                          std::get<ResourceResponse::Applied>(response.value).record.draft.content.value)
                          .asset;
  EXPECT_TRUE(
      std::filesystem::is_regular_file(f.dir.path() / "media" / f.profile.to_string() / asset.digest));

  auto photo = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{7, 8, 9});
  std::promise<bool> saved;
  store.save_profile_avatar(f.profile, {corvane_core::profile_avatar::AvatarStyle::Photo, 2, 0, 1}, photo,
                            ResourcesReply<bool>([&](bool ok) { saved.set_value(ok); }, false));
  EXPECT_TRUE(saved.get_future().get());
  const auto avatars = store.load_profile_avatars().answer;
  ASSERT_EQ(avatars.size(), 1u);
  EXPECT_EQ(avatars[0].second.color, 2);
  std::promise<std::optional<std::vector<std::uint8_t>>> read;
  store.profile_avatar_photo(f.profile, ResourcesReply<std::optional<std::vector<std::uint8_t>>>(
                                            [&](auto got) { read.set_value(std::move(got)); }, std::nullopt));
  EXPECT_EQ(read.get_future().get(), std::optional(*photo));
  // A profile the registry does not list gets no avatar.
  std::promise<bool> stranger;
  store.save_profile_avatar(corvane_core::ids::ProfileId::generate(),
                            {corvane_core::profile_avatar::AvatarStyle::Initials, 0, 0, 1}, nullptr,
                            ResourcesReply<bool>([&](bool ok) { stranger.set_value(ok); }, false));
  EXPECT_FALSE(stranger.get_future().get());
}

}  // namespace
}  // namespace corvane_store::actor
