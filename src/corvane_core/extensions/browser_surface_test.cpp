#include "corvane_core/extensions/browser_surface.hpp"

#include <string>

#include <gtest/gtest.h>

namespace corvane_core::extensions::browser_surface {
namespace {

using Error = ExtensionBrowserSurfaceError;
using Kind = ExtensionBrowserRequestKind;

ItemId item(unsigned n) {
  return ItemId(static_cast<unsigned __int128>(n));
}
const ProfileId kProfile(static_cast<unsigned __int128>(1));

ExtensionBrowserTab tab(unsigned n) {
  auto made = ExtensionBrowserTab::from_snapshot(nullptr, item(n), true, "Tab", nullptr, false, false);
  EXPECT_TRUE(made.has_value());
  return *made;
}

std::vector<ExtensionBrowserTab> tabs(unsigned first, unsigned count) {
  std::vector<ExtensionBrowserTab> out;
  for (unsigned i = 0; i < count; ++i) out.push_back(tab(first + i));
  return out;
}

ExtensionBrowserWindow window(WindowId id, std::vector<ExtensionBrowserTab> list, bool incognito = false) {
  auto made = ExtensionBrowserWindow::create(id, incognito, std::nullopt, std::move(list));
  EXPECT_TRUE(made.has_value());
  return *made;
}

SharedText text(std::string value) {
  return std::make_shared<const std::string>(std::move(value));
}

TEST(BrowserTab, ChecksTitleThenAddressAndStartsQuiet) {
  const auto url = corvane_url::Url::parse("https://example.com/a");
  ASSERT_TRUE(url.has_value());
  const auto made = ExtensionBrowserTab::from_snapshot(nullptr, item(1), true, "Example", &*url, true, true);
  ASSERT_TRUE(made.has_value());
  EXPECT_EQ(made->id, item(1));
  EXPECT_EQ(*made->title, "Example");
  ASSERT_TRUE(made->url);
  EXPECT_EQ(*made->url, "https://example.com/a");
  EXPECT_TRUE(made->has_view);
  EXPECT_TRUE(made->adopted);
  EXPECT_TRUE(made->pinned);
  EXPECT_FALSE(made->muted);
  EXPECT_FALSE(made->audible);

  const auto internal = corvane_url::Url::parse("http://corvane.localhost/");
  ASSERT_TRUE(internal.has_value());
  EXPECT_EQ(ExtensionBrowserTab::from_snapshot(nullptr, item(1), true, "A", &*internal, false, false).error(),
            Error::InvalidTabUrl);
  EXPECT_EQ(ExtensionBrowserTab::from_snapshot(nullptr, item(1), true, "", &*internal, false, false).error(),
            Error::InvalidTabTitle);
  EXPECT_EQ(ExtensionBrowserTab::from_snapshot(nullptr, item(1), true, "a\tb", nullptr, false, false).error(),
            Error::InvalidTabTitle);
  EXPECT_EQ(to_string(Error::InvalidTabTitle), "invalid tab title");
}

TEST(BrowserTab, SharesTheTextsOfAnUnchangedPreviousTab) {
  const auto url = corvane_url::Url::parse("https://example.com/");
  const auto moved = corvane_url::Url::parse("https://example.com/next");
  ASSERT_TRUE(url.has_value() && moved.has_value());
  const auto first = ExtensionBrowserTab::from_snapshot(nullptr, item(1), true, "Same", &*url, false, false);
  ASSERT_TRUE(first.has_value());

  const auto same = ExtensionBrowserTab::from_snapshot(&*first, item(1), true, "Same", &*url, false, false);
  ASSERT_TRUE(same.has_value());
  EXPECT_EQ(same->title.get(), first->title.get());
  EXPECT_EQ(same->url.get(), first->url.get());

  const auto changed =
      ExtensionBrowserTab::from_snapshot(&*first, item(1), true, "Other", &*moved, false, false);
  ASSERT_TRUE(changed.has_value());
  EXPECT_NE(changed->title.get(), first->title.get());
  EXPECT_EQ(*changed->title, "Other");
  EXPECT_EQ(*changed->url, "https://example.com/next");

  const auto no_address =
      ExtensionBrowserTab::from_snapshot(&*first, item(1), true, "Same", nullptr, false, false);
  ASSERT_TRUE(no_address.has_value());
  EXPECT_FALSE(no_address->url);
  EXPECT_EQ(no_address->title.get(), first->title.get());
}

TEST(BrowserWindow, ChecksInOrder) {
  std::vector<ExtensionBrowserTab> duplicated = {tab(1), tab(2), tab(1)};
  // The identity comes first, even when the tabs are broken too.
  EXPECT_EQ(ExtensionBrowserWindow::create(0, false, item(9), duplicated).error(),
            Error::InvalidWindowIdentity);
  EXPECT_EQ(ExtensionBrowserWindow::create(1, false, item(9), tabs(1, 1025)).error(), Error::TooManyTabs);
  EXPECT_EQ(ExtensionBrowserWindow::create(1, false, item(9), duplicated).error(), Error::DuplicateTab);
  EXPECT_EQ(ExtensionBrowserWindow::create(1, false, item(9), tabs(1, 3)).error(), Error::ActiveTabMissing);

  const auto full = ExtensionBrowserWindow::create(5, true, item(1024), tabs(1, 1024));
  ASSERT_TRUE(full.has_value());
  EXPECT_EQ(full->window, 5u);
  EXPECT_TRUE(full->incognito);
  EXPECT_EQ(full->active, item(1024));
  EXPECT_EQ(full->tabs.size(), 1024u);
  EXPECT_TRUE(ExtensionBrowserWindow::create(1, false, std::nullopt, {}).has_value());
}

TEST(BrowserSurface, EmptySurfaceIsValid) {
  const auto surface = ExtensionBrowserSurface::create(kProfile, 4, std::nullopt, {});
  ASSERT_TRUE(surface.has_value());
  EXPECT_TRUE(surface->windows.empty());
  EXPECT_EQ(surface->generation, 4u);
  EXPECT_EQ(surface->profile, kProfile);
}

TEST(BrowserSurface, RefusesBrokenSurfaces) {
  struct Case {
    const char* name;
    std::optional<WindowId> focused;
    std::vector<ExtensionBrowserWindow> windows;
    std::optional<Error> error;
  };
  std::vector<ExtensionBrowserWindow> sixty_five;
  for (WindowId w = 1; w <= 65; ++w) sixty_five.push_back(window(w, {}));
  std::vector<ExtensionBrowserWindow> sixty_four(sixty_five.begin(), sixty_five.end() - 1);
  Case cases[] = {
      {"65 windows", std::nullopt, sixty_five, Error::TooManyWindows},
      {"64 windows", 64, sixty_four, std::nullopt},
      {"same window twice",
       std::nullopt,
       {window(1, tabs(1, 1)), window(1, tabs(2, 1))},
       Error::DuplicateWindow},
      {"mixed privacy", std::nullopt, {window(1, {}), window(2, {}, true)}, Error::MixedPrivacyClass},
      {"all private", 2, {window(1, {}, true), window(2, {}, true)}, std::nullopt},
      {"600 and 600 tabs",
       std::nullopt,
       {window(1, tabs(1, 600)), window(2, tabs(601, 600))},
       Error::TooManyTabs},
      {"600 and 424 tabs", 1, {window(1, tabs(1, 600)), window(2, tabs(601, 424))}, std::nullopt},
      {"tab in two windows",
       std::nullopt,
       {window(1, tabs(1, 2)), window(2, tabs(2, 2))},
       Error::DuplicateTab},
      {"focused missing", 3, {window(1, {}), window(2, {})}, Error::FocusedWindowMissing},
      // The walk meets the duplicate window before the focused check.
      {"duplicate before focus", 3, {window(1, {}), window(1, {})}, Error::DuplicateWindow},
  };
  for (auto& c : cases) {
    const auto surface = ExtensionBrowserSurface::create(kProfile, 1, c.focused, std::move(c.windows));
    if (c.error) {
      ASSERT_FALSE(surface.has_value()) << c.name;
      EXPECT_EQ(surface.error(), *c.error) << c.name;
    } else {
      EXPECT_TRUE(surface.has_value()) << c.name;
    }
  }
}

TEST(BrowserRequest, ChecksOnlyTheAddressesItCarries) {
  const std::string long_address = "https://example.com/" + std::string(8193 - 20, 'a');
  ASSERT_EQ(long_address.size(), 8193u);
  const std::string longest = long_address.substr(0, 8192);
  struct Case {
    const char* name;
    Kind kind;
    bool accepted;
  };
  Case cases[] = {
      {"open without address", {Kind::OpenTab{nullptr, true, std::nullopt}}, true},
      {"open with address", {Kind::OpenTab{text("https://example.com/"), false, 2}}, true},
      {"open internal", {Kind::OpenTab{text("http://ipc.localhost/"), false, std::nullopt}}, false},
      {"load 8192 bytes", {Kind::LoadUrl{item(1), text(longest)}}, true},
      {"load 8193 bytes", {Kind::LoadUrl{item(1), text(long_address)}}, false},
      {"load javascript", {Kind::LoadUrl{item(1), text("javascript:alert(1)")}}, false},
      {"load without address", {Kind::LoadUrl{item(1), nullptr}}, false},
      {"sign-in address", {Kind::SignInAddress{AuthTabCleanupPermit::granted(), text("about:blank")}}, true},
      {"sign-in text", {Kind::SignInAddress{AuthTabCleanupPermit::granted(), text("not an address")}}, false},
      {"activate", {Kind::ActivateTab{item(1)}}, true},
      {"extension page", {Kind::OpenExtensionPage{ExtensionInstallId(), "javascript:x"}}, true},
      {"zoom", {Kind::SetZoom{item(1), true, 1000}}, true},
      {"move", {Kind::MoveTabs{{item(1), item(2)}, 3, 0}}, true},
  };
  for (auto& c : cases) {
    const auto index = c.kind.value.index();
    const auto request =
        ExtensionBrowserRequest::create(kProfile, (std::uint64_t{1} << 63) | 5, std::move(c.kind));
    EXPECT_EQ(request.has_value(), c.accepted) << c.name;
    if (request) {
      EXPECT_EQ(request->profile, kProfile);
      EXPECT_EQ(request->request_id, (std::uint64_t{1} << 63) | 5);
      EXPECT_EQ(request->kind.value.index(), index);
    }
  }
}

TEST(AuthTabCleanupPermit, CopiesShareOneCellThatStartsSet) {
  const auto permit = AuthTabCleanupPermit::granted();
  const auto copy = permit;
  EXPECT_TRUE(copy.is_set());
  permit.set(false);
  EXPECT_FALSE(copy.is_set());
  EXPECT_TRUE(copy.shares_cell_with(permit));
  EXPECT_FALSE(AuthTabCleanupPermit::granted().shares_cell_with(permit));
}

}  // namespace
}  // namespace corvane_core::extensions::browser_surface
