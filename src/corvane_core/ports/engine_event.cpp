#include "corvane_core/ports/engine_event.hpp"

#include <array>
#include <concepts>
#include <type_traits>

namespace corvane_core::ports::engine_event {

namespace {

constexpr std::array<std::string_view, kEventKindCount> kKindNames = {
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

// The must-deliver kinds as inclusive ranges.
struct KindRange {
  std::uint8_t first;
  std::uint8_t last;
};
constexpr std::array<KindRange, 13> kMustDeliver = {{{0, 7},
                                                     {10, 10},
                                                     {18, 23},
                                                     {25, 25},
                                                     {28, 28},
                                                     {30, 30},
                                                     {32, 32},
                                                     {39, 40},
                                                     {45, 46},
                                                     {52, 52},
                                                     {54, 59},
                                                     {61, 63},
                                                     {68, 68}}};

template <class P>
concept AboutView = requires(const P& payload) {
  { payload.view } -> std::convertible_to<ids::ItemId>;
};
template <class P>
concept AboutTab = requires(const P& payload) {
  { payload.tab } -> std::same_as<const ids::ItemId&>;
};
template <class P>
concept AboutProfile = requires(const P& payload) {
  { payload.profile } -> std::same_as<const ids::ProfileId&>;
};

// The profile a boxed record begins with; none when the box is empty.
template <class Box>
std::optional<Ulid> boxed_profile(const Box& box) noexcept {
  if (box == nullptr) return std::nullopt;
  return box->profile.ulid();
}

struct SubjectOf {
  std::optional<Ulid> operator()(const UserContentSettled& event) const noexcept {
    if (!event.profile) return std::nullopt;
    return event.profile->ulid();
  }
  std::optional<Ulid> operator()(const ExtensionBrowserRequest& event) const noexcept {
    return event.request.profile.ulid();
  }
  std::optional<Ulid> operator()(const ExtensionAccessPrompt& event) const noexcept {
    return boxed_profile(event.prompt);
  }
  std::optional<Ulid> operator()(const ExtensionAccessRemoved& event) const noexcept {
    return boxed_profile(event.removal);
  }
  std::optional<Ulid> operator()(const ExtensionDataRequest& event) const noexcept {
    return boxed_profile(event.request);
  }
  template <class P>
  std::optional<Ulid> operator()(const P& event) const noexcept {
    if constexpr (AboutView<P>) {
      return event.view.ulid();
    } else if constexpr (AboutTab<P>) {
      return event.tab.ulid();
    } else if constexpr (AboutProfile<P>) {
      return event.profile.ulid();
    } else {
      return std::nullopt;
    }
  }
};

}  // namespace

std::string_view to_string(EventKind kind) {
  const auto index = static_cast<std::size_t>(kind);
  return index < kKindNames.size() ? kKindNames[index] : std::string_view{};
}

std::string_view to_string(UserContentOutcome outcome) {
  switch (outcome) {
    case UserContentOutcome::Applied:
      return "Applied";
    case UserContentOutcome::ReservedScope:
      return "ReservedScope";
    case UserContentOutcome::StaleGeneration:
      return "StaleGeneration";
    case UserContentOutcome::TooManyScopes:
      return "TooManyScopes";
    case UserContentOutcome::InvalidContent:
      return "InvalidContent";
    case UserContentOutcome::TotalRetainedTooLarge:
      return "TotalRetainedTooLarge";
    case UserContentOutcome::ProcessBudgetExceeded:
      return "ProcessBudgetExceeded";
    case UserContentOutcome::ItemsRefused:
      return "ItemsRefused";
    case UserContentOutcome::UnsupportedPlatform:
      return "UnsupportedPlatform";
  }
  return {};
}

std::string_view to_string(ToolbarActionReason reason) {
  switch (reason) {
    case ToolbarActionReason::InvalidRequest:
      return "InvalidRequest";
    case ToolbarActionReason::RuntimeUnavailable:
      return "RuntimeUnavailable";
    case ToolbarActionReason::RuntimeSuperseded:
      return "RuntimeSuperseded";
    case ToolbarActionReason::TabUnavailable:
      return "TabUnavailable";
    case ToolbarActionReason::TabDiscarded:
      return "TabDiscarded";
    case ToolbarActionReason::ActionUnavailable:
      return "ActionUnavailable";
    case ToolbarActionReason::ActionDisabled:
      return "ActionDisabled";
    case ToolbarActionReason::CapacityExceeded:
      return "CapacityExceeded";
    case ToolbarActionReason::PopupUnavailable:
      return "PopupUnavailable";
    case ToolbarActionReason::PopupCapacityExceeded:
      return "PopupCapacityExceeded";
    case ToolbarActionReason::NativeAdmissionFailed:
      return "NativeAdmissionFailed";
    case ToolbarActionReason::ShuttingDown:
      return "ShuttingDown";
    case ToolbarActionReason::UnsupportedPlatform:
      return "UnsupportedPlatform";
  }
  return {};
}

bool must_deliver(EventKind kind) noexcept {
  const auto number = static_cast<std::uint8_t>(kind);
  for (const auto& range : kMustDeliver) {
    if (number >= range.first && number <= range.last) return true;
  }
  return false;
}

std::optional<Ulid> subject(const EngineEventRecord& event) noexcept {
  return std::visit(SubjectOf{}, event.value);
}

std::uint64_t number(const EngineEventRecord& event) noexcept {
  if (const auto* settled = event.get<ContentPolicySettled>()) return settled->revision;
  if (const auto* split = event.get<SplitTreeChanged>()) return split->window;
  return 0;
}

}  // namespace corvane_core::ports::engine_event
