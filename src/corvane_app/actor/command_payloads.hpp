#pragma once
// The payload of each command kind, one struct per kind named as the kind, with the fields in the command
// table's order. Every payload stays within a few machine words: what is larger (a front-end call, a work
// document, an extension mutation, the inner command of an operation) sits in a heap box (`Box`) or a
// reference-counted shared value (`Shared`), so every command has the same small size.
//
// A payload owns what it carries. Dropping an unhandled command releases its box; a reply sender or a
// completion inside it is then released too and its waiter learns that no answer will come.
//
// The payloads of the must-deliver kinds are copyable (their large parts are shared, never boxed), because
// the queue keeps copies of them after a shutdown request; none of them carries a reply sender.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corvane_app/actor/command_carried.hpp"
#include "corvane_app/api/completions.hpp"
#include "corvane_app/reply.hpp"
#include "corvane_app/store_reads/outcome.hpp"
#include "corvane_base/deadline.hpp"
#include "corvane_core/capture.hpp"
#include "corvane_core/downloads/calls.hpp"
#include "corvane_core/http_auth.hpp"
#include "corvane_core/ids.hpp"
#include "corvane_core/image_visibility.hpp"
#include "corvane_core/item.hpp"
#include "corvane_core/notes.hpp"
#include "corvane_core/ports/engine_event.hpp"
#include "corvane_core/ports/notes.hpp"
#include "corvane_core/ports/store.hpp"
#include "corvane_core/resources/calls.hpp"
#include "corvane_core/resources/media_import.hpp"
#include "corvane_core/tiro.hpp"
#include "corvane_core/tiro_library.hpp"
#include "corvane_core/ulid.hpp"
#include "corvane_core/windows.hpp"
#include "corvane_ipc/bookmarks.hpp"
#include "corvane_ipc/history.hpp"
#include "corvane_ipc/media_player.records.hpp"
#include "corvane_ipc/tab_switcher.records.hpp"
#include "corvane_ipc/time.hpp"
#include "corvane_ipc/zoom.hpp"

