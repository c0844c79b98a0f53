#pragma once
// The actor's command: one value of the tagged union of the 162 command kinds. Everything that changes or
// reads the browser state reaches the shell thread as a command, posted through the command queue
// (mailbox/command_queue.hpp). The variant's index is the kind's number, so `kind()` costs nothing and the
// queue, the timer thread and the shell compare kinds by it.
//
// A command is moved, never copied: the queue copies only must-deliver commands after a shutdown request
// (`retained_copy`), whose payloads share their large parts.
//
// The queue classes (must-deliver, status query, coalescing and retention keys) are decided here from the
// kind and, for a few kinds, a flag of the payload or the engine event's own kind.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "corvane_app/actor/command_kind.hpp"
#include "corvane_app/actor/command_payloads.hpp"

namespace corvane_app::actor {

struct Command {
  using Payload = std::variant<
      OpenTabSwitcher, ControlTabSwitcher, ShowTabSwitcher, CaptureNextTabPreview, TabPreviewCaptured,
      TabPreview, SubmitWorkDocument, WorkChanged, WorkEnvironmentChanged, AttachRetainedWork, ResourceCall,
      ImportMedia, DownloadCall, HistoryCall, BrowsingDataCall, BookmarkCall, PageSource, TabHistoryList,
      GoToHistoryEntry, ExportBrowserData, TiroCall, TiroCallResult, TiroLibraryCall, TiroLibraryCallResult,
      CapturePage, CapturePageResult, ImageVisibilityCall, ImageVisibilityCallResult, TimeCall, ZoomCall,
      TimeCallResult, SetAppActive, SetSystemAwake, MemoryPressure, FocusControl, FocusDeadline,
      TabAudioDeadline, VisitTitleDeadline, ImportDestination, ImportIntoSpace, AttachNotesService, NoteCall,
      WorkAttemptSettled, WorkBrowserRequest, WorkJournalEvent, Pump, Operation, TabsBootstrap, NewTab,
      ActivateTab, CloseTab, MoveTabToRoot, AddWebApp, RemoveWebApp, RenameFocusedProfile, CreateProfile,
      SwitchProfile, RenameProfile, SetProfileIcon, ProfileAvatarPhoto, Profiles, NavigateTab, ReloadTab,
      AnswerPageRequest, AnswerHttpAuth, AllowCertificateException, AllowBlockedNavigation,
      DismissNavigationFailure, GoBack, GoForward, SplitWithTab, Unsplit, LeaveSplit, ArrangeTab, EditSpaces,
      WindowResized, WindowFocusChanged, ShowPagePermissionPrompt, StopMediaCapture, SetTabMuted,
      ControlMediaPlayer, SetSidebarWidth, SetSidebarHidden, SidebarPeek, PositionChrome,
      SetPermissionCardHost, SetChromeModal, PresentPrivilegedPage, OpenWorkPane, SetWorkPaneRect,
      CloseWorkPane, PrivilegedPageReturned, TabDragOver, DropTabIntoSplit, DividerGrab, DividerDrag,
      DividerRelease, RunCommandId, ExtensionToolbarAction, AnswerPagePermissionPrompt,
      PagePermissionDecision, PagePermissionStored, PagePermissionDeadline, CommitWebExtension,
      OpenWebExtensionOptions, AnswerWebExtensionAccess, ExtensionMutation, ExtensionStoreButton,
      WebExtensionTarget, WebExtensionStatus, SearchSuggestionsEnded, SearchSuggestions, SuggestAddress,
      LauncherSearch, CancelLauncherSearch, OverlayDismissed, OpenLauncherResult, OpenTypedInput, PageFind,
      OpenUrls, SetPreference, SetWorkScreenshots, DeleteProfile, UpdateBlockerConfig, SetBlockerEnabled,
      ElementPicker, ChangeBlockerSite, UpdateFocusedBlockerConfig, RefreshBlockerSources, SitePermissions,
      SetSitePermission, PatchPagePermissions, StoreOperationSettled, ContentPolicyStatus, BlockerStatistics,
      FocusedContentPolicyStatus, WorkProfileBinding, TabMetadata, WindowTabs, OpenTab, AttachFaviconProber,
      ProbeFavicons, FaviconProbeResult, FaviconProbeFinished, FaviconDeadline, PresentationRetryDeadline,
      PresentationVerdict, TabDeadline, SettleViews, ProfileDeletionProgress, ContentPolicyCompiled,
      BlockerSitesResult, ContentPolicyHoldDeadline, ContentPolicyStartupDeadline, ContentPolicyDeadline,
      ContentPolicyChanged, ProfileDeletionDeadline, StoreReadResult, SessionSaveDeadline,
      MaintenanceDeadline, EngineEvent, Shutdown>;

  Payload payload;

  template <class P>
  requires std::is_constructible_v<Payload, P&&> &&(!std::is_same_v<std::remove_cvref_t<P>, Command>)
      Command(P&& payload_value)  // NOLINT(google-explicit-constructor): every payload is a command
      : payload(std::forward<P>(payload_value)) {}

  Command(Command&&) noexcept = default;
  Command& operator=(Command&&) noexcept = default;
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;
  ~Command() = default;

  CommandKind kind() const noexcept { return static_cast<CommandKind>(payload.index()); }

  template <class P>
  P* get() noexcept {
    return std::get_if<P>(&payload);
  }
  template <class P>
  const P* get() const noexcept {
    return std::get_if<P>(&payload);
  }
};

static_assert(std::variant_size_v<Command::Payload> == kCommandKindCount);
// Every command has the same small size: a payload larger than a few machine words is boxed or shared.
static_assert(sizeof(Command) <= 64);

// The kind's name ("OpenTabSwitcher").
inline std::string_view name(const Command& command) noexcept {
  return to_string(command.kind());
}

// --- Operations ----------------------------------------------------------------------------------------

inline constexpr std::size_t kMaxOperationIdBytes = 64;

// Wraps `inner` in an `Operation` when the id is 1 to 64 bytes and the inner kind may be wrapped; otherwise
// none, and both the id and the inner command are released.
std::optional<Command> make_operation(std::string operation_id, Command inner);

// --- Queue classes -------------------------------------------------------------------------------------

// Must-deliver commands get the higher queue limit, may evict a queued one with the same retention key, and
// are retained after a shutdown request. Flagged kinds (77, 84, 85, 86) only while their flag is clear;
// engine events by the event's own kind.
bool must_deliver(const Command& command) noexcept;

// Status queries are refused outright once the queue holds its ordinary limit.
bool is_status_query(const Command& command) noexcept;

// A coalescing or retention key: which key (the kind's number times 256 plus the engine event's or store
// read's own kind, or a flag, for the kinds that key by them; kinds that share one key share one family) and
// its fields. Two keys are equal when the family and every field are equal; an absent identifier equals only
// another absent one.
struct QueueKey {
  std::uint32_t family = 0;
  bool has_id = false;
  unsigned __int128 id = 0;
  std::uint64_t number = 0;

  friend bool operator==(const QueueKey&, const QueueKey&) = default;
};

// A newer command with an equal key replaces a queued one.
std::optional<QueueKey> coalescing_key(const Command& command) noexcept;

// Used for must-deliver commands when the queue is full and for retained copies after a shutdown request.
std::optional<QueueKey> retention_key(const Command& command) noexcept;

// A copy of a must-deliver command, sharing its large parts; none for any other command.
std::optional<Command> retained_copy(const Command& command);

}  // namespace corvane_app::actor
