// Deleting a profile through the real store: the caller's checks and deadlines, the store's answers, and the
// erasure surviving a kill -9 at every one of its steps.

#include <csignal>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "corvane_base/temp_dir.hpp"
#include "corvane_store/actor/store.hpp"
#include "corvane_store/actor/store_test_support.hpp"
#include "corvane_store/hub/deletion/deletion_test_support.hpp"
#include "corvane_store/hub/deletion/journal.hpp"
#include "corvane_store/hub/deletion/operations.hpp"

namespace corvane_store::actor {
namespace {

namespace fs = std::filesystem;
using corvane_core::ids::ProfileId;
using corvane_core::profile_deletion::ProfileDeletionAuthorization;
using corvane_core::profile_deletion::ProfileDeletionCompletion;
using hub::deletion::deletion_session_of;

constexpr auto kDeletionWait = std::chrono::seconds(10);

struct DeletionStore : ::testing::Test {
  corvane_base::TempDir dir{"corvane-deletion"};
  ProfileId kept = ProfileId::generate();
  ProfileId gone = ProfileId::generate();

  void SetUp() override {
    hub::deletion::register_profiles(dir.path(), {kept, gone});
    hub::deletion::give_profile_files(dir.path(), gone);
    // A session set aside earlier, which may hold the deleted profile's pages.
    hub::deletion::write_file(dir / "recovered-session-1700000000.json", R"({"profiles":[]})");
  }
  std::unique_ptr<SqliteStore> open() {
    auto store = SqliteStore::open(StoreConfig{dir.path(), hub::current_schema()});
    EXPECT_TRUE(store.has_value()) << to_string(store.error());
    return store ? std::move(*store) : nullptr;
  }
  ProfileDeletionAuthorization authorize(SqliteStore& store, const ProfileId& profile,
                                         const std::vector<ProfileId>& remaining) {
    return store.authorize_profile_deletion(profile, deletion_session_of(remaining),
                                            corvane_base::deadline_after(kDeletionWait));
  }
};

TEST_F(DeletionStore, AuthorizationAnswersEachCase) {
  auto store = open();
  ASSERT_TRUE(store);
  // The caller's own checks answer at once, even while the store thread is held.
  {
    Wedge wedge(*store);
    EXPECT_EQ(authorize(*store, gone, {kept, gone}), ProfileDeletionAuthorization::Refused);
    EXPECT_EQ(store->finalize_profile_deletion(gone, corvane_base::Clock::now()),
              ProfileDeletionCompletion::NotQueued);
    EXPECT_EQ(
        store->authorize_profile_deletion(gone, deletion_session_of({kept}), corvane_base::Clock::now()),
        ProfileDeletionAuthorization::NotQueued);
  }
  EXPECT_EQ(authorize(*store, ProfileId::generate(), {kept, gone}),
            ProfileDeletionAuthorization::UnknownProfile);
  EXPECT_EQ(authorize(*store, gone, {}), ProfileDeletionAuthorization::RegistryMismatch);
  EXPECT_EQ(authorize(*store, gone, {kept}), ProfileDeletionAuthorization::Authorized);
  EXPECT_EQ(authorize(*store, gone, {kept}), ProfileDeletionAuthorization::AlreadyAuthorized);
  EXPECT_EQ(store->finalize_profile_deletion(kept, corvane_base::deadline_after(kDeletionWait)),
            ProfileDeletionCompletion::NothingPending);
  store.reset();

  // The authorization outlives the store: the profile is out of the registry and its deletion pending.
  store = open();
  ASSERT_TRUE(store);
  EXPECT_EQ(store->pending_profile_deletions().answer, std::vector<ProfileId>{gone});
  EXPECT_EQ(store->finalize_profile_deletion(gone, corvane_base::deadline_after(kDeletionWait)),
            ProfileDeletionCompletion::Completed);
  EXPECT_EQ(store->pending_profile_deletions().answer, std::vector<ProfileId>{});
  EXPECT_FALSE(hub::deletion::leaves_anything(dir.path(), gone));
  EXPECT_FALSE(fs::exists(dir / "recovered-session-1700000000.json"));
  store.reset();
  EXPECT_FALSE(hub::deletion::leaves_anything(dir.path(), gone));
  EXPECT_TRUE(fs::exists(dir / hub::profile_file_name(kept)));
}

TEST_F(DeletionStore, PendingDeletionsNeedTheSessionThatExcludesThem) {
  auto store = open();
  ASSERT_TRUE(store);
  ASSERT_EQ(authorize(*store, gone, {kept}), ProfileDeletionAuthorization::Authorized);
  EXPECT_EQ(store->pending_profile_deletions().answer, std::vector<ProfileId>{gone});
  // The session snapshot goes missing under the running store.
  std::promise<void> removed;
  ASSERT_TRUE(store->post_task(HubTask{[&removed](hub::Hub& hub) {
    EXPECT_TRUE(hub.meta().exec("DELETE FROM session_snapshot").has_value());
    removed.set_value();
  }}));
  removed.get_future().wait();
  EXPECT_EQ(store->pending_profile_deletions().answer, std::nullopt);
  store.reset();
  // Nor does a store start on a journal without its session.
  auto reopened = SqliteStore::open(StoreConfig{dir.path(), hub::current_schema()});
  ASSERT_FALSE(reopened.has_value());
  EXPECT_EQ(to_string(reopened.error()), "profile deletion journal has no valid authoritative session");
}

TEST_F(DeletionStore, TheCommittedAuthorizationSupersedesTheSessionStillPending) {
  auto store = open();
  ASSERT_TRUE(store);
  // Saved just before the deletion and not yet due: it still names the profile being deleted.
  store->save_session(deletion_session_of({kept, gone}));
  const auto committed = deletion_session_of({kept});
  ASSERT_EQ(store->authorize_profile_deletion(gone, committed, corvane_base::deadline_after(kDeletionWait)),
            ProfileDeletionAuthorization::Authorized);
  // Written now, it would bring the deleted profile back; it is dropped instead, and nothing waits.
  EXPECT_TRUE(store->flush());
  using corvane_core::ports::SessionLoad;
  EXPECT_EQ(store->load_session().answer, SessionLoad{SessionLoad::Restored{committed}});
  EXPECT_EQ(store->pending_profile_deletions().answer, std::vector<ProfileId>{gone});
}

// The steps of a finalization, in order, at each of which the test kills the store's process.
const std::vector<std::string_view> kKillSteps = {
    hub::deletion::kStepNativeProof, hub::deletion::kStepNotes,    hub::deletion::kStepExtensions,
    hub::deletion::kStepScrub,       hub::deletion::kStepDatabase, hub::deletion::kStepBackup,
};

// In a child process: opens the store and finalizes the deletion, killing itself with SIGKILL right after
// `step`. The child never returns.
[[noreturn]] void finalize_and_die_after(const fs::path& folder, const ProfileId& profile,
                                         std::string_view step) {
  auto store = SqliteStore::open(StoreConfig{folder, hub::current_schema()});
  if (!store) ::_exit(2);
  (*store)->post_task(HubTask{[profile, step](hub::Hub& hub) {
    auto services = hub::deletion::store_services();
    services.erasure.after_step = [step](std::string_view reached) {
      if (reached == step) ::raise(SIGKILL);
    };
    (void)hub::deletion::finalize(hub, profile, services);
  }});
  (*store)->flush();
  ::_exit(3);  // the step was never reached
}

TEST_F(DeletionStore, AFinalizationKilledAtAnyStepEndsWithNothingLeft) {
  {
    auto store = open();
    ASSERT_TRUE(store);
    ASSERT_EQ(authorize(*store, gone, {kept}), ProfileDeletionAuthorization::Authorized);
  }
  const fs::path pristine = dir / "pristine";
  fs::create_directory(pristine);
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    if (entry.path() != pristine)
      fs::copy(entry.path(), pristine / entry.path().filename(), fs::copy_options::recursive);
  }
  for (const std::string_view step : kKillSteps) {
    SCOPED_TRACE(std::string(step));
    const fs::path folder = dir / ("killed-" + std::string(step));
    fs::copy(pristine, folder, fs::copy_options::recursive);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) finalize_and_die_after(folder, gone, step);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "exit " << WEXITSTATUS(status);

    auto store = SqliteStore::open(StoreConfig{folder, hub::current_schema()});
    ASSERT_TRUE(store.has_value()) << to_string(store.error());
    EXPECT_EQ((*store)->pending_profile_deletions().answer, std::vector<ProfileId>{gone});
    EXPECT_EQ((*store)->finalize_profile_deletion(gone, corvane_base::deadline_after(kDeletionWait)),
              ProfileDeletionCompletion::Completed);
    EXPECT_EQ((*store)->pending_profile_deletions().answer, std::vector<ProfileId>{});
    store->reset();
    EXPECT_FALSE(hub::deletion::leaves_anything(folder, gone));
    EXPECT_TRUE(fs::exists(folder / hub::profile_file_name(kept)));
  }
}

}  // namespace
}  // namespace corvane_store::actor
