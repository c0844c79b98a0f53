#include "corvane_core/ports/engine_event.hpp"

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace corvane_core::ports::engine_event {
namespace {

const ItemId kTab(static_cast<unsigned __int128>(0x7AB));
const ProfileId kProfile(static_cast<unsigned __int128>(0x9F0));

// An event of the given kind with every field at its default.
template <std::size_t... I>
EngineEventRecord blank_of(std::size_t kind, std::index_sequence<I...>) {
  using Make = EngineEventRecord (*)();
  static constexpr std::array<Make, sizeof...(I)> kMakers = {
      +[] { return EngineEventRecord{EngineEventRecord::Value(std::in_place_index<I>)}; }...};
  return kMakers.at(kind)();
}
EngineEventRecord blank(std::size_t kind) {
  return blank_of(kind, std::make_index_sequence<kEventKindCount>{});
}

TEST(EngineEventKinds, EveryKindHasItsNumberAndName) {
  const std::array<std::string_view, kEventKindCount> names = {
      "HostStarted",
      "ProfilePrepared",
      "ContentPolicySettled",
      "UserContentSettled",
      "ExtensionBrowserRequest",
      "ExtensionRequestAttachment",
      "ViewCloseRequested",
      "ExtensionPageState",
      "ToolbarActionSettled",
      "ToolbarActionRejected",
      "ToolbarActionInvalidated",
      "ExtensionStartFailed",
      "ExtensionAccessPrompt",
      "ExtensionAccessRemoved",
      "ExtensionDataRequest",
      "ExtensionDataInterest",
      "ExtensionActionCommand",
      "TitleChanged",
      "UrlCommitted",
      "DocumentCommitted",
      "CommitAnnounced",
      "NavigationRefused",
      "NavigationFailed",
      "ZoomSettled",
      "ZoomGesture",
      "HistoryCommandFailed",
      "LoadingChanged",
      "BlockerCountsChanged",
      "MediaCaptureChanged",
      "PageRequestSettled",
      "AudioPlayingChanged",
      "MediaPlayerChanged",
      "FullscreenExited",
      "FaviconDiscovered",
      "FaviconRasterized",
      "FaviconCandidates",
      "FaviconChanged",
      "AgentFavicon",
      "DiscardProbeAnswer",
      "ViewDiscarded",
      "DiscardRefused",
      "TabReplanRequested",
      "PageMemorySample",
      "HistoryFlagsChanged",
      "HistoryEntries",
      "NativeTabAdopted",
      "PageCloseRequested",
      "MediaReturnRequested",
      "PopupBlocked",
      "ExternalAppRequested",
      "FocusBlockedNavigation",
      "NavigationBlocked",
      "DownloadTabReleased",
      "OpenUrlInNewTab",
      "PagePermissionRequested",
      "HttpAuthRequested",
      "HttpAuthWithdrawn",
      "DownloadPrompt",
      "DownloadFinished",
      "InsecureAutofillConfirmation",
      "ReservedViewText60",
      "ViewFailed",
      "ViewsWithdrawn",
      "ViewEnded",
      "ReservedViewText64",
      "PageSourceReady",
      "FindResult",
      "StorePageMessage",
      "SplitTreeChanged",
      "UiCommand",
  };
  for (std::size_t kind = 0; kind < kEventKindCount; ++kind) {
    EXPECT_EQ(static_cast<std::size_t>(blank(kind).kind()), kind);
    EXPECT_EQ(to_string(static_cast<EventKind>(kind)), names[kind]) << kind;
  }
  EXPECT_EQ(to_string(static_cast<EventKind>(kEventKindCount)), "");
}

TEST(EngineEventKinds, APayloadBuildsTheKindOfItsName) {
  struct Case {
    EngineEventRecord event;
    EventKind kind;
  };
  std::vector<Case> cases;
  cases.push_back({{HostStarted{}}, EventKind::HostStarted});
  cases.push_back({{UserContentSettled{}}, EventKind::UserContentSettled});
  cases.push_back({{ExtensionDataInterest{}}, EventKind::ExtensionDataInterest});
  cases.push_back({{UrlCommitted{"https://example.org/", kTab}}, EventKind::UrlCommitted});
  cases.push_back({{AgentFavicon{}}, EventKind::AgentFavicon});
  cases.push_back({{HistoryEntries{}}, EventKind::HistoryEntries});
  cases.push_back({{PagePermissionRequested{}}, EventKind::PagePermissionRequested});
  cases.push_back({{ViewsWithdrawn{}}, EventKind::ViewsWithdrawn});
  cases.push_back({{SplitTreeChanged{}}, EventKind::SplitTreeChanged});
  cases.push_back({{UiCommand{}}, EventKind::UiCommand});
  for (const auto& c : cases) {
    EXPECT_EQ(c.event.kind(), c.kind) << to_string(c.kind);
  }
}

TEST(EngineEventKinds, TheMustDeliverSet) {
  const std::vector<std::size_t> must = {0,  1,  2,  3,  4,  5,  6,  7,  10, 18, 19, 20, 21, 22, 23, 25, 28,
                                         30, 32, 39, 40, 45, 46, 52, 54, 55, 56, 57, 58, 59, 61, 62, 63, 68};
  std::vector<std::size_t> found;
  for (std::size_t kind = 0; kind < kEventKindCount; ++kind) {
    if (must_deliver(static_cast<EventKind>(kind))) found.push_back(kind);
  }
  EXPECT_EQ(found, must);
  EXPECT_FALSE(must_deliver(static_cast<EventKind>(kEventKindCount)));
}

TEST(EngineEventKeys, SubjectAndNumberByKind) {
  const Ulid tab = kTab.ulid();
  const Ulid profile = kProfile.ulid();
  struct Case {
    const char* name;
    EngineEventRecord event;
    std::optional<Ulid> subject;
    std::uint64_t number;
  };
  std::vector<Case> cases;
  cases.push_back({"engine ready", {HostStarted{}}, std::nullopt, 0});
  cases.push_back({"profile ready", {ProfilePrepared{kProfile}}, profile, 0});
  cases.push_back({"policy: profile and revision",
                   {ContentPolicySettled{7, kProfile, ContentPolicyState::NoneInForce, 2, 5}},
                   profile,
                   7});
  cases.push_back({"user content of a profile", {UserContentSettled{4, {}, kProfile}}, profile, 0});
  cases.push_back(
      {"user content of the global owner", {UserContentSettled{4, {}, std::nullopt}}, std::nullopt, 0});
  extensions::browser_surface::ExtensionBrowserRequest request;
  request.profile = kProfile;
  cases.push_back({"browser request", {ExtensionBrowserRequest{request}}, profile, 0});
  cases.push_back({"extension tab closes: the tab", {ViewCloseRequested{kProfile, kTab}}, tab, 0});
  cases.push_back({"extension page state: the tab",
                   {ExtensionPageState{true, false, false, "T", kProfile, kTab}},
                   tab,
                   0});
  cases.push_back({"actions changed", {ToolbarActionInvalidated{kProfile}}, profile, 0});
  cases.push_back({"empty access prompt", {ExtensionAccessPrompt{}}, std::nullopt, 0});
  cases.push_back({"access prompt",
                   {ExtensionAccessPrompt{std::make_shared<const ExtensionAccessPromptRecord>(
                       ExtensionAccessPromptRecord{kProfile, nullptr, 9})}},
                   profile,
                   0});
  cases.push_back({"shortcut: the profile, not the active tab",
                   {ExtensionActionCommand{kProfile, {}, 3, kTab}},
                   profile,
                   0});
  cases.push_back({"title", {TitleChanged{"T", kTab}}, tab, 0});
  cases.push_back({"commit", {UrlCommitted{"https://a.example/", kTab}}, tab, 0});
  cases.push_back({"document", {DocumentCommitted{"https://a.example/", 12, kTab}}, tab, 0});
  cases.push_back({"announced", {CommitAnnounced{"https://a.example/", 12, kTab}}, tab, 0});
  cases.push_back({"refused", {NavigationRefused{kTab, 12}}, tab, 0});
  cases.push_back({"zoom", {ZoomSettled{3, true, 1.25, kTab}}, tab, 0});
  cases.push_back({"media report", {MediaPlayerChanged{kTab, nullptr}}, tab, 0});
  cases.push_back({"agent favicon", {AgentFavicon{"https://a.example/", "AAAA", kProfile}}, profile, 0});
  cases.push_back({"discard probe: the tab", {DiscardProbeAnswer{kProfile, kTab, 1, true}}, tab, 0});
  cases.push_back({"discarded: the tab", {ViewDiscarded{5, kTab, kProfile}}, tab, 0});
  cases.push_back({"memory sample: the tab", {PageMemorySample{1 << 20, kTab, kProfile}}, tab, 0});
  cases.push_back({"adopted: the opener", {NativeTabAdopted{nullptr, kTab, ItemId(), true}}, tab, 0});
  cases.push_back(
      {"permission request: the tab", {PagePermissionRequested{kProfile, kTab, 1, 2, nullptr}}, tab, 0});
  cases.push_back({"view failed: the tab", {ViewFailed{kTab, kProfile}}, tab, 0});
  cases.push_back({"views withdrawn: the profile", {ViewsWithdrawn{{kTab}, kProfile}}, profile, 0});
  cases.push_back(
      {"split tree: the window", {SplitTreeChanged{42, split::Pane::leaf(kTab)}}, std::nullopt, 42});
  cases.push_back({"ui command", {UiCommand{"url.focus", kTab}}, tab, 0});
  for (const auto& c : cases) {
    EXPECT_EQ(subject(c.event), c.subject) << c.name;
    EXPECT_EQ(number(c.event), c.number) << c.name;
  }
}

TEST(EngineEventKeys, EveryViewEventIsAboutItsTab) {
  // From the title onwards every kind names one view, but the agent favicon (a profile), the withdrawn views
  // (a profile) and the split tree (a window).
  for (std::size_t kind = 17; kind < kEventKindCount; ++kind) {
    const auto event = blank(kind);
    const auto about = subject(event);
    if (kind == 37 || kind == 62) {
      EXPECT_EQ(about, ProfileId().ulid()) << kind;
    } else if (kind == 68) {
      EXPECT_EQ(about, std::nullopt);
    } else {
      EXPECT_EQ(about, ItemId().ulid()) << kind;
    }
    if (kind != 68) {
      EXPECT_EQ(number(event), 0U) << kind;
    }
  }
}

TEST(EngineEventText, OutcomeAndReasonNames) {
  EXPECT_EQ(to_string(UserContentOutcome::Applied), "Applied");
  EXPECT_EQ(to_string(UserContentOutcome::StaleGeneration), "StaleGeneration");
  EXPECT_EQ(to_string(UserContentOutcome::UnsupportedPlatform), "UnsupportedPlatform");
  const std::array<std::string_view, 13> reasons = {
      "InvalidRequest",     "RuntimeUnavailable",    "RuntimeSuperseded",     "TabUnavailable",
      "TabDiscarded",       "ActionUnavailable",     "ActionDisabled",        "CapacityExceeded",
      "PopupUnavailable",   "PopupCapacityExceeded", "NativeAdmissionFailed", "ShuttingDown",
      "UnsupportedPlatform"};
  for (std::size_t reason = 0; reason < reasons.size(); ++reason) {
    EXPECT_EQ(to_string(static_cast<ToolbarActionReason>(reason)), reasons[reason]) << reason;
  }
}

}  // namespace
}  // namespace corvane_core::ports::engine_event
