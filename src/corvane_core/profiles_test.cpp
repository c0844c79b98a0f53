#include "corvane_core/profiles.hpp"

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "corvane_json/record.hpp"

namespace corvane_core::profiles {
namespace {

ProfileId pid(unsigned n) {
  return ProfileId(static_cast<unsigned __int128>(n));
}

// The registry's invariant: the order and the map hold the same identifiers, each once, at most 64.
void expect_invariant(const Profiles& profiles) {
  EXPECT_LE(profiles.size(), kMaxProfiles);
  EXPECT_EQ(profiles.order().size(), profiles.size());
  for (const ProfileId id : profiles.order()) {
    EXPECT_TRUE(profiles.get(id).has_value());
    EXPECT_EQ(std::ranges::count(profiles.order(), id), 1);
  }
}

TEST(ProfileName, Cleaning) {
  struct Case {
    std::string text;
    std::optional<std::string> name;
  };
  const Case cases[] = {
      {"  Work  ", "Work"},
      {"A\u202Eb\u200Ec", "Abc"},
      {"\x01\x02 \x7F", std::nullopt},
      {"   ", std::nullopt},
      {"", std::nullopt},
      {"\u00a0 x \u3000", "x"},
      {" \x01 a b \x02 ", "a b"},
      {std::string(300, 'a'), std::string(256, 'a')},
      {std::string(255, 'a') + " b", std::string(255, 'a')},
      {std::string(300, '\x01') + "z", "z"},
  };
  for (const Case& c : cases) EXPECT_EQ(profile_name(c.text), c.name) << c.text;
}

TEST(Profiles, InsertRefusesTheSixtyFifthAndDuplicates) {
  Profiles profiles;
  for (unsigned i = 1; i <= 64; ++i) {
    ASSERT_TRUE(profiles.insert({pid(i), "P", i == 1 ? ProfileKind::Default : ProfileKind::Named}));
  }
  EXPECT_FALSE(profiles.insert({pid(65), "P", ProfileKind::Named}));
  expect_invariant(profiles);
  ASSERT_TRUE(profiles.remove(pid(64)).has_value());
  EXPECT_FALSE(profiles.insert({pid(1), "again", ProfileKind::Named}));
  EXPECT_EQ(profiles.get(pid(1))->name, "P");
  EXPECT_TRUE(profiles.insert({pid(65), "P", ProfileKind::Named}));
  EXPECT_EQ(profiles.order().back(), pid(65));
  expect_invariant(profiles);
}

TEST(Profiles, RemoveAndRename) {
  Profiles profiles;
  ASSERT_TRUE(profiles.insert({pid(1), "Main", ProfileKind::Default}));
  ASSERT_TRUE(profiles.insert({pid(2), "Private", ProfileKind::Incognito}));
  ASSERT_TRUE(profiles.insert({pid(3), "Work", ProfileKind::Named}));

  EXPECT_FALSE(profiles.rename(pid(2), "Other"));
  EXPECT_FALSE(profiles.rename(pid(3), " \x01\x02 "));
  EXPECT_FALSE(profiles.rename(pid(9), "Other"));
  EXPECT_EQ(profiles.get(pid(2))->name, "Private");
  EXPECT_EQ(profiles.get(pid(3))->name, "Work");
  EXPECT_TRUE(profiles.rename(pid(3), "Work"));
  EXPECT_TRUE(profiles.rename(pid(3), "  Play\u202E "));
  EXPECT_EQ(profiles.get(pid(3))->name, "Play");

  EXPECT_FALSE(profiles.remove(pid(9)).has_value());
  EXPECT_EQ(profiles.remove(pid(1))->name, "Main");
  EXPECT_EQ(profiles.order(), (std::vector{pid(2), pid(3)}));
  expect_invariant(profiles);
}

TEST(Profiles, DefaultProfile) {
  struct Case {
    std::vector<Profile> profiles;
    std::optional<unsigned> expected;
  };
  const Case cases[] = {
      {{}, std::nullopt},
      {{{pid(1), "A", ProfileKind::Named}, {pid(2), "B", ProfileKind::Default}}, 2},
      {{{pid(3), "C", ProfileKind::Incognito}, {pid(1), "A", ProfileKind::Named}}, 3},
      {{{pid(1), "A", ProfileKind::Default}, {pid(2), "B", ProfileKind::Default}}, 1},
  };
  for (const Case& c : cases) {
    Profiles profiles;
    for (const Profile& p : c.profiles) ASSERT_TRUE(profiles.insert(p));
    const std::optional<ProfileId> expected = c.expected ? std::optional(pid(*c.expected)) : std::nullopt;
    EXPECT_EQ(profiles.default_profile(), expected);
  }
}

TEST(ProfileJson, SavedForm) {
  const Profile profile{pid(1), "Work", ProfileKind::Incognito};
  const std::string text = corvane_json::to_json(profile);
  EXPECT_EQ(text, R"({"id":"00000000000000000000000001","name":"Work","kind":"Incognito"})");
  EXPECT_EQ(corvane_json::from_text<Profile>(text).value(), profile);
  EXPECT_EQ(corvane_json::from_text<ProfileKind>(R"("Named")").value(), ProfileKind::Named);
  EXPECT_EQ(corvane_json::from_text<ProfileKind>(R"({"Default":null})").value(), ProfileKind::Default);
  EXPECT_EQ(corvane_json::from_text<ProfileKind>(R"("named")").error().display(),
            "unknown variant `named`, expected one of `Default`, `Named`, `Incognito` at line 1 column 7");
}

}  // namespace
}  // namespace corvane_core::profiles