namespace corvane_app::actor {

template <class T>
using Box = std::unique_ptr<T>;
template <class T>
using Shared = std::shared_ptr<T>;

using corvane_core::ids::ItemId;
using corvane_core::ids::ProfileId;
using corvane_core::ids::SpaceId;
using corvane_core::windows::WindowId;
using Deadline = corvane_base::Deadline;
// The 128-bit key a keyed timer deadline was armed with (a tab, a profile, a presentation).
using TimerKey = corvane_core::Ulid;
using Bytes = std::vector<std::uint8_t>;
// A reply sender travels boxed: the channel's sending end holds its completion inline, which is more than a
// command's share.
template <class T>
using ReplySender = Box<reply::Replier<T>>;

struct Point {
  double x = 0;
  double y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// The identity of one page-permission prompt.
struct PromptIdentity {
  ProfileId profile;
  ItemId tab;
  std::uint64_t navigation_serial = 0;
  friend bool operator==(const PromptIdentity&, const PromptIdentity&) = default;
};

// --- 0 to 9: tab switcher, previews, work ---------------------------------------------------------------

struct OpenTabSwitcher {
  std::uint8_t backwards = 0;
  std::uint8_t deferred = 0;
  std::uint64_t switcher_token = 0;
};
struct ControlTabSwitcher {
  std::uint64_t switcher_token = 0;
  Box<corvane_ipc::TabSwitcherAction> action;
};
struct ShowTabSwitcher {
  std::uint64_t switcher_token = 0;
};
struct CaptureNextTabPreview {};
struct TabPreviewCaptured {
  std::uint64_t capture_token = 0;
  Shared<const Bytes> image;  // none when the capture failed
};
struct TabPreview {
  WindowId window = 0;
  ItemId tab;
  std::uint64_t capture_token = 0;
  ReplySender<std::optional<Shared<const Bytes>>> reply;
};
struct SubmitWorkDocument {
  Shared<WorkDocument> document;
};
struct WorkChanged {
  std::string window;
};
struct WorkEnvironmentChanged {
  std::string window;
};
struct AttachRetainedWork {
  Shared<RetainedWork> work;
};

// --- 10 to 30: front-end calls and their store or engine results ----------------------------------------

struct ResourceCall {
  Shared<const corvane_core::resources::ResourceCall> call;
  api::ResourceCompletion completion;
  ProfileId expected_profile;
};
struct ImportMedia {
  Box<corvane_core::resources::MediaImport> import;
  api::ResourceCompletion completion;
  ProfileId expected_profile;
};
struct DownloadCall {
  Box<corvane_core::downloads::DownloadCall> call;
  Box<corvane_core::downloads::DownloadCompletion> completion;
  ProfileId expected_profile;
};
struct HistoryCall {
  Box<corvane_ipc::HistoryCall> call;
  api::HistoryCompletion completion;
  ProfileId expected_profile;
};
struct BrowsingDataCall {
  Shared<const BrowsingDataCallRecord> call;
  api::BrowsingDataCompletion completion;
  ProfileId expected_profile;
};
struct BookmarkCall {
  Box<corvane_ipc::BookmarkCall> call;
  api::BookmarkCompletion completion;
  ProfileId expected_profile;
};
struct PageSource {
  ItemId tab;
  api::SourceCompletion completion;
};
struct TabHistoryList {
  ItemId tab;
  api::HistoryListCompletion completion;
};
struct GoToHistoryEntry {
  struct Request {
    std::int32_t offset = 0;
    std::string expected_url;
    ItemId tab;
  };
  Box<Request> request;
};
struct ExportBrowserData {
  std::uint8_t export_kind = 0;
  api::ExportCompletion completion;
};
struct TiroCall {
  Box<corvane_core::tiro::TiroCall> call;
  api::TiroCompletion completion;
  ProfileId expected_profile;
};
struct TiroCallResult {
  Box<corvane_core::ports::store::TiroAnswer> result;
  api::TiroCompletion completion;
  ProfileId expected_profile;
};
struct TiroLibraryCall {
  Box<corvane_core::tiro_library::TiroLibraryCall> call;
  api::TiroLibraryCompletion completion;
  ProfileId expected_profile;
};
struct TiroLibraryCallResult {
  Box<corvane_core::ports::store::TiroLibraryAnswer> result;
  api::TiroLibraryCompletion completion;
  ProfileId expected_profile;
};
struct CapturePage {
  // The area, tab, profile and options of the capture.
  struct Request {
    corvane_core::capture::CaptureArea area = corvane_core::capture::CaptureArea::Visible;
    ItemId tab;
    ProfileId profile;
    Shared<const CaptureOptions> options;
  };
  Box<Request> request;
  api::CaptureCompletion completion;
};
struct CapturePageResult {
  Shared<const CaptureResult> result;
  api::CaptureCompletion completion;
  ProfileId expected_profile;
};
struct ImageVisibilityCall {
  Box<corvane_core::image_visibility::ImageVisibilityCall> call;
  api::ImageVisibilityCompletion completion;
  ProfileId expected_profile;
};
struct ImageVisibilityCallResult {
  Box<corvane_core::ports::store::ImageVisibilityAnswer> result;
  api::ImageVisibilityCompletion completion;
  ProfileId expected_profile;
};
struct TimeCall {
  Box<corvane_ipc::time::TimeCall> call;
  api::TimeCompletion completion;
  ProfileId expected_profile;
};
struct ZoomCall {
  Box<corvane_ipc::zoom::ZoomCall> call;
  api::ZoomCompletion completion;
  ProfileId expected_profile;
};
struct TimeCallResult {
  Shared<const TimeCallAnswer> result;
  api::TimeCompletion completion;
};

// --- 31 to 47: application state, deadlines, imports, notes, work, operations ---------------------------

struct SetAppActive {
  std::uint8_t active = 0;
};
struct SetSystemAwake {
  std::uint8_t awake = 0;
};
struct MemoryPressure {
  std::uint8_t level = 0;  // 0 normal, 1 warning, 2 critical
};
struct FocusControl {
  Shared<const FocusControlRequest> request;
};
struct FocusDeadline {};
struct TabAudioDeadline {};
struct VisitTitleDeadline {};
struct ImportDestination {
  api::ImportDestinationCompletion completion;
};
struct ImportIntoSpace {
  struct Request {
    ProfileId profile;
    SpaceId space;
    Shared<ImportedItems> items;
  };
  Box<Request> request;
  api::ImportCompletion completion;
};
struct AttachNotesService {
  Shared<corvane_core::ports::notes::Notes> notes;
};
struct NoteCall {
  Shared<const corvane_core::notes::NoteCall> call;
  api::NoteCompletion completion;
  ProfileId expected_profile;
};
struct WorkAttemptSettled {
  Shared<PreparedWorkRun> run;
};
struct WorkBrowserRequest {
  Shared<WorkStartRequest> request;
};
struct WorkJournalEvent {
  Shared<WorkJournalEventRecord> event;
  Shared<WorkRunStatus> status;
};
struct Pump {};
struct Command;
struct Operation {
  std::string operation_id;  // 1 to 64 bytes
  Box<Command> inner;
};
struct TabsBootstrap {};

// --- 48 to 74: tab, profile and page operations ---------------------------------------------------------

struct NewTab {};
struct ActivateTab {
  ItemId tab;
};
struct CloseTab {
  ItemId tab;
};
struct MoveTabToRoot {
  ItemId tab;
  std::uint8_t to_favorites = 0;
  std::uint8_t relative = 0;
  std::uint8_t side = 0;
  ItemId anchor;
};
struct AddWebApp {
  std::string web_app;
};
struct RemoveWebApp {
  std::string web_app;
};
struct RenameFocusedProfile {
  std::string name;
};
struct CreateProfile {
  struct Request {
    std::string name;
    Shared<const ProfileIcon> icon;
    Shared<const AvatarPhoto> avatar_photo;  // none: no photo
    std::uint8_t switch_window = 0;
  };
  Box<Request> request;
};
struct SwitchProfile {
  ProfileId profile;
};
struct RenameProfile {
  ProfileId profile;
  std::string name;
};
struct SetProfileIcon {
  ProfileId profile;
  Shared<const ProfileIcon> icon;
  Shared<const AvatarPhoto> avatar;  // none: no photo
};
struct ProfileAvatarPhoto {
  ProfileId profile;
  ReplySender<Shared<const AvatarPhoto>> reply;
};
struct Profiles {
  ReplySender<Shared<const ProfilesView>> reply;
};
struct NavigateTab {
  ItemId tab;
  std::string input;
};
struct ReloadTab {
  ItemId tab;
};
struct AnswerPageRequest {
  ItemId tab;
  std::uint32_t page_request_serial = 0;
  Shared<const PageRequestAnswer> answer;
};
struct AnswerHttpAuth {
  ItemId tab;
  std::uint32_t request_serial = 0;
  // None cancels the challenge.
  Box<std::optional<corvane_core::http_auth::HttpCredentials>> credentials;
};
struct AllowCertificateException {
  ItemId tab;
};
struct AllowBlockedNavigation {
  ItemId tab;
  std::string url;
};
struct DismissNavigationFailure {
  ItemId tab;
};
struct GoBack {
  ItemId tab;
};
struct GoForward {
  ItemId tab;
};
struct SplitWithTab {
  ItemId tab;
  std::uint8_t axis = 0;
};
struct Unsplit {};
struct LeaveSplit {
  ItemId tab;
};
struct ArrangeTab {
  ItemId tab;
  std::uint8_t action = 0;
};
struct EditSpaces {
  Shared<const SpaceEdit> edit;
};

// --- 75 to 99: window, sidebar, chrome, work pane, drag and drop, extensions ----------------------------

struct WindowResized {
  Rect geometry;
};
struct WindowFocusChanged {
  std::uint8_t focused = 0;
};
struct ShowPagePermissionPrompt {
  std::uint8_t flag = 0;
};
struct StopMediaCapture {
  ItemId tab;
  std::uint64_t capture_serial = 0;
};
struct SetTabMuted {
  ItemId tab;
  std::uint8_t muted = 0;
};
struct ControlMediaPlayer {
  ItemId tab;
  Box<corvane_ipc::MediaPlayerAction> action;
  double position_seconds = 0;
};
struct SetSidebarWidth {
  std::uint8_t animate = 0;
  double width = 0;
};
struct SetSidebarHidden {
  std::uint8_t hidden = 0;
};
struct SidebarPeek {
  std::uint8_t flags = 0;
};
struct PositionChrome {
  std::uint32_t flag = 0;  // bit 0 used
  double value = 0;
};
struct SetPermissionCardHost {
  std::uint8_t flag = 0;
};
struct SetChromeModal {
  std::uint8_t flag = 0;
};
struct PresentPrivilegedPage {
  std::uint8_t page_kind = 0;
};
struct OpenWorkPane {
  Shared<const WorkPaneTarget> target;
  Rect rectangle;
};
struct SetWorkPaneRect {
  Rect rectangle;
  std::uint64_t generation = 0;
};
struct CloseWorkPane {};
struct PrivilegedPageReturned {
  std::uint64_t return_token = 0;
  std::uint8_t applied = 0;
};
struct TabDragOver {
  std::optional<Point> point;
};
struct DropTabIntoSplit {
  ItemId tab;
  Point point;
};
struct DividerGrab {
  Point point;
};
struct DividerDrag {
  Point point;
};
struct DividerRelease {
  std::optional<Point> point;
};
struct RunCommandId {
  std::string command_id;
};
struct ExtensionToolbarAction {
  ProfileId profile;
  Shared<const ExtensionActionTarget> target;  // the extension and the action's target
  std::uint64_t generation = 0;
  std::uint8_t flag = 0;
};
struct AnswerPagePermissionPrompt {
  struct Request {
    PromptIdentity prompt;
    Shared<const PagePermissionPromptAnswer> answer;
  };
  Box<Request> request;
};

// --- 100 to 138: page permissions, extensions, search, settings, content blocker, queries ----------------

struct PagePermissionDecision {
  struct Decision {
    PromptIdentity prompt;
    Shared<const PagePermissionCatalogAnswer> catalog;  // the catalog or a store error
  };
  Shared<const Decision> decision;
};
struct PagePermissionStored {
  struct Stored {
    PromptIdentity prompt;
    Shared<const PagePermissionWriteAnswer> outcome;
  };
  Shared<const Stored> stored;
};
struct PagePermissionDeadline {
  PromptIdentity prompt;
};
struct CommitWebExtension {
  Shared<PreparedExtension> extension;
};
struct OpenWebExtensionOptions {
  ProfileId profile;
  std::string extension;
};
struct AnswerWebExtensionAccess {
  Shared<const WebExtensionAccessRequest> request;
  std::uint8_t answer = 0;
};
struct ExtensionMutation {
  Shared<ExtensionMutationRecord> mutation;
};
struct ExtensionStoreButton {
  ProfileId profile;
  ItemId tab;
  Shared<const ExtensionStoreRequest> request;
};
struct WebExtensionTarget {
  ReplySender<Shared<const WebExtensionTargetAnswer>> reply;  // none inside: the error answer
  Shared<const WebExtensionQuery> query;
};
struct WebExtensionStatus {
  ProfileId profile;
  ReplySender<std::vector<Shared<const WebExtensionStatusEntry>>> reply;
};
struct SearchSuggestionsEnded {
  Shared<const SearchRequestIdentity> request;
  std::string query;
};
struct SearchSuggestions {
  struct Suggestions {
    Shared<const SearchRequestIdentity> request;
    std::string query;
    Shared<const SearchResults> results;
  };
  Box<Suggestions> suggestions;
};
struct SuggestAddress {
  std::string query;
  Shared<const SuggestionContext> context;
};
struct LauncherSearch {
  std::string query;
  Shared<const SuggestionContext> context;
};
struct CancelLauncherSearch {
  std::string query;
};
struct OverlayDismissed {
  std::int32_t overlay_generation = 0;
};
struct OpenLauncherResult {
  Shared<const LauncherResult> result;
  std::uint8_t appearance = 0;
};
struct OpenTypedInput {
  std::string input;
  std::uint8_t in_new_tab = 0;
};
struct PageFind {
  Shared<const FindRequest> request;
};
struct OpenUrls {
  std::vector<std::string> urls;
};
struct SetPreference {
  struct Request {
    std::string key;
    std::string value;
  };
  Box<Request> request;
};
struct SetWorkScreenshots {
  Shared<WorkScreenshots> settings;
};
struct DeleteProfile {
  ProfileId profile;
};
struct UpdateBlockerConfig {
  ProfileId profile;
  Shared<const BlockerConfig> config;
};
struct SetBlockerEnabled {
  std::uint8_t enabled = 0;
};
struct ElementPicker {
  Shared<const ElementPickerRequest> request;  // the request, its tab and options
  ReplySender<Shared<const ElementPickerAnswer>> reply;
};
struct ChangeBlockerSite {
  Shared<const BlockerSiteChange> change;
};
struct UpdateFocusedBlockerConfig {
  Shared<const BlockerConfig> config;
};
struct RefreshBlockerSources {};
struct SitePermissions {
  std::optional<std::string> origin_filter;
  ReplySender<Shared<const SitePermissionsView>> reply;
};
struct SetSitePermission {
  Shared<const SitePermissionChange> change;  // origin, permission kind, decision, optional scheme
};
struct PatchPagePermissions {
  Shared<const PagePermissionPatchRequest> patch;  // operation id, profile, origin, kind, decision, catalog
};
struct StoreOperationSettled {
  std::string operation_id;
  std::uint8_t success = 0;
};
struct ContentPolicyStatus {
  ProfileId profile;
  ReplySender<Shared<const ContentPolicyStatusView>> reply;
};
struct BlockerStatistics {
  ProfileId profile;
  ReplySender<Shared<const BlockerStatisticsView>> reply;
};
struct FocusedContentPolicyStatus {
  ReplySender<Shared<const BlockerStatusView>> reply;
};
struct WorkProfileBinding {
  ReplySender<std::uint8_t> reply;  // the binding status, 0 to 4 (5 answers a refusal)
};
struct TabMetadata {
  Shared<const std::vector<ItemId>> tabs;
  ProfileId profile;
  ReplySender<Shared<const TabMetadataView>> reply;
};
struct WindowTabs {
  ProfileId profile;
  ReplySender<Shared<const WindowTabsView>> reply;
};

// --- 139 to 161: tabs, favicons, presentation, deletion, content policy, store reads, engine, shutdown ---

// Where a tab opened through the handle goes: beside an anchor tab, or where the shell decides.
struct PlacementHint {
  ItemId anchor;
  std::uint8_t side = 0;
};
struct OpenTab {
  struct Request {
    std::string url;
    std::optional<PlacementHint> placement;
  };
  Box<Request> request;
  api::TabCompletion completion;
};
struct AttachFaviconProber {
  Shared<FaviconProbeClient> client;
};
struct ProbeFavicons {
  ProfileId profile;
  Shared<const std::vector<std::string>> addresses;
};
struct FaviconProbeResult {
  struct Result {
    ProfileId profile;
    std::string origin;
    Shared<const Bytes> icon;  // none: no icon
  };
  Box<Result> result;
};
struct FaviconProbeFinished {
  std::uint64_t probe_id = 0;
  Shared<const FaviconProbeOutcome> outcome;  // optional icon and address, failed candidates
};
struct FaviconDeadline {
  TimerKey key;
  std::uint8_t code = 0;
};
struct PresentationRetryDeadline {
  TimerKey tab;
  std::uint64_t navigation_serial = 0;
  Deadline hard_deadline;
};
struct PresentationVerdict {
  struct Verdict {
    std::uint8_t verified = 0;
    std::optional<WindowId> window;
    ItemId tab;
    std::uint64_t navigation_serial = 0;
    std::string url;
    std::string projected_text;
  };
  TimerKey presentation;  // the presentation's identity
  Shared<const Verdict> verdict;
};
struct TabDeadline {
  TimerKey tab;
  std::uint64_t discard_serial = 0;
};
struct SettleViews {
  TimerKey tab;
};
struct ProfileDeletionProgress {
  ProfileId profile;
};
struct ContentPolicyCompiled {
  ProfileId profile;
};
struct BlockerSitesResult {
  ProfileId profile;
};
struct ContentPolicyHoldDeadline {
  TimerKey profile;
  std::uint64_t generation = 0;
};
struct ContentPolicyStartupDeadline {
  TimerKey profile;
  std::uint64_t generation = 0;
};
struct ContentPolicyDeadline {
  std::uint64_t key = 0;
  std::uint8_t code = 0;
};
struct ContentPolicyChanged {};
struct ProfileDeletionDeadline {
  TimerKey profile;
  std::uint64_t generation = 0;
};
struct StoreReadResult {
  // Its result kind (0 to 10, `store_reads::result_kind`) is the command's sub-kind.
  Box<store_reads::StoreReadOutcome> outcome;
};
struct SessionSaveDeadline {};
struct MaintenanceDeadline {};
struct EngineEvent {
  Shared<const corvane_core::ports::engine_event::EngineEventRecord> event;
};
struct Shutdown {
  Deadline deadline;
  ReplySender<std::uint8_t> status;
};

}  // namespace corvane_app::actor
