// The catalog and download operations through the real store thread: the admission on the caller's thread
// (gates that count what is in flight and give it back when a request is answered or dropped), and the
// profile checks on the store thread.

#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_store/actor/store_test_support.hpp"
#include "corvane_store/schema_test_support.hpp"

namespace corvane_store::actor {
namespace {

namespace page = corvane_core::permissions::page;
namespace scripts = corvane_core::userscripts;
namespace downloads = corvane_core::downloads;
using corvane_core::ids::ProfileId;
using corvane_core::ports::Reply;

// A reply whose answer the test waits for; `dropped` is what the port documents for a dropped reply.
template <class T>
struct Answer {
  std::shared_ptr<std::promise<T>> promise = std::make_shared<std::promise<T>>();
  std::future<T> future = promise->get_future();

  Reply<T> reply(T dropped) {
    return Reply<T>([promise = promise](T value) { promise->set_value(std::move(value)); },
                    std::move(dropped));
  }
  T get() { return future.get(); }
};

std::string script_source(std::string_view name, std::size_t size = 0) {
  std::string source = "// ==UserScript==\n// @name " + std::string(name) +
                       "\n// @match https://*/*\n// ==/UserScript==\nrun();\n";
  if (size > source.size()) source += "//" + std::string(size - source.size() - 3, 'x') + "\n";
  return source;
}

scripts::UserscriptCatalogMutation create_script(std::string source) {
  return scripts::UserscriptCatalogMutation{scripts::UserscriptCatalogMutation::Create{
      corvane_core::ids::UserscriptId::generate(), true, std::move(source)}};
}

page::PagePermissionPatch camera_patch(std::string_view origin) {
  auto parsed = page::PageOrigin::parse_exact(origin);
  if (!parsed) std::abort();
  auto patch =
      page::PagePermissionPatch::create({page::PagePermissionChange{page::PagePermissionChange::Insert{
          corvane_core::ids::PagePermissionGrantId::generate(), *parsed, page::PagePermissionKind::Camera,
          page::RememberedPagePermission::Allow}}});
  if (!patch) std::abort();
  return std::move(*patch);
}

// A store whose meta database lists one profile, with the real profile schema and a deletion journal that
// names one more profile.
struct CatalogStore {
  corvane_base::TempDir dir{"corvane-store-catalogs"};
  ProfileId profile = ProfileId::generate();
  ProfileId deleted = ProfileId::generate();
  std::unique_ptr<SqliteStore> store;

