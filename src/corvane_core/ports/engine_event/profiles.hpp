#pragma once
// The engine events about the engine itself, its profiles and their extensions: kinds 0 to 16 and 37. Each
// payload keeps the engine's field order. Records that the extension bridge builds and the shell only passes
// on to the front end travel boxed, so the event stays small and the front end's copy is the engine's.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane_core/extension_data.hpp"
#include "corvane_core/extensions/action.hpp"
#include "corvane_core/extensions/browser_surface.hpp"
#include "corvane_core/ids.hpp"
#include "corvane_core/ports/engine.hpp"
#include "corvane_core/windows.hpp"

namespace corvane_core::ports::engine_event {

using ids::ExtensionInstallId;
using ids::ItemId;
using ids::ProfileId;

// --- The engine and its profiles -------------------------------------------------------------------------

// 0: the engine host is up; sent once.
struct HostStarted {};

// 1: a profile's website data is ready.
struct ProfilePrepared {
  ProfileId profile;
};

// Where a profile's content-blocker lists stand after an install.
enum class ContentPolicyState : std::uint8_t {
  Applied = 0,
  // Not applied; the previously applied list stays in force.
  PreviousInForce = 1,
  // Not applied; no list is in force.
  NoneInForce = 2,
};

// 2: the engine's settlement of the content-blocker lists of `revision` for a profile. `outcome` is the
// engine's code, meaningful only when the state is not Applied (0 runtime rule set, 1 rule text unavailable,
// 2 not compiled, 3 profile table full or view registration failed, 5 superseded or stale);
// `revision_in_force` is the revision whose lists apply now, when the engine knows one.
struct ContentPolicySettled {
  std::uint64_t revision = 0;
  ProfileId profile;
  ContentPolicyState state = ContentPolicyState::Applied;
  std::uint8_t outcome = 0;
  std::optional<std::uint64_t> revision_in_force;
};

// How the engine took a generation of page scripts and styles. The log shows the name.
enum class UserContentOutcome : std::uint8_t {
  Applied,
  ReservedScope,
  StaleGeneration,
  TooManyScopes,
  InvalidContent,
  TotalRetainedTooLarge,
  ProcessBudgetExceeded,
  ItemsRefused,
  UnsupportedPlatform,
};
// The enumerator's own name ("Applied", "StaleGeneration", ...).
std::string_view to_string(UserContentOutcome outcome);

// The engine's answer for one generation: the outcome, the generation it holds for the owner afterwards,
// and the items it could not take (ItemsRefused only).
struct UserContentSettlement {
  UserContentOutcome outcome = UserContentOutcome::Applied;
  std::uint64_t applied_generation = 0;
  std::vector<engine::UserScriptRefusal> refusals;
};

// 3: the settlement of a user-content generation for its owner: a profile, or the global owner (none).
struct UserContentSettled {
  std::uint64_t generation = 0;
  UserContentSettlement settlement;
  std::optional<ProfileId> profile;
};

// --- Extensions ------------------------------------------------------------------------------------------

// 4: a web extension asks the browser to do something ("tabs.create" and the like); the request carries its
// profile and the engine's request id.
struct ExtensionBrowserRequest {
  extensions::browser_surface::ExtensionBrowserRequest request;
};

// A tab the shell created for an extension whose first page the engine loads once the tab has a view.
struct DeferredNavigation {
  std::string url;
  std::uint64_t marker = 0;
};

// 5: the attachment of a settled browser request comes back to the shell with the request and the tab.
struct ExtensionRequestAttachment {
  std::uint64_t request = 0;
  ProfileId profile;
  ItemId view;
  std::shared_ptr<const DeferredNavigation> attachment;
};

// 6: an extension's page closed itself, or a tab made for an extension page could not be shown.
struct ViewCloseRequested {
  ProfileId profile;
  ItemId view;
};

// 7: the state of an extension page shown in a tab; the sink has already cleaned the title.
struct ExtensionPageState {
  bool loading = false;
  bool back = false;
  bool forward = false;
  std::string title;
  ProfileId profile;
  ItemId view;
};

// 8: the engine's toolbar actions for the refresh `generation` of a profile; null when the engine had no
// list.
struct ToolbarActionSettled {
  ProfileId profile;
  std::uint64_t generation = 0;
  std::shared_ptr<const extensions::action::ExtensionActionSnapshot> snapshot;
};

// Why an action could not be carried out. The log shows the name.
enum class ToolbarActionReason : std::uint8_t {
  InvalidRequest = 0,
  RuntimeUnavailable = 1,
  RuntimeSuperseded = 2,
  TabUnavailable = 3,
  TabDiscarded = 4,
  ActionUnavailable = 5,
  ActionDisabled = 6,
  CapacityExceeded = 7,
  PopupUnavailable = 8,
  PopupCapacityExceeded = 9,
  NativeAdmissionFailed = 10,
  ShuttingDown = 11,
  UnsupportedPlatform = 12,
};
// The enumerator's own name ("RuntimeUnavailable", ...).
std::string_view to_string(ToolbarActionReason reason);

// The settlement of one action invocation: its outcome kind and, for a refusal, the reason's number.
struct ToolbarActionSettlement {
  std::uint64_t request = 0;
  std::uint8_t outcome = 0;
  std::uint8_t code = 0;
};

// 9: the engine's settlement of the invocation `request` of a profile's action.
struct ToolbarActionRejected {
  ToolbarActionSettlement settlement;
  ProfileId profile;
};

// 10: the profile's actions changed; the shell asks for them again.
struct ToolbarActionInvalidated {
  ProfileId profile;
};

// One extension that did not start, with the runtime's text.
struct ExtensionStartFailure {
  ExtensionInstallId extension;
  std::string detail;
};

// 11: extensions of a profile failed to start.
struct ExtensionStartFailed {
  ProfileId profile;
  std::vector<ExtensionStartFailure> failures;
};

// What an extension asks access to; the web-extension bridge defines it and the shell passes it to the front
// end untouched.
struct WebExtensionAccessRequest;

// The prompt the bridge keeps its answer under: the shell forwards the profile and `request_id` as texts.
struct ExtensionAccessPromptRecord {
  ProfileId profile;
  std::shared_ptr<const WebExtensionAccessRequest> request;
  std::uint64_t request_id = 0;
};

// 12: an extension asks for the person's decision on access; answered through the engine port.
struct ExtensionAccessPrompt {
  std::shared_ptr<const ExtensionAccessPromptRecord> prompt;
};

// Access taken away from an extension: the permissions, then the origins (match patterns).
struct ExtensionAccessRemovedRecord {
  ProfileId profile;
  std::string extension;
  std::vector<std::string> permissions;
  std::vector<std::string> origins;
};

// 13: access granted to an extension was removed.
struct ExtensionAccessRemoved {
  std::shared_ptr<const ExtensionAccessRemovedRecord> removal;
};

// An extension's call for browser data under the bridge's data-request id.
struct ExtensionDataRequestRecord {
  std::uint64_t request_id = 0;
  ProfileId profile;
  extension_data::ExtensionDataCall call;
};

// 14: an extension asks for browser data (bookmarks, history, sessions).
struct ExtensionDataRequest {
  std::shared_ptr<const ExtensionDataRequestRecord> request;
};

// 15: which browser data the profile's extensions want to hear about.
struct ExtensionDataInterest {
  bool history = false;
  bool bookmarks = false;
  bool sessions = false;
  ProfileId profile;
};

// 16: a keyboard shortcut of an extension's action fired in `window`, whose active tab is `tab`.
struct ExtensionActionCommand {
  ProfileId profile;
  extensions::action::ExtensionRuntime runtime;
  windows::WindowId window = 0;
  std::optional<ItemId> tab;
};

// 37: the favicon of a page the agent works on: the document's address and the image as Base64 text.
struct AgentFavicon {
  std::string page_url;
  std::string image;
  ProfileId profile;
};

}  // namespace corvane_core::ports::engine_event
