#pragma once
// One event of the engine host. The engine reports what happens in the web views and to its profiles as
// events of 70 kinds (0 to 69); the desktop posts each (but the UI commands, which it runs itself) to the app
// actor as one `EngineEvent` command, and the shell's intake applies it.
//
// The record is a tagged union whose variant index is the kind number; the payloads are in
// `engine_event/profiles.hpp` (the engine, profiles and extensions) and `engine_event/views.hpp` (one view
// each). The command queue reads three things of an event without knowing its payload: whether its kind must
// be delivered, and the two fields its coalescing and retention keys are made of (`subject` and `number`).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "corvane_core/ports/engine_event/profiles.hpp"
#include "corvane_core/ports/engine_event/views.hpp"
#include "corvane_core/ulid.hpp"

namespace corvane_core::ports::engine_event {

inline constexpr std::uint8_t kEventKindCount = 70;

// The kinds by number, named as their payloads.
enum class EventKind : std::uint8_t {
  HostStarted,
  ProfilePrepared,
  ContentPolicySettled,
  UserContentSettled,
  ExtensionBrowserRequest,
  ExtensionRequestAttachment,
  ViewCloseRequested,
  ExtensionPageState,
  ToolbarActionSettled,
  ToolbarActionRejected,
  ToolbarActionInvalidated,
  ExtensionStartFailed,
  ExtensionAccessPrompt,
  ExtensionAccessRemoved,
  ExtensionDataRequest,
  ExtensionDataInterest,
  ExtensionActionCommand,
  TitleChanged,
  UrlCommitted,
  DocumentCommitted,
  CommitAnnounced,
  NavigationRefused,
  NavigationFailed,
  ZoomSettled,
  ZoomGesture,
  HistoryCommandFailed,
  LoadingChanged,
  BlockerCountsChanged,
  MediaCaptureChanged,
  PageRequestSettled,
  AudioPlayingChanged,
  MediaPlayerChanged,
  FullscreenExited,
  FaviconDiscovered,
  FaviconRasterized,
  FaviconCandidates,
  FaviconChanged,
  AgentFavicon,
  DiscardProbeAnswer,
  ViewDiscarded,
  DiscardRefused,
  TabReplanRequested,
  PageMemorySample,
  HistoryFlagsChanged,
  HistoryEntries,
  NativeTabAdopted,
  PageCloseRequested,
  MediaReturnRequested,
  PopupBlocked,
  ExternalAppRequested,
  FocusBlockedNavigation,
  NavigationBlocked,
  DownloadTabReleased,
  OpenUrlInNewTab,
  PagePermissionRequested,
  HttpAuthRequested,
  HttpAuthWithdrawn,
  DownloadPrompt,
  DownloadFinished,
  InsecureAutofillConfirmation,
  ReservedViewText60,
  ViewFailed,
  ViewsWithdrawn,
  ViewEnded,
  ReservedViewText64,
  PageSourceReady,
  FindResult,
  StorePageMessage,
  SplitTreeChanged,
  UiCommand,
};
// The kind's name ("HostStarted", "UrlCommitted", ...); empty for a number past the last kind.
std::string_view to_string(EventKind kind);

struct EngineEventRecord {
  using Value = std::variant<
      HostStarted, ProfilePrepared, ContentPolicySettled, UserContentSettled, ExtensionBrowserRequest,
      ExtensionRequestAttachment, ViewCloseRequested, ExtensionPageState, ToolbarActionSettled,
      ToolbarActionRejected, ToolbarActionInvalidated, ExtensionStartFailed, ExtensionAccessPrompt,
      ExtensionAccessRemoved, ExtensionDataRequest, ExtensionDataInterest, ExtensionActionCommand,
      TitleChanged, UrlCommitted, DocumentCommitted, CommitAnnounced, NavigationRefused, NavigationFailed,
      ZoomSettled, ZoomGesture, HistoryCommandFailed, LoadingChanged, BlockerCountsChanged,
      MediaCaptureChanged, PageRequestSettled, AudioPlayingChanged, MediaPlayerChanged, FullscreenExited,
      FaviconDiscovered, FaviconRasterized, FaviconCandidates, FaviconChanged, AgentFavicon,
      DiscardProbeAnswer, ViewDiscarded, DiscardRefused, TabReplanRequested, PageMemorySample,
      HistoryFlagsChanged, HistoryEntries, NativeTabAdopted, PageCloseRequested, MediaReturnRequested,
      PopupBlocked, ExternalAppRequested, FocusBlockedNavigation, NavigationBlocked, DownloadTabReleased,
      OpenUrlInNewTab, PagePermissionRequested, HttpAuthRequested, HttpAuthWithdrawn, DownloadPrompt,
      DownloadFinished, InsecureAutofillConfirmation, ReservedViewText60, ViewFailed, ViewsWithdrawn,
      ViewEnded, ReservedViewText64, PageSourceReady, FindResult, StorePageMessage, SplitTreeChanged,
      UiCommand>;

  Value value;

  EventKind kind() const noexcept { return static_cast<EventKind>(value.index()); }

  template <class T>
  const T* get() const noexcept {
    return std::get_if<T>(&value);
  }
};

static_assert(std::variant_size_v<EngineEventRecord::Value> == kEventKindCount);

// Whether an event of this kind must reach the shell even when the command queue is full or shutting down:
// the engine's readiness, the profile and extension events the shell settles state by (0 to 7, 10), commits,
// presentations, failures and zoom answers (18 to 23), failed history commands (25), capture, audio and
// fullscreen (28, 30, 32), discards (39, 40), adopted and closing tabs (45, 46, 52), the person's prompts
// (54 to 59), views that went away (61 to 63) and split trees (68).
bool must_deliver(EventKind kind) noexcept;

// The identifier an event is about, which its queue keys are made of: the view's tab for the events about one
// view, the profile for the profile and extension events (kind 3's is absent for the global owner), none for
// the engine's readiness and the split tree.
std::optional<Ulid> subject(const EngineEventRecord& event) noexcept;

// The second key field: the revision of kind 2, the window of kind 68; 0 for every other kind.
std::uint64_t number(const EngineEventRecord& event) noexcept;

}  // namespace corvane_core::ports::engine_event
