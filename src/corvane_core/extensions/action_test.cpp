#include "corvane_core/extensions/action.hpp"

#include <string>

#include <gtest/gtest.h>

namespace corvane_core::extensions::action {
namespace {

using Error = ExtensionActionError;

const ProfileId kProfile(static_cast<unsigned __int128>(1));
const ProfileId kOtherProfile(static_cast<unsigned __int128>(2));
const ItemId kTab(static_cast<unsigned __int128>(10));
const ItemId kOtherTab(static_cast<unsigned __int128>(11));
const ExtensionInstallId kInstall(static_cast<unsigned __int128>(20));
const ExtensionInstallId kOtherInstall(static_cast<unsigned __int128>(21));

corvane_base::Result<ExtensionActionState, Error> state(std::string_view label, std::string_view badge,
                                                        bool unread = false) {
  return ExtensionActionState::create(kProfile, {kInstall, 1}, kTab, 3, label, badge, std::nullopt, true,
                                      false, unread);
}

ExtensionActionState for_snapshot(ProfileId profile, std::optional<ItemId> tab, ExtensionRuntime runtime) {
  auto made =
      ExtensionActionState::create(profile, runtime, tab, 1, "Label", "", std::nullopt, true, true, false);
  EXPECT_TRUE(made.has_value());
  return *made;
}

TEST(ActionIcon, TakesExactly4096Bytes) {
  for (std::size_t size : {0u, 4095u, 4097u})
    EXPECT_EQ(ExtensionActionIcon::from_rgba(std::vector<std::uint8_t>(size)).error(), Error::InvalidIcon)
        << size;
  std::vector<std::uint8_t> pixels(4096, 0);
  pixels[4095] = 255;
  const auto icon = ExtensionActionIcon::from_rgba(pixels);
  ASSERT_TRUE(icon.has_value());
  EXPECT_EQ(icon->rgba(), pixels);
}

TEST(ActionState, ChecksLabelThenBadgeThenUnreadMark) {
  struct Case {
    const char* name;
    std::string label;
    std::string badge;
    bool unread;
    std::optional<Error> error;
  };
  const Case cases[] = {
      {"256-byte label", std::string(256, 'a'), "", false, std::nullopt},
      {"257-byte label", std::string(257, 'a'), "", false, Error::InvalidLabel},
      {"tab in label", "a\tb", "", false, Error::InvalidLabel},
      {"U+0085 in label", "a\xC2\x85", "", false, Error::InvalidLabel},
      {"DEL in label", "a\x7F", "", false, Error::InvalidLabel},
      {"broken UTF-8 label", "a\xC3", "", false, Error::InvalidLabel},
      {"U+00A0 in label", "a\xC2\xA0", "", false, std::nullopt},
      {"64-byte badge", "L", std::string(64, 'b'), true, std::nullopt},
      {"65-byte badge", "L", std::string(65, 'b'), false, Error::InvalidBadge},
      {"line feed in badge", "L", "1\n", false, Error::InvalidBadge},
      {"label before badge", "a\n", "1\n", true, Error::InvalidLabel},
      {"badge before unread", "L", "\x01", true, Error::InvalidBadge},
      {"unread without badge", "L", "", true, Error::UnreadBadgeWithoutText},
  };
  for (const auto& c : cases) {
    const auto made = state(c.label, c.badge, c.unread);
    if (c.error) {
      ASSERT_FALSE(made.has_value()) << c.name;
      EXPECT_EQ(made.error(), *c.error) << c.name;
    } else {
      ASSERT_TRUE(made.has_value()) << c.name;
      EXPECT_EQ(*made->label, c.label) << c.name;
      EXPECT_EQ(*made->badge, c.badge) << c.name;
      EXPECT_EQ(made->unread_badge, c.unread) << c.name;
    }
  }
}

TEST(ActionState, KeepsWhatItWasGiven) {
  auto icon = ExtensionActionIcon::from_rgba(std::vector<std::uint8_t>(4096, 7));
  ASSERT_TRUE(icon.has_value());
  const auto made = ExtensionActionState::create(kProfile, {kInstall, 4}, std::nullopt, 9, "Label", "3",
                                                 *icon, false, true, true);
  ASSERT_TRUE(made.has_value());
  EXPECT_EQ(made->profile, kProfile);
  EXPECT_EQ(made->runtime, (ExtensionRuntime{kInstall, 4}));
  EXPECT_FALSE(made->tab.has_value());
  EXPECT_EQ(made->revision, 9u);
  EXPECT_EQ(made->icon, *icon);
  EXPECT_FALSE(made->enabled);
  EXPECT_TRUE(made->presents_popup);
  EXPECT_TRUE(made->unread_badge);
}

TEST(ActionSnapshot, EachStateForThisTabAndOneRunningInstance) {
  struct Case {
    const char* name;
    std::vector<ExtensionActionState> states;
    std::optional<Error> error;
  };
  std::vector<ExtensionActionState> sixty_five;
  for (std::uint64_t g = 0; g < 65; ++g) sixty_five.push_back(for_snapshot(kProfile, kTab, {kInstall, g}));
  std::vector<ExtensionActionState> sixty_four(sixty_five.begin(), sixty_five.end() - 1);
  Case cases[] = {
      {"empty", {}, std::nullopt},
      {"64 states", sixty_four, std::nullopt},
      {"65 states", sixty_five, Error::TooManyActions},
      {"two generations",
       {for_snapshot(kProfile, kTab, {kInstall, 1}), for_snapshot(kProfile, kTab, {kInstall, 2})},
       std::nullopt},
      {"two installations",
       {for_snapshot(kProfile, kTab, {kInstall, 1}), for_snapshot(kProfile, kTab, {kOtherInstall, 1})},
       std::nullopt},
      {"same running instance",
       {for_snapshot(kProfile, kTab, {kInstall, 1}), for_snapshot(kProfile, kTab, {kInstall, 1})},
       Error::InvalidSnapshot},
      {"other profile", {for_snapshot(kOtherProfile, kTab, {kInstall, 1})}, Error::InvalidSnapshot},
      {"other tab", {for_snapshot(kProfile, kOtherTab, {kInstall, 1})}, Error::InvalidSnapshot},
      {"no tab", {for_snapshot(kProfile, std::nullopt, {kInstall, 1})}, Error::InvalidSnapshot},
  };
  for (auto& c : cases) {
    const auto count = c.states.size();
    const auto snapshot = ExtensionActionSnapshot::create(kProfile, kTab, 12, std::move(c.states));
    if (c.error) {
      ASSERT_FALSE(snapshot.has_value()) << c.name;
      EXPECT_EQ(snapshot.error(), *c.error) << c.name;
    } else {
      ASSERT_TRUE(snapshot.has_value()) << c.name;
      EXPECT_EQ(snapshot->states.size(), count) << c.name;
      EXPECT_EQ(snapshot->projection_revision, 12u) << c.name;
    }
  }
}

}  // namespace
}  // namespace corvane_core::extensions::action
