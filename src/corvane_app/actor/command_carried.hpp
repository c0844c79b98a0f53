#pragma once
// Records that commands carry but that belong to subsystems not built yet: the front end's call records, work
// documents and runs, extension records, search and launcher records, the shell's own small records. Each is
// named here and held by a command only through a shared pointer, so a command can carry one as soon as its
// subsystem defines it; until then no command of that kind can be built. When a subsystem brings its record,
// the declaration here gives way to an include of the real one.

namespace corvane_app::actor {

// Work (the work runtime, the work command runner, agent work runs).
struct WorkDocument;            // a prepared work document with its own reply channel
struct RetainedWork;            // a work kept alive while the shell holds it
struct PreparedWorkRun;         // the cell of a prepared agent work run
struct WorkStartRequest;        // the cell of an agent work start request
struct WorkJournalEventRecord;  // one journal event of a work run
struct WorkRunStatus;           // the status cell a journal event is meant for
struct WorkScreenshots;         // the shared cell of the work screenshots setting
struct WorkPaneTarget;          // what the work pane opens

// Front-end calls and the store's answers to them.
struct BrowsingDataCallRecord;
struct FocusControlRequest;
struct TimeCallAnswer;
struct CaptureOptions;
struct CaptureResult;
struct ImportedItems;
struct SpaceEdit;
struct ProfileIcon;
struct AvatarPhoto;
struct PageRequestAnswer;
struct FindRequest;
struct PreferenceValue;

// Extensions.
struct ExtensionActionTarget;
struct PreparedExtension;
struct WebExtensionAccessRequest;
struct ExtensionMutationRecord;
struct ExtensionStoreRequest;
struct WebExtensionQuery;
struct WebExtensionTargetAnswer;
struct WebExtensionStatusEntry;

// Search, the launcher and the favicon probe.
struct SearchRequestIdentity;
struct SearchResults;
struct SuggestionContext;
struct LauncherResult;
struct FaviconProbeClient;
struct FaviconProbeOutcome;

// Page permissions, the content blocker and the status queries.
struct PagePermissionPromptAnswer;
struct PagePermissionCatalogAnswer;
struct PagePermissionWriteAnswer;
struct SitePermissionChange;
struct PagePermissionPatchRequest;
struct SitePermissionsView;
struct BlockerConfig;
struct BlockerSiteChange;
struct ElementPickerRequest;
struct ElementPickerAnswer;
struct ContentPolicyStatusView;
struct BlockerStatisticsView;
struct BlockerStatusView;

// The shell's answers to the handle queries.
struct ProfilesView;
struct TabMetadataView;
struct WindowTabsView;

}  // namespace corvane_app::actor
