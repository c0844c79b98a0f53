#pragma once
// The kinds of the actor's commands. The number of a kind is its tag: the queue, the timer thread and the
// shell compare kinds by it, so the enumerators keep the order and values below for good.
//
// Besides the names, this file holds the rules that depend on the kind alone: which kinds an operation may
// wrap, which are status queries, and which engine-event kinds must be delivered. The rules that also look at
// a payload (flag bytes, coalescing and retention keys) are in command.hpp.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace corvane_app::actor {

enum class CommandKind : std::uint8_t {
  OpenTabSwitcher = 0,
  ControlTabSwitcher = 1,
  ShowTabSwitcher = 2,
  CaptureNextTabPreview = 3,
  TabPreviewCaptured = 4,
  TabPreview = 5,
  SubmitWorkDocument = 6,
  WorkChanged = 7,
  WorkEnvironmentChanged = 8,
  AttachRetainedWork = 9,
  ResourceCall = 10,
  ImportMedia = 11,
  DownloadCall = 12,
  HistoryCall = 13,
  BrowsingDataCall = 14,
  BookmarkCall = 15,
  PageSource = 16,
  TabHistoryList = 17,
  GoToHistoryEntry = 18,
  ExportBrowserData = 19,
  TiroCall = 20,
  TiroCallResult = 21,
  TiroLibraryCall = 22,
  TiroLibraryCallResult = 23,
  CapturePage = 24,
  CapturePageResult = 25,
  ImageVisibilityCall = 26,
  ImageVisibilityCallResult = 27,
  TimeCall = 28,
  ZoomCall = 29,
  TimeCallResult = 30,
  SetAppActive = 31,
  SetSystemAwake = 32,
  MemoryPressure = 33,
  FocusControl = 34,
  FocusDeadline = 35,
  TabAudioDeadline = 36,
  VisitTitleDeadline = 37,
  ImportDestination = 38,
  ImportIntoSpace = 39,
  AttachNotesService = 40,
  NoteCall = 41,
  WorkAttemptSettled = 42,
  WorkBrowserRequest = 43,
  WorkJournalEvent = 44,
  Pump = 45,
  Operation = 46,
  TabsBootstrap = 47,
  NewTab = 48,
  ActivateTab = 49,
  CloseTab = 50,
  MoveTabToRoot = 51,
  AddWebApp = 52,
  RemoveWebApp = 53,
  RenameFocusedProfile = 54,
  CreateProfile = 55,
  SwitchProfile = 56,
  RenameProfile = 57,
  SetProfileIcon = 58,
  ProfileAvatarPhoto = 59,
  Profiles = 60,
  NavigateTab = 61,
  ReloadTab = 62,
  AnswerPageRequest = 63,
  AnswerHttpAuth = 64,
  AllowCertificateException = 65,
  AllowBlockedNavigation = 66,
  DismissNavigationFailure = 67,
  GoBack = 68,
  GoForward = 69,
  SplitWithTab = 70,
  Unsplit = 71,
  LeaveSplit = 72,
  ArrangeTab = 73,
  EditSpaces = 74,
  WindowResized = 75,
  WindowFocusChanged = 76,
  ShowPagePermissionPrompt = 77,
  StopMediaCapture = 78,
  SetTabMuted = 79,
  ControlMediaPlayer = 80,
  SetSidebarWidth = 81,
  SetSidebarHidden = 82,
  SidebarPeek = 83,
  PositionChrome = 84,
  SetPermissionCardHost = 85,
  SetChromeModal = 86,
  PresentPrivilegedPage = 87,
  OpenWorkPane = 88,
  SetWorkPaneRect = 89,
  CloseWorkPane = 90,
  PrivilegedPageReturned = 91,
  TabDragOver = 92,
  DropTabIntoSplit = 93,
  DividerGrab = 94,
  DividerDrag = 95,
  DividerRelease = 96,
  RunCommandId = 97,
  ExtensionToolbarAction = 98,
  AnswerPagePermissionPrompt = 99,
  PagePermissionDecision = 100,
  PagePermissionStored = 101,
  PagePermissionDeadline = 102,
  CommitWebExtension = 103,
  OpenWebExtensionOptions = 104,
  AnswerWebExtensionAccess = 105,
  ExtensionMutation = 106,
  ExtensionStoreButton = 107,
  WebExtensionTarget = 108,
  WebExtensionStatus = 109,
  SearchSuggestionsEnded = 110,
  SearchSuggestions = 111,
  SuggestAddress = 112,
  LauncherSearch = 113,
  CancelLauncherSearch = 114,
  OverlayDismissed = 115,
  OpenLauncherResult = 116,
  OpenTypedInput = 117,
  PageFind = 118,
  OpenUrls = 119,
  SetPreference = 120,
  SetWorkScreenshots = 121,
  DeleteProfile = 122,
  UpdateBlockerConfig = 123,
  SetBlockerEnabled = 124,
  ElementPicker = 125,
  ChangeBlockerSite = 126,
  UpdateFocusedBlockerConfig = 127,
  RefreshBlockerSources = 128,
  SitePermissions = 129,
  SetSitePermission = 130,
  PatchPagePermissions = 131,
  StoreOperationSettled = 132,
  ContentPolicyStatus = 133,
  BlockerStatistics = 134,
  FocusedContentPolicyStatus = 135,
  WorkProfileBinding = 136,
  TabMetadata = 137,
  WindowTabs = 138,
  OpenTab = 139,
  AttachFaviconProber = 140,
  ProbeFavicons = 141,
  FaviconProbeResult = 142,
  FaviconProbeFinished = 143,
  FaviconDeadline = 144,
  PresentationRetryDeadline = 145,
  PresentationVerdict = 146,
  TabDeadline = 147,
  SettleViews = 148,
  ProfileDeletionProgress = 149,
  ContentPolicyCompiled = 150,
  BlockerSitesResult = 151,
  ContentPolicyHoldDeadline = 152,
  ContentPolicyStartupDeadline = 153,
  ContentPolicyDeadline = 154,
  ContentPolicyChanged = 155,
  ProfileDeletionDeadline = 156,
  StoreReadResult = 157,
  SessionSaveDeadline = 158,
  MaintenanceDeadline = 159,
  EngineEvent = 160,
  Shutdown = 161,
};

inline constexpr std::size_t kCommandKindCount = 162;

// The kind's name as the command table writes it ("OpenTabSwitcher").
std::string_view to_string(CommandKind kind) noexcept;

// The kind of a tag, or none for a number past the last kind.
std::optional<CommandKind> command_kind_from_tag(std::uint8_t tag) noexcept;

// Whether an `Operation` may wrap a command of this kind (49 kinds).
bool operation_capable(CommandKind kind) noexcept;

// Whether the kind is handled only inside an `Operation`; posted on its own it does nothing.
bool operation_only(CommandKind kind) noexcept;

// The status queries: refused outright once the queue holds its ordinary limit.
bool status_query(CommandKind kind) noexcept;

// Engine events: the engine host's 70 event kinds, and the ones that must be delivered.
inline constexpr std::size_t kEngineEventKindCount = 70;
bool engine_event_must_deliver(std::uint8_t event_kind) noexcept;

}  // namespace corvane_app::actor
