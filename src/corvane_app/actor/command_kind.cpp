#include "corvane_app/actor/command_kind.hpp"

#include <array>
#include <initializer_list>

namespace corvane_app::actor {

namespace {

constexpr std::array<std::string_view, kCommandKindCount> kKindNames = {
    "OpenTabSwitcher",
    "ControlTabSwitcher",
    "ShowTabSwitcher",
    "CaptureNextTabPreview",
    "TabPreviewCaptured",
    "TabPreview",
    "SubmitWorkDocument",
    "WorkChanged",
    "WorkEnvironmentChanged",
    "AttachRetainedWork",
    "ResourceCall",
    "ImportMedia",
    "DownloadCall",
    "HistoryCall",
    "BrowsingDataCall",
    "BookmarkCall",
    "PageSource",
    "TabHistoryList",
    "GoToHistoryEntry",
    "ExportBrowserData",
    "TiroCall",
    "TiroCallResult",
    "TiroLibraryCall",
    "TiroLibraryCallResult",
    "CapturePage",
    "CapturePageResult",
    "ImageVisibilityCall",
    "ImageVisibilityCallResult",
    "TimeCall",
    "ZoomCall",
    "TimeCallResult",
    "SetAppActive",
    "SetSystemAwake",
    "MemoryPressure",
    "FocusControl",
    "FocusDeadline",
    "TabAudioDeadline",
    "VisitTitleDeadline",
    "ImportDestination",
    "ImportIntoSpace",
    "AttachNotesService",
    "NoteCall",
    "WorkAttemptSettled",
    "WorkBrowserRequest",
    "WorkJournalEvent",
    "Pump",
    "Operation",
    "TabsBootstrap",
    "NewTab",
    "ActivateTab",
    "CloseTab",
    "MoveTabToRoot",
    "AddWebApp",
    "RemoveWebApp",
    "RenameFocusedProfile",
    "CreateProfile",
    "SwitchProfile",
    "RenameProfile",
    "SetProfileIcon",
    "ProfileAvatarPhoto",
    "Profiles",
    "NavigateTab",
    "ReloadTab",
    "AnswerPageRequest",
    "AnswerHttpAuth",
    "AllowCertificateException",
    "AllowBlockedNavigation",
    "DismissNavigationFailure",
    "GoBack",
    "GoForward",
    "SplitWithTab",
    "Unsplit",
    "LeaveSplit",
    "ArrangeTab",
    "EditSpaces",
    "WindowResized",
    "WindowFocusChanged",
    "ShowPagePermissionPrompt",
    "StopMediaCapture",
    "SetTabMuted",
    "ControlMediaPlayer",
    "SetSidebarWidth",
    "SetSidebarHidden",
    "SidebarPeek",
    "PositionChrome",
    "SetPermissionCardHost",
    "SetChromeModal",
    "PresentPrivilegedPage",
    "OpenWorkPane",
    "SetWorkPaneRect",
    "CloseWorkPane",
    "PrivilegedPageReturned",
    "TabDragOver",
    "DropTabIntoSplit",
    "DividerGrab",
    "DividerDrag",
    "DividerRelease",
    "RunCommandId",
    "ExtensionToolbarAction",
    "AnswerPagePermissionPrompt",
    "PagePermissionDecision",
    "PagePermissionStored",
    "PagePermissionDeadline",
    "CommitWebExtension",
    "OpenWebExtensionOptions",
    "AnswerWebExtensionAccess",
    "ExtensionMutation",
    "ExtensionStoreButton",
    "WebExtensionTarget",
    "WebExtensionStatus",
    "SearchSuggestionsEnded",
    "SearchSuggestions",
    "SuggestAddress",
    "LauncherSearch",
    "CancelLauncherSearch",
    "OverlayDismissed",
    "OpenLauncherResult",
    "OpenTypedInput",
    "PageFind",
    "OpenUrls",
    "SetPreference",
    "SetWorkScreenshots",
    "DeleteProfile",
    "UpdateBlockerConfig",
    "SetBlockerEnabled",
    "ElementPicker",
    "ChangeBlockerSite",
    "UpdateFocusedBlockerConfig",
    "RefreshBlockerSources",
    "SitePermissions",
    "SetSitePermission",
    "PatchPagePermissions",
    "StoreOperationSettled",
    "ContentPolicyStatus",
    "BlockerStatistics",
    "FocusedContentPolicyStatus",
    "WorkProfileBinding",
    "TabMetadata",
    "WindowTabs",
    "OpenTab",
    "AttachFaviconProber",
    "ProbeFavicons",
    "FaviconProbeResult",
    "FaviconProbeFinished",
    "FaviconDeadline",
    "PresentationRetryDeadline",
    "PresentationVerdict",
    "TabDeadline",
    "SettleViews",
    "ProfileDeletionProgress",
    "ContentPolicyCompiled",
    "BlockerSitesResult",
    "ContentPolicyHoldDeadline",
    "ContentPolicyStartupDeadline",
    "ContentPolicyDeadline",
    "ContentPolicyChanged",
    "ProfileDeletionDeadline",
    "StoreReadResult",
    "SessionSaveDeadline",
    "MaintenanceDeadline",
    "EngineEvent",
    "Shutdown",
};

// A set of small numbers as 256 bits, built from ranges written as in the command table.
struct TagSet {
  std::array<std::uint64_t, 4> words{};
  struct Range {
    unsigned first;
    unsigned last;
  };
  constexpr TagSet(std::initializer_list<Range> ranges) {
    for (const auto range : ranges) {
      for (unsigned tag = range.first; tag <= range.last; ++tag)
        words[tag / 64] |= std::uint64_t{1} << (tag % 64);
    }
  }
  constexpr bool contains(unsigned tag) const noexcept {
    return tag < 256 && ((words[tag / 64] >> (tag % 64)) & 1U) != 0;
  }
};

constexpr TagSet kOperationCapable = {{18, 18},   {34, 34},   {48, 58},  {61, 74}, {78, 80},
                                      {87, 88},   {90, 90},   {93, 93},  {96, 99}, {116, 117},
                                      {120, 124}, {126, 128}, {130, 130}};
constexpr TagSet kOperationOnly = {{34, 34}, {98, 99}, {122, 124}, {126, 128}, {130, 130}};
constexpr TagSet kStatusQueries = {{129, 129}, {133, 136}};

unsigned tag_of(CommandKind kind) noexcept {
  return static_cast<unsigned>(kind);
}

}  // namespace

std::string_view to_string(CommandKind kind) noexcept {
  const auto tag = tag_of(kind);
  return tag < kKindNames.size() ? kKindNames[tag] : std::string_view{};
}

std::optional<CommandKind> command_kind_from_tag(std::uint8_t tag) noexcept {
  if (tag >= kCommandKindCount) return std::nullopt;
  return static_cast<CommandKind>(tag);
}

bool operation_capable(CommandKind kind) noexcept {
  return kOperationCapable.contains(tag_of(kind));
}

bool operation_only(CommandKind kind) noexcept {
  return kOperationOnly.contains(tag_of(kind));
}

bool status_query(CommandKind kind) noexcept {
  return kStatusQueries.contains(tag_of(kind));
}

}  // namespace corvane_app::actor