  CatalogStore() {
    register_test_profile(dir.path(), profile);
    auto meta = schema_test_support::open_meta_file(dir.path() / hub::kMetaFileName);
    EXPECT_EQ(
        schema_test_support::exec_text(meta,
                                       "INSERT INTO profile_deletion_journal(profile_id, authorized_at) "
                                       "VALUES ('" +
                                           deleted.to_string() + "', 1)"),
        "(success)");
    hub::HubSchema schema{test_hub_schema().meta, hub::current_schema().profile};
    auto opened = SqliteStore::open(StoreConfig{dir.path(), schema});
    EXPECT_TRUE(opened.has_value());
    if (opened) store = std::move(*opened);
  }
};

TEST(StoreCatalogs, CatalogsAreLoadedAndChangedAgainstTheRevisionTheCallerSaw) {
  CatalogStore fixture;
  auto& store = *fixture.store;

  Answer<scripts::UserscriptCatalogLoad> loaded;
  ASSERT_TRUE(
      store.load_userscript_catalog(fixture.profile, loaded.reply(scripts::userscript_load_dropped())));
  auto catalog = loaded.get();
  ASSERT_TRUE(catalog.has_value());
  EXPECT_EQ(catalog->revision(), 1U);

  Answer<scripts::UserscriptMutationOutcome> created;
  ASSERT_TRUE(store.mutate_userscript_catalog(fixture.profile, 1, create_script(script_source("One")),
                                              created.reply(scripts::userscript_mutation_dropped())));
  EXPECT_EQ(created.get().code, scripts::UserscriptMutationCode::Applied);
  Answer<scripts::UserscriptMutationOutcome> stale;
  ASSERT_TRUE(store.mutate_userscript_catalog(fixture.profile, 1, create_script(script_source("Two")),
                                              stale.reply(scripts::userscript_mutation_dropped())));
  auto stale_outcome = stale.get();
  EXPECT_EQ(stale_outcome.code, scripts::UserscriptMutationCode::Stale);
  EXPECT_EQ(stale_outcome.catalog_revision, 2U);

  Answer<page::PagePermissionMutationOutcome> granted;
  ASSERT_TRUE(store.mutate_page_permission_catalog(fixture.profile, 1, camera_patch("https://meet.example"),
                                                   granted.reply(page::page_permission_mutation_dropped())));
  EXPECT_EQ(granted.get().code, page::PagePermissionMutationCode::Applied);
  Answer<page::PagePermissionCatalogLoad> permissions;
  ASSERT_TRUE(store.load_page_permission_catalog(fixture.profile,
                                                 permissions.reply(page::page_permission_load_dropped())));
  auto permission_catalog = permissions.get();
  ASSERT_TRUE(permission_catalog.has_value());
  EXPECT_EQ(permission_catalog->revision(), 2U);
  EXPECT_EQ(permission_catalog->grants().size(), 1U);

  // A profile the registry does not list.
  const ProfileId stranger = ProfileId::generate();
  Answer<scripts::UserscriptCatalogLoad> unknown_load;
  ASSERT_TRUE(
      store.load_userscript_catalog(stranger, unknown_load.reply(scripts::userscript_load_dropped())));
  EXPECT_EQ(unknown_load.get(), std::unexpected(scripts::UserscriptLoadFailure::UnknownProfile));
  Answer<page::PagePermissionMutationOutcome> unknown_patch;
  ASSERT_TRUE(
      store.mutate_page_permission_catalog(stranger, 1, camera_patch("https://meet.example"),
                                           unknown_patch.reply(page::page_permission_mutation_dropped())));
  EXPECT_EQ(unknown_patch.get().code, page::PagePermissionMutationCode::UnknownProfile);
  Answer<scripts::UserscriptMutationOutcome> unknown_script;
  ASSERT_TRUE(store.mutate_userscript_catalog(stranger, 1, create_script(script_source("Three")),
                                              unknown_script.reply(scripts::userscript_mutation_dropped())));
  EXPECT_EQ(unknown_script.get().code, scripts::UserscriptMutationCode::UnknownProfile);
}

TEST(StoreCatalogs, TheUserscriptGateAdmitsFourMutationsAndTheirSourceUntilTheyAreAnswered) {
  CatalogStore fixture;
  auto& store = *fixture.store;
  const auto& gate = *store.catalog_gates().userscripts;

  // A source outside the envelope is refused before the gate.
  Answer<scripts::UserscriptMutationOutcome> empty;
  EXPECT_FALSE(store.mutate_userscript_catalog(fixture.profile, 1, create_script(""),
                                               empty.reply(scripts::userscript_mutation_dropped())));
  EXPECT_EQ(empty.get().code, scripts::UserscriptMutationCode::Failed);
  EXPECT_EQ(gate.counts().count, 0U);

  std::vector<Answer<scripts::UserscriptMutationOutcome>> answers(4);
  {
    Wedge wedge(store);
    // Four sources of 2 MiB are exactly the 8 MiB the gate admits.
    for (std::uint64_t i = 0; i < answers.size(); ++i) {
      ASSERT_TRUE(store.mutate_userscript_catalog(fixture.profile, 1 + i,
                                                  create_script(script_source("Big", 2'097'152)),
                                                  answers[i].reply(scripts::userscript_mutation_dropped())));
    }
    EXPECT_EQ(gate.counts().count, 4U);
    EXPECT_EQ(gate.counts().bytes, 8U * 1024 * 1024);
    Answer<scripts::UserscriptMutationOutcome> fifth;
    EXPECT_FALSE(store.mutate_userscript_catalog(fixture.profile, 5, create_script(script_source("Small")),
                                                 fifth.reply(scripts::userscript_mutation_dropped())));
    EXPECT_EQ(fifth.get().code, scripts::UserscriptMutationCode::Failed);
    EXPECT_EQ(gate.counts().count, 4U);
  }
  for (std::uint64_t i = 0; i < answers.size(); ++i) {
    auto outcome = answers[i].get();
    EXPECT_EQ(outcome.code, scripts::UserscriptMutationCode::Applied) << i;
    EXPECT_EQ(outcome.catalog_revision, 2 + i);
  }
  ASSERT_TRUE(store.flush());
  EXPECT_EQ(gate.counts().count, 0U);
  EXPECT_EQ(gate.counts().bytes, 0U);
  EXPECT_FALSE(gate.broken());
}

TEST(StoreCatalogs, ThePagePermissionGateAdmitsSixteenMutations) {
  CatalogStore fixture;
  auto& store = *fixture.store;
  const auto& gate = *store.catalog_gates().page_permissions;
  std::vector<Answer<page::PagePermissionMutationOutcome>> answers(16);
  {
    Wedge wedge(store);
    for (std::uint64_t i = 0; i < answers.size(); ++i) {
      ASSERT_TRUE(store.mutate_page_permission_catalog(
          fixture.profile, 1 + i, camera_patch("https://s" + std::to_string(i) + ".example"),
          answers[i].reply(page::page_permission_mutation_dropped())));
    }
    Answer<page::PagePermissionMutationOutcome> refused;
    EXPECT_FALSE(
        store.mutate_page_permission_catalog(fixture.profile, 17, camera_patch("https://late.example"),
                                             refused.reply(page::page_permission_mutation_dropped())));
    EXPECT_EQ(refused.get().code, page::PagePermissionMutationCode::Failed);
    EXPECT_EQ(gate.counts().count, 16U);
  }
  for (std::uint64_t i = 0; i < answers.size(); ++i) {
    EXPECT_EQ(answers[i].get().code, page::PagePermissionMutationCode::Applied) << i;
  }
  ASSERT_TRUE(store.flush());
  EXPECT_EQ(gate.counts().count, 0U);
}

TEST(StoreCatalogs, ARefusedMutationHoldsNothingAndAnAnsweredOneGivesItsShareBack) {
  CatalogStore fixture;
  auto& store = *fixture.store;
  std::vector<Answer<scripts::UserscriptMutationOutcome>> queued(2);
  {
    Wedge wedge(store);
    for (auto& answer : queued) {
      ASSERT_TRUE(store.mutate_userscript_catalog(fixture.profile, 1, create_script(script_source("Queued")),
                                                  answer.reply(scripts::userscript_mutation_dropped())));
    }
    // Fill the queue behind them: a mutation that finds it full is refused and holds nothing.
    while (store.post_task(HubTask{[](hub::Hub&) {}})) {
    }
    Answer<scripts::UserscriptMutationOutcome> full;
    EXPECT_FALSE(store.mutate_userscript_catalog(fixture.profile, 1, create_script(script_source("Full")),
                                                 full.reply(scripts::userscript_mutation_dropped())));
    EXPECT_EQ(full.get().code, scripts::UserscriptMutationCode::Failed);
    EXPECT_EQ(store.catalog_gates().userscripts->counts().count, 2U);
  }
  EXPECT_EQ(queued[0].get().code, scripts::UserscriptMutationCode::Applied);
  EXPECT_EQ(queued[1].get().code, scripts::UserscriptMutationCode::Stale);
  ASSERT_EQ(store.shutdown_until(corvane_base::deadline_after(std::chrono::seconds(10))),
            ShutdownOutcome::Proven);
  EXPECT_EQ(store.catalog_gates().userscripts->counts().count, 0U);

  // After the shutdown the held gate refuses; the permit taken for the attempt goes back with it.
  Answer<scripts::UserscriptMutationOutcome> late;
  EXPECT_FALSE(store.mutate_userscript_catalog(fixture.profile, 2, create_script(script_source("Late")),
                                               late.reply(scripts::userscript_mutation_dropped())));
  EXPECT_EQ(late.get().code, scripts::UserscriptMutationCode::Failed);
  Answer<page::PagePermissionCatalogLoad> late_load;
  EXPECT_FALSE(store.load_page_permission_catalog(fixture.profile,
                                                  late_load.reply(page::page_permission_load_dropped())));
  EXPECT_EQ(late_load.get(), std::unexpected(page::PagePermissionLoadFailure::Failed));
  EXPECT_EQ(store.catalog_gates().userscripts->counts().count, 0U);
  EXPECT_FALSE(store.catalog_gates().userscripts->broken());
}

TEST(StoreDownloads, RequestsRunOnTheProfilesTablesAndRecoveryNamesEveryProfileToCheck) {
  CatalogStore fixture;
  auto& store = *fixture.store;
  downloads::DownloadRecord record;
  record.id = corvane_core::ids::DownloadId::generate();
  record.session = corvane_core::ids::DownloadId::generate().to_string();
  record.revision = 1;
  record.created_at = 1'700'000'000;
  record.filename = "report.pdf";
  record.source = "https://example.com";
  record.state = downloads::DownloadState::Receiving;

  Answer<downloads::DownloadReply> saved;
  ASSERT_TRUE(store.download_call(fixture.profile,
                                  downloads::DownloadRequest{downloads::DownloadRequest::Save{record}},
                                  saved.reply(downloads::download_reply_dropped())));
  EXPECT_TRUE(std::holds_alternative<downloads::DownloadReply::Done>(saved.get().value));
  Answer<downloads::DownloadReply> got;
  ASSERT_TRUE(store.download_call(fixture.profile,
                                  downloads::DownloadRequest{downloads::DownloadRequest::Get{record.id}},
                                  got.reply(downloads::download_reply_dropped())));
  EXPECT_EQ(std::get<downloads::DownloadReply::Record>(got.get().value).record, record);

  // A record that fails the core's rule is never posted.
  auto broken = record;
  broken.source = "https://example.com/";
  Answer<downloads::DownloadReply> refused;
  EXPECT_FALSE(store.download_call(fixture.profile,
                                   downloads::DownloadRequest{downloads::DownloadRequest::Save{broken}},
                                   refused.reply(downloads::download_reply_dropped())));
  EXPECT_EQ(std::get<downloads::DownloadReply::Failed>(refused.get().value).error,
            downloads::DownloadError::Unavailable);

  // A profile the registry does not list is not served, and neither is a deleted one for a plain read.
  for (const ProfileId& other : {ProfileId::generate(), fixture.deleted}) {
    Answer<downloads::DownloadReply> stranger;
    ASSERT_TRUE(store.download_call(other,
                                    downloads::DownloadRequest{downloads::DownloadRequest::LoadPreferences{}},
                                    stranger.reply(downloads::download_reply_dropped())));
    EXPECT_EQ(std::get<downloads::DownloadReply::Failed>(stranger.get().value).error,
              downloads::DownloadError::Storage);
  }

  Answer<downloads::DownloadReply> recovery;
  ASSERT_TRUE(store.download_recovery_profiles(recovery.reply(downloads::download_reply_dropped())));
  std::vector<ProfileId> expected{fixture.profile, fixture.deleted};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(std::get<downloads::DownloadReply::Profiles>(recovery.get().value).profiles, expected);
}

}  // namespace
}  // namespace corvane_store::actor
