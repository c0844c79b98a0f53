#include "corvane_store/hub/deletion/erasure.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_base/temp_dir.hpp"
#include "corvane_store/hub/deletion/deletion_test_support.hpp"
#include "corvane_store/hub/hub.hpp"

namespace corvane_store::hub::deletion {
namespace {

namespace fs = std::filesystem;

struct ErasureFixture : ::testing::Test {
  corvane_base::TempDir dir{"corvane-erasure"};
  ProfileId gone = ProfileId::generate();
  ProfileId kept = ProfileId::generate();

  void SetUp() override {
    register_profiles(dir.path(), {kept, gone});
    give_profile_files(dir.path(), gone);
    give_profile_files(dir.path(), kept);
  }
  fs::path database(const ProfileId& profile) const { return dir / profile_file_name(profile); }
};

TEST_F(ErasureFixture, RemovesEveryFileOfTheProfileAndNothingElse) {
  // A side file of each kind, as a crash in log mode leaves them.
  write_file(fs::path(database(gone).string() + "-wal"), "");
  write_file(fs::path(database(gone).string() + "-shm"), "");
  ASSERT_TRUE(leaves_anything(dir.path(), gone));

  std::vector<std::string> steps;
  std::int64_t rows_after_scrub = -1;
  bool logged_after_scrub = true;
  ErasureServices services;
  services.after_step = [&](std::string_view step) {
    steps.emplace_back(step);
    if (step != kStepScrub) return;
    // The scrubbed file, still there, holds no row and no log of what it held.
    logged_after_scrub = fs::exists(database(gone).string() + "-wal");
    auto scrubbed = open_read_only(database(gone));
    ASSERT_TRUE(scrubbed.has_value());
    auto count = scrubbed->prepare("SELECT count(*) FROM history");
    ASSERT_TRUE(count.has_value() && count->step().has_value());
    rows_after_scrub = count->column_int(0);
  };
  ASSERT_TRUE(erase_profile_files(dir.path(), gone, services).has_value());

  EXPECT_EQ(steps, (std::vector<std::string>{"notes", "extensions", "scrub", "database"}));
  EXPECT_EQ(rows_after_scrub, 0);
  EXPECT_FALSE(logged_after_scrub);
  EXPECT_FALSE(leaves_anything(dir.path(), gone));
  EXPECT_TRUE(fs::exists(database(kept)));
  EXPECT_TRUE(fs::exists(dir / kNotesFolder / kept.to_string() / "Notes" / "a note.md"));
  EXPECT_TRUE(fs::exists(extension_state_paths(dir.path(), kept)->state));

  // Repeating a finished erasure finds nothing to do and succeeds.
  EXPECT_TRUE(erase_profile_files(dir.path(), gone, {}).has_value());
}

TEST_F(ErasureFixture, FinishesWhatAnInterruptedErasureLeft) {
  // Cut short after the notes folder was moved aside: only its erasure name holds it.
  const fs::path notes = dir / kNotesFolder;
  fs::rename(notes / gone.to_string(), notes / erasing_name(gone));
  EXPECT_TRUE(leaves_anything(dir.path(), gone));
  ASSERT_TRUE(erase_profile_files(dir.path(), gone, {}).has_value());
  EXPECT_FALSE(leaves_anything(dir.path(), gone));
}

TEST_F(ErasureFixture, AFileInPlaceOfAFolderAndAnUnreadableDatabaseAreRemovedToo) {
  fs::remove_all(dir / kNotesFolder / gone.to_string());
  write_file(dir / kNotesFolder / gone.to_string(), "stray");
  fs::remove_all(extension_state_paths(dir.path(), gone)->staging);
  write_file(extension_state_paths(dir.path(), gone)->staging, "stray");
  fs::remove(database(gone));
  write_file(database(gone), "not a database at all");
  ASSERT_TRUE(erase_profile_files(dir.path(), gone, {}).has_value());
  EXPECT_FALSE(leaves_anything(dir.path(), gone));
}

TEST(ErasureBarrier, RefusesALinkToAFolder) {
  corvane_base::TempDir dir{"corvane-barrier"};
  fs::create_directory(dir / "real");
  fs::create_directory_symlink(dir / "real", dir / "link");
  EXPECT_TRUE(flush_directory(dir / "real").has_value());
  for (const auto& target : {dir / "link", dir / "missing"}) {
    auto flushed = flush_directory(target);
    ASSERT_FALSE(flushed.has_value());
    EXPECT_EQ(to_string(flushed.error()), "store durability barrier target is not a direct directory");
  }
}

}  // namespace
}  // namespace corvane_store::hub::deletion
