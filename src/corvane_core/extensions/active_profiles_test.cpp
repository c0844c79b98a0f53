#include "corvane_core/extensions/active_profiles.hpp"

#include <vector>

#include <gtest/gtest.h>

namespace corvane_core::extensions::active_profiles {
namespace {

ProfileId profile(unsigned n) {
  return ProfileId(static_cast<unsigned __int128>(n));
}

std::vector<ProfileId> listed(const ExtensionActiveProfiles& set) {
  return {set.profiles().begin(), set.profiles().end()};
}

TEST(ActiveProfiles, HoldsThreeInInsertionOrder) {
  ExtensionActiveProfiles set;
  EXPECT_TRUE(set.try_insert(profile(3)));
  EXPECT_TRUE(set.try_insert(profile(1)));
  EXPECT_TRUE(set.try_insert(profile(2)));
  EXPECT_EQ(listed(set), (std::vector{profile(3), profile(1), profile(2)}));

  const auto before = set;
  EXPECT_FALSE(set.try_insert(profile(4)));
  EXPECT_EQ(set, before);
  EXPECT_FALSE(set.contains(profile(4)));
  EXPECT_TRUE(set.try_insert(profile(1)));
  EXPECT_EQ(set, before);
  EXPECT_EQ(set.count(), 3u);
}

TEST(ActiveProfiles, RemoveKeepsTheOthersInOrder) {
  ExtensionActiveProfiles set;
  for (unsigned n : {1u, 2u, 3u}) ASSERT_TRUE(set.try_insert(profile(n)));
  EXPECT_TRUE(set.remove(profile(1)));
  EXPECT_EQ(listed(set), (std::vector{profile(2), profile(3)}));
  EXPECT_FALSE(set.remove(profile(1)));
  EXPECT_EQ(set.count(), 2u);
  EXPECT_TRUE(set.try_insert(profile(4)));
  EXPECT_EQ(listed(set), (std::vector{profile(2), profile(3), profile(4)}));
  EXPECT_TRUE(set.remove(profile(4)));
  EXPECT_TRUE(set.remove(profile(2)));
  EXPECT_TRUE(set.remove(profile(3)));
  EXPECT_EQ(set.count(), 0u);
  EXPECT_EQ(set, ExtensionActiveProfiles());
}

}  // namespace
}  // namespace corvane_core::extensions::active_profiles
