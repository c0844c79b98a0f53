#include "corvane_store/hub/deletion/operations.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_base/temp_dir.hpp"
#include "corvane_store/hub/deletion/deletion_test_support.hpp"

namespace corvane_store::hub::deletion {
namespace {

TEST(DeletionReconcile, EarlierRunsErasuresEndOrGoBackToTheErasure) {
  corvane_base::TempDir dir{"corvane-reconcile"};
  const ProfileId kept = ProfileId::generate();
  const ProfileId erased = ProfileId::generate();
  const ProfileId unfinished = ProfileId::generate();
  const ProfileId ours = ProfileId::generate();
  register_profiles(dir.path(), {kept});
  write_file(dir / kNotesFolder / erasing_name(unfinished) / "left.md", "left behind");
  auto hub = Hub::open(dir.path(), current_schema());
  ASSERT_TRUE(hub.has_value());
  const std::string this_run = hub->process_generation().to_string();
  const std::vector<std::pair<ProfileId, std::string>> rows = {
      {erased, std::string(kEarlierLayoutGeneration)},
      {unfinished, std::string(kEarlierLayoutGeneration)},
      {ours, this_run},
  };
  for (const auto& [profile, generation] : rows) {
    auto insert = hub->meta().prepare(
        "INSERT INTO profile_deletion_journal(profile_id, authorized_at, native_erasure_verified, "
        "local_unlink_process) VALUES(?1, 1, 1, ?2)");
    ASSERT_TRUE(insert.has_value());
    ASSERT_TRUE(insert->bind_text(1, profile.to_string()).has_value());
    ASSERT_TRUE(insert->bind_text(2, generation).has_value());
    ASSERT_TRUE(insert->run().has_value());
  }

  ASSERT_TRUE(reconcile_at_open(*hub, store_services()).has_value());

  auto journal = load_journal(hub->meta(), {kept});
  ASSERT_TRUE(journal.has_value());
  // The erasure with nothing left is complete; the one that left files is pending again, without its
  // generation; this run's own is not touched.
  const std::vector<DeletionJournalEntry> expected = {
      {std::min(unfinished, ours), true,
       std::min(unfinished, ours) == ours ? ProcessGeneration::parse_canonical(this_run) : std::nullopt},
      {std::max(unfinished, ours), true,
       std::max(unfinished, ours) == ours ? ProcessGeneration::parse_canonical(this_run) : std::nullopt},
  };
  EXPECT_EQ(*journal, expected);
  auto pending = pending_deletions(*hub);
  ASSERT_TRUE(pending.has_value());
  EXPECT_EQ(pending->size(), 2u);
}

}  // namespace
}  // namespace corvane_store::hub::deletion
