#include "corvane_store/hub/deletion/journal.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_base/temp_dir.hpp"
#include "corvane_store/hub/hub.hpp"

namespace corvane_store::hub::deletion {
namespace {

constexpr std::string_view kJournalA = "01ARZ3NDEKTSV4RRFFQ69G5FAV";
constexpr std::string_view kJournalB = "01BX5ZZKBKACTAV9WEVGEMMVRZ";

ProfileId journal_profile(std::string_view text) {
  return *ProfileId::parse_canonical(text);
}

struct JournalFixture : ::testing::Test {
  corvane_base::TempDir dir{"corvane-journal"};
  Hub hub = std::move(*Hub::open(dir.path(), current_schema()));

  void run(const std::string& sql) { ASSERT_TRUE(hub.meta().exec(sql).has_value()) << sql; }
  std::string load_error(const std::vector<ProfileId>& registry = {}) {
    auto loaded = load_journal(hub.meta(), registry);
    return loaded ? std::string("loaded") : to_string(loaded.error());
  }
};

TEST_F(JournalFixture, LoadsInAuthorizationOrderWithProofAndGeneration) {
  run("INSERT INTO profile_deletion_journal(profile_id, authorized_at) VALUES('" + std::string(kJournalB) +
      "', 5)");
  run("INSERT INTO profile_deletion_journal(profile_id, authorized_at, native_erasure_verified, "
      "local_unlink_process) VALUES('" +
      std::string(kJournalA) + "', 9, 1, '00000000000000000000000000')");
  auto loaded = load_journal(hub.meta(), {});
  ASSERT_TRUE(loaded.has_value());
  const std::vector<DeletionJournalEntry> expected = {
      {journal_profile(kJournalB), false, std::nullopt},
      {journal_profile(kJournalA), true, ProcessGeneration::parse_canonical(kEarlierLayoutGeneration)},
  };
  EXPECT_EQ(*loaded, expected);
  auto ids = journal_profile_ids(hub.meta(), {});
  ASSERT_TRUE(ids.has_value());
  EXPECT_EQ(*ids, (std::vector<ProfileId>{journal_profile(kJournalB), journal_profile(kJournalA)}));
}

TEST_F(JournalFixture, RefusesEveryBrokenRowWithItsText) {
  struct Case {
    std::string
        row;  // the values of (profile_id, authorized_at, native_erasure_verified, local_unlink_process)
    std::string message;
  };
  const std::string a(kJournalA);
  const std::vector<Case> cases = {
      {"('" + a + "X', 1, 0, NULL)", "profile deletion id exceeds limit"},
      {"('" + std::string("01arz3ndektsv4rrffq69g5fav") + "', 1, 0, NULL)",
       "profile deletion journal has invalid id"},
      {"('" + a + "', 1, 1, '0000000000000000000000000u')",
       "profile deletion journal has invalid process generation"},
      {"('" + a + "', 1, 0, '00000000000000000000000000')",
       "profile deletion journal completed local unlink without native proof"},
  };
  for (const auto& c : cases) {
    run("DELETE FROM profile_deletion_journal");
    run("INSERT INTO profile_deletion_journal(profile_id, authorized_at, native_erasure_verified, "
        "local_unlink_process) VALUES" +
        c.row);
    EXPECT_EQ(load_error(), c.message) << c.row;
  }
  run("DELETE FROM profile_deletion_journal");
  run("INSERT INTO profile_deletion_journal(profile_id, authorized_at) VALUES('" + a + "', 1)");
  EXPECT_EQ(load_error({journal_profile(kJournalA)}), "profile deletion journal overlaps active registry");
}

TEST_F(JournalFixture, HoldsAtMostSixtyFourRows) {
  run("DELETE FROM profile_deletion_journal");
  for (int i = 0; i < 64; ++i) {
    ASSERT_TRUE(insert_authorization(hub.meta(), ProfileId::generate(), i).has_value());
  }
  EXPECT_EQ(load_error(), "loaded");
  ASSERT_TRUE(insert_authorization(hub.meta(), ProfileId::generate(), 64).has_value());
  EXPECT_EQ(load_error(), "profile deletion journal exceeds persistence limit");
}

TEST_F(JournalFixture, EachStepChangesExactlyItsOneRow) {
  const auto a = journal_profile(kJournalA);
  ASSERT_TRUE(insert_authorization(hub.meta(), a, 7).has_value());
  auto twice = insert_authorization(hub.meta(), a, 8);
  ASSERT_FALSE(twice.has_value());
  EXPECT_EQ(to_string(twice.error()), "profile deletion authorization was not inserted exactly once");

  auto early = complete_entry(hub.meta(), a);
  ASSERT_FALSE(early.has_value());
  EXPECT_EQ(to_string(early.error()), "profile deletion journal changed during completion");

  ASSERT_TRUE(record_native_proof(hub.meta(), a).has_value());
  auto again = record_native_proof(hub.meta(), a);
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(to_string(again.error()), "profile deletion native proof changed no exact durable obligation");

  ASSERT_TRUE(complete_entry(hub.meta(), a).has_value());
  auto rows = journal_profile_ids(hub.meta(), {});
  ASSERT_TRUE(rows.has_value());
  EXPECT_TRUE(rows->empty());
}

}  // namespace
}  // namespace corvane_store::hub::deletion
