#pragma once
// The records that cross the engine port and the one-shot completions through which the engine answers.
//
// Completions are built on corvane_base::Completion: the owned ones are moved into the engine call and
// consumed by finish; NativeTabAdoption is shared, its clones race to finish one slot. Each kind fixes the
// outcome its callback receives when it is dropped unfinished, so a requester is answered exactly once even
// when the engine discards the request or shuts down.
//
// UserContent is the whole set of user scripts and styles of a profile, priced by its retained budget before
// the engine keeps it; HistoryEntries are the back and forward lists the engine reports for a tab.
//
// Engine is the port itself. Every operation may be called from any thread and returns at once: the engine
// checks the arguments and its admission of the view or profile, hands a job to its main thread and answers
// whether it did; what the job finds out comes back as an engine event or through the completion or Reply the
// caller passed, which is answered exactly once even when the job cannot run.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "corvane_base/completion.hpp"
#include "corvane_base/error.hpp"
#include "corvane_core/blocker/rules.hpp"
#include "corvane_core/blocker/sites/prepared.hpp"
#include "corvane_core/blocker/statistics.hpp"
#include "corvane_core/downloads/calls.hpp"
#include "corvane_core/extensions/browser_surface.hpp"
#include "corvane_core/http_auth.hpp"
#include "corvane_core/ids.hpp"
#include "corvane_core/image_visibility.hpp"
#include "corvane_core/injection.hpp"
#include "corvane_core/permissions/page/origin.hpp"
#include "corvane_core/ports/reply.hpp"
#include "corvane_core/profiles.hpp"
#include "corvane_core/proxy.hpp"
#include "corvane_core/runtime_security.hpp"
#include "corvane_core/split.hpp"
#include "corvane_core/time.hpp"
#include "corvane_core/windows.hpp"

namespace corvane_core::ports::engine {

// --- Completions -----------------------------------------------------------------------------------------

// The code a content-rule validation answers when its completion is dropped unfinished.
inline constexpr std::uint8_t kContentRuleValidationAbandoned = 7;

// Answers a content-rule validation with its one-byte result code.
class ContentRuleValidationCompletion {
 public:
  using Callback = std::move_only_function<void(std::uint8_t)>;
  explicit ContentRuleValidationCompletion(Callback callback)
      : completion_(std::move(callback), kContentRuleValidationAbandoned) {}
  void finish(std::uint8_t code) && { std::move(completion_).finish(code); }
  bool is_pending() const noexcept { return completion_.is_pending(); }

 private:
  corvane_base::Completion<std::uint8_t> completion_;
};

// Answers whether the engine applied the prepared per-site blocker preferences; false when dropped.
class BlockerSiteCompletion {
 public:
  using Callback = std::move_only_function<void(bool)>;
  explicit BlockerSiteCompletion(Callback callback) : completion_(std::move(callback), false) {}
  void finish(bool applied) && { std::move(completion_).finish(applied); }
  bool is_pending() const noexcept { return completion_.is_pending(); }

 private:
  corvane_base::Completion<bool> completion_;
};

// Answers whether a native tab was adopted into the item tree. Copies share one slot: the first finish
// answers, later ones do nothing, and the last copy dropped unfinished answers false.
class NativeTabAdoption {
 public:
  using Callback = std::move_only_function<void(bool)>;
  explicit NativeTabAdoption(Callback callback) : completion_(std::move(callback), false) {}
  // Returns whether this call answered. Const: finishing touches only the shared slot, under its lock.
  bool finish(bool adopted) const { return completion_.finish(adopted); }
  bool is_pending() const { return completion_.is_pending(); }

 private:
  mutable corvane_base::SharedCompletion<bool> completion_;
};

// --- User content ----------------------------------------------------------------------------------------

inline constexpr std::size_t kMaxUserScripts = 256;
inline constexpr std::size_t kMaxUserStyles = 256;
inline constexpr std::uint64_t kMaxScriptSourceBytes = 2'097'152;
inline constexpr std::uint64_t kMaxStyleCssBytes = 262'144;
inline constexpr std::uint64_t kMaxTotalSourceBytes = 16'777'216;
inline constexpr std::uint64_t kMaxTotalRetainedBytes = 33'554'432;
inline constexpr std::uint64_t kMaxScriptsPerOwner = 64;
inline constexpr std::uint64_t kMaxStylesPerOwner = 64;
inline constexpr std::uint64_t kMaxOwnerSourceBytes = 4'194'304;
inline constexpr std::uint64_t kMaxOwnerRetainedBytes = 16'777'216;

// Immutable text shared between the app and the engine; a null pointer reads as empty.
using SharedText = std::shared_ptr<const std::string>;

SharedText make_shared_text(std::string text);

struct ScriptPrincipal {
  struct Userscript {
    ids::UserscriptId id;
    friend bool operator==(const Userscript&, const Userscript&) = default;
    friend auto operator<=>(const Userscript&, const Userscript&) = default;
  };
  struct Extension {
    ids::ExtensionInstallId id;
    friend bool operator==(const Extension&, const Extension&) = default;
    friend auto operator<=>(const Extension&, const Extension&) = default;
  };
  std::variant<Userscript, Extension> value;
  friend bool operator==(const ScriptPrincipal&, const ScriptPrincipal&) = default;
  friend auto operator<=>(const ScriptPrincipal&, const ScriptPrincipal&) = default;
};

struct UserScriptOwner {
  struct Principal {
    ScriptPrincipal principal;
    friend bool operator==(const Principal&, const Principal&) = default;
    friend auto operator<=>(const Principal&, const Principal&) = default;
  };
  // The browser's own scripts.
  struct Builtin {
    friend bool operator==(const Builtin&, const Builtin&) = default;
    friend auto operator<=>(const Builtin&, const Builtin&) = default;
  };
  std::variant<Principal, Builtin> value;

  static UserScriptOwner builtin() { return UserScriptOwner{Builtin{}}; }
  static UserScriptOwner userscript(ids::UserscriptId id) {
    return UserScriptOwner{Principal{ScriptPrincipal{ScriptPrincipal::Userscript{id}}}};
  }
  static UserScriptOwner extension(ids::ExtensionInstallId id) {
    return UserScriptOwner{Principal{ScriptPrincipal{ScriptPrincipal::Extension{id}}}};
  }

  friend bool operator==(const UserScriptOwner&, const UserScriptOwner&) = default;
  friend auto operator<=>(const UserScriptOwner&, const UserScriptOwner&) = default;
};

// Names one registration.
struct UserScriptKey {
  UserScriptOwner owner;
  ids::ScriptId id;
  friend bool operator==(const UserScriptKey&, const UserScriptKey&) = default;
  friend auto operator<=>(const UserScriptKey&, const UserScriptKey&) = default;
};

// When a script runs.
enum class RunAt : std::uint8_t { DocumentStart = 0, DocumentEnd = 1, DocumentIdle = 2 };

struct UserScriptRegistration {
  UserScriptOwner owner;
  // The principal of the content world the script runs in; must be the owner.
  UserScriptOwner world;
  SharedText source;
  ids::ScriptId id;
  injection::MatchSet matches;
  // False: the main frame only.
  bool all_frames = false;
  RunAt run_at = RunAt::DocumentStart;

  UserScriptKey key() const { return UserScriptKey{owner, id}; }
  // Source bytes + the match set's budget + 256; absent on overflow.
  std::optional<std::uint64_t> retained_budget_bytes() const;
};

struct UserStyleRegistration {
  UserScriptOwner owner;
  SharedText css;
  ids::ScriptId id;
  injection::MatchSet matches;

  UserScriptKey key() const { return UserScriptKey{owner, id}; }
  // 6 x css bytes + the match set's budget + 512 + 256; absent on overflow.
  std::optional<std::uint64_t> retained_budget_bytes() const;
};

// Validation gives the first five; the engine gives the others when it installs scripts.
enum class UserScriptRefusalReason : std::uint8_t {
  EmptySource,
  SourceTooLarge,
  EmbeddedNul,
  OwnerWorldMismatch,
  DuplicateId,
  UnsupportedFrameTarget,
  UnsupportedMatchSet,
  HostOnly,
  OwnerProtected,
  Registration,
};
std::string_view to_string(UserScriptRefusalReason reason);

struct UserScriptRefusal {
  UserScriptKey registration;
  UserScriptRefusalReason reason;
  friend bool operator==(const UserScriptRefusal&, const UserScriptRefusal&) = default;
};

enum class UserContentErrorKind : std::uint8_t {
  StaleGeneration,
  TooManyScripts,
  TooManyStyles,
  TooManyScopes,
  ReservedScope,
  TotalSourceTooLarge,
  TotalRetainedTooLarge,
  OwnerBudgetExceeded,
  ProcessBudgetExceeded,
  Scripts,
  NativeInstallation,
  NativeCleanup,
  UnsupportedPlatform,
};
std::string_view to_string(UserContentErrorKind kind);

struct UserContentError {
  UserContentErrorKind kind;
  // Scripts: every refusal, in the order found.
  std::vector<UserScriptRefusal> refusals = {};
  friend bool operator==(const UserContentError&, const UserContentError&) = default;
};

// The whole user content of a profile, replaced as a unit.
struct UserContent {
  std::vector<UserScriptRegistration> scripts;
  std::vector<UserStyleRegistration> styles;

  // Success, or the first limit broken; registrations' own faults are collected into one Scripts error.
  corvane_base::Result<void, UserContentError> validate() const;
};

// --- Session history -------------------------------------------------------------------------------------

inline constexpr std::size_t kMaxHistoryEntries = 50;
inline constexpr std::size_t kMaxHistoryTitleChars = 200;

// One entry of a tab's session history as the engine read it.
struct SessionEntry {
  std::string title;
  std::string url;
};

struct HistoryEntry {
  // Sanitized and cut to 200 characters.
  std::string title;
  // The address as the engine reported it.
  std::string url;
  // Distance from the current entry: negative going back, positive going forward.
  std::int32_t offset = 0;
  friend bool operator==(const HistoryEntry&, const HistoryEntry&) = default;
};

struct HistoryEntries {
  // Nearest first.
  std::vector<HistoryEntry> back;
  std::vector<HistoryEntry> forward;

  // Keeps only http and https entries the navigation rules allow, at most 50 each way; both lists are
  // empty when `current` is not an index of `entries`.
  static HistoryEntries from_session(std::span<const SessionEntry> entries, std::size_t current);

  friend bool operator==(const HistoryEntries&, const HistoryEntries&) = default;
};

// --- The port ----------------------------------------------------------------------------------------------

// What a view operation answers: the job was handed to the engine's main thread, or it was refused (an
// argument out of bounds, a view or profile the engine does not serve, an engine that stopped, a main thread
// that did not take the job). Unsupported: the engine cannot do this at all.
enum class Status : std::uint8_t { Accepted, Refused, Unsupported };

// Views are named by their tab's ItemId. Unless an operation says otherwise, a view operation is refused for
// a view the engine has not created, has closed, or whose profile is being erased.
class Engine {
 public:
  virtual ~Engine() = default;

  // --- Focus, media and the content blocker ---------------------------------------------------------------

  // Replaces the gate that refuses navigations to blocked sites during a focus phase; none lifts it.
  virtual bool set_focus_gate(std::optional<time::FocusGate> gate) = 0;
  // Suspends or resumes every media playback of the view.
  virtual bool set_media_suspended(ids::ItemId view, bool suspended) = 0;
  // Answers with the profile's blocker statistics as the window's views counted them; the reply's dropped
  // value is none.
  virtual bool collect_blocker_statistics(
      ids::ProfileId profile, windows::WindowId window,
      Reply<std::optional<corvane_core::blocker::statistics::BlockerStatistics>> reply) = 0;
  // Compiles the rules' declarative text natively to prove the engine accepts it, and answers the result
  // code.
  virtual bool validate_content_rules(corvane_core::blocker::ContentRules rules,
                                      ContentRuleValidationCompletion completion) = 0;
  // Applies the profile's prepared per-site preferences to its views; answers once they are applied, at once
  // when they change nothing.
  virtual bool set_blocker_site_preferences(
      ids::ProfileId profile, std::shared_ptr<const corvane_core::blocker::sites::PreparedBlockerSites> sites,
      BlockerSiteCompletion completion) = 0;

  // --- Per-profile page settings --------------------------------------------------------------------------

  // Replaces the origins the profile lets open pop-up windows.
  virtual bool set_popup_sites(ids::ProfileId profile, std::vector<permissions::page::PageOrigin> sites) = 0;
  // Replaces the profile's image visibility; the engine applies each site's mode to the pages it loads.
  virtual bool set_image_visibility(ids::ProfileId profile, image_visibility::ImageVisibilityState state) = 0;
  // Sets (or, with none, removes) the style sheet of a site (at most 16,384 bytes) and delivers the profile's
  // styles to its views again.
  virtual bool set_page_style(ids::ProfileId profile, std::string site,
                              std::optional<std::string> style_sheet) = 0;
  // Hands a download call of the profile to the engine's download manager, which answers through the
  // completion. `profile_flag` is 2 for a private profile and 1 for any other.
  virtual bool download_call(std::uint8_t profile_flag, ids::ProfileId profile, downloads::DownloadCall call,
                             downloads::DownloadCompletion completion) = 0;

  // --- Views and navigation -------------------------------------------------------------------------------

  // Prepares the website data store of the profile (its kind decides whether it is kept on disk) before
  // its first view is built.
  virtual void prepare_profile(profiles::ProfileKind kind, ids::ProfileId profile) = 0;
  // Builds the tab's native view for the profile, loading `url` (empty: nothing) in the window's page frame
  // `frame`. False when the engine did not admit the creation; its outcome comes back as engine events.
  virtual bool create_view(ids::ItemId view, profiles::ProfileKind kind, ids::ProfileId profile,
                           std::string url, split::Rect frame) = 0;
  // Places the window's page views: the split layout (none: only the shown tab's view, `shown`), the page
  // frame, and whether something covers the page area. Refused when the window is gone.
  virtual Status set_content(windows::WindowId window, std::optional<ids::ItemId> shown,
                             std::optional<split::Pane> layout, split::Rect page_frame, bool covered) = 0;
  // The tabs whose views may sleep (timers throttled, media paused) under `generation`; each tab's
  // acknowledgement arrives as an engine event.
  virtual void set_dormant(std::vector<ids::ItemId> views, std::uint64_t generation) = 0;
  // 0 normal, 1 warning, 2 critical.
  virtual void set_memory_pressure(std::uint8_t level) = 0;

  // Loads an address (admitted by the navigation rules) as the tab's pending navigation `serial`. False when
  // the job was not taken; the shell then drops that pending navigation.
  virtual bool navigate(ids::ItemId view, std::string url, std::uint64_t serial) = 0;
  // Presents the committed navigation `serial` of the view.
  virtual Status present_navigation(ids::ItemId view, std::uint64_t serial) = 0;
  virtual Status reload(ids::ItemId view) = 0;
  // Reloads bypassing the caches.
  virtual Status hard_reload(ids::ItemId view) = 0;
  virtual Status stop(ids::ItemId view) = 0;
  virtual Status go_back(ids::ItemId view) = 0;
  virtual Status go_forward(ids::ItemId view) = 0;
  // Reads the view's back and forward lists; they arrive as an engine event carrying HistoryEntries and
  // `request`.
  virtual Status history_entries(ids::ItemId view, std::uint64_t request) = 0;
  // Goes `offset` entries back (negative) or forward, when the entry there still has `expected_url`.
  virtual Status go_to_history_entry(ids::ItemId view, std::int32_t offset, std::string expected_url) = 0;
  // Retires the view; its id may be created again once the engine has finished closing it.
  virtual Status close(ids::ItemId view) = 0;
  // Shows (a rectangle) or hides (none) the guide line along a split divider while it is dragged: 2 points
  // across, centred on the divider, in window points. The shell ignores the answer.
  virtual Status set_divider_guide(windows::WindowId window, std::optional<split::Rect> guide) = 0;

  // Zooms the view's page by `factor` (0.3 to 3.0); the change is reported as an engine event carrying
  // `request`.
  virtual Status zoom(ids::ItemId view, double factor, std::uint64_t request) = 0;

  // --- Page media -----------------------------------------------------------------------------------------

  // Unsupported when the engine cannot mute (can_mute), before the view is looked at.
  virtual Status set_muted(ids::ItemId view, bool muted) = 0;
  virtual bool can_mute() = 0;
  // Starts watching the view's media; reports arrive as engine events.
  virtual Status watch_media(ids::ItemId view) = 0;

  // An operation no one calls; it does nothing and answers Unsupported.
  virtual Status unclaimed_operation() = 0;

  // --- Page tools -----------------------------------------------------------------------------------------

  virtual Status extract_html(ids::ItemId view) = 0;
  virtual Status save_page(ids::ItemId view) = 0;
  virtual Status autofill_password(ids::ItemId view) = 0;
  // Whether the engine upgrades navigations to HTTPS by itself.
  virtual bool upgrades_https_natively() = 0;
  // Fills a password into a page that is not served securely, after the person agreed.
  virtual Status autofill_insecure_password(ids::ItemId view) = 0;
  virtual Status discover_favicon(ids::ItemId view) = 0;
  // Draws the icon at `icon_url` (at most 2,048 bytes) as the view's favicon.
  virtual Status rasterize_favicon(ids::ItemId view, std::string icon_url) = 0;
  // Whether the engine presents tabs itself, so that the shell leaves their presentation to it.
  virtual bool presents_tabs_natively() = 0;

  // --- Discarding idle views ------------------------------------------------------------------------------

  // Asks whether the view may be discarded; the verdict arrives as an engine event carrying `probe`.
  virtual bool probe_discard_safety(ids::ItemId view, std::uint64_t probe) = 0;
  // Discards an idle view under `ticket`; false when the view is not idle or the job was not taken.
  virtual bool discard_view(ids::ItemId view, std::uint64_t ticket) = 0;
  // Gives up the discard under `ticket`, if it is still the view's.
  virtual void cancel_discard(ids::ItemId view, std::uint64_t ticket) = 0;
  // Forgets what the engine kept to restore the profile's discarded views (or the one view's).
  virtual void forget_discarded_state(ids::ProfileId profile, std::optional<ids::ItemId> view) = 0;

  virtual Status print(ids::ItemId view) = 0;
  virtual Status open_devtools(ids::ItemId view) = 0;
  // Opens a link of an outside application's scheme (refused unless the navigation rules call it an app
  // link).
  virtual Status open_external_app(std::string link) = 0;

  // --- Profile-wide state ---------------------------------------------------------------------------------

  // Replaces the profile's user scripts and styles; refused unless the content validates.
  virtual Status set_user_content(ids::ProfileId profile, UserContent content) = 0;
  // Replaces the proxy of views built from now on; none uses the system's settings.
  virtual void set_proxy(std::optional<proxy::ProxyConfig> proxy) = 0;
  // Builds a spare view for the profile (its kind decides its website data store) so that the next new tab
  // opens fast.
  virtual void warm_spare(profiles::ProfileKind kind, ids::ProfileId profile) = 0;
  virtual void release_spare() = 0;
  // Samples the memory of the views' web content processes; each sample arrives as an engine event.
  virtual bool sample_page_memory(std::vector<ids::ItemId> views) = 0;

  // --- Extensions -----------------------------------------------------------------------------------------

  // Publishes the windows and tabs the profile's extensions see.
  virtual Status set_extension_browser_surface(
      extensions::browser_surface::ExtensionBrowserSurface surface) = 0;
  virtual Status unload_web_extension(ids::ProfileId profile, ids::ExtensionInstallId extension) = 0;
  // Reads the toolbar actions of the tab's extensions; the snapshot arrives as an engine event with
  // `revision`.
  virtual Status request_extension_actions(ids::ProfileId profile, ids::ItemId tab,
                                           std::uint64_t revision) = 0;

  // --- Answers to the page's questions --------------------------------------------------------------------

  // Accepts the certificate that failed for the view's address `url` (same scheme, host and port).
  virtual Status allow_certificate_exception(ids::ItemId view, std::string url) = 0;
  // Lets the view load the host of `url` although the content blocker blocks it.
  virtual Status allow_blocked_navigation(ids::ItemId view, std::string url) = 0;
  // Answers the view's pending authentication challenge with credentials, or cancels it with none.
  virtual Status answer_http_auth(ids::ItemId view, std::uint64_t challenge,
                                  std::optional<http_auth::HttpCredentials> credentials) = 0;
  virtual Status answer_download_permission(ids::ItemId view, std::uint64_t request, bool allow) = 0;
  // Closes a page that stopped responding.
  virtual Status end_unresponsive_page(ids::ItemId view) = 0;
  // Whether the engine presents windows itself, so that the shell leaves their presentation to it.
  virtual bool presents_windows_natively() = 0;

  // --- Picture in picture, fullscreen and capture ---------------------------------------------------------

  // true: moves the page's playing video into picture in picture; false: takes back one this started.
  virtual Status automatic_pip(ids::ItemId view, bool leave) = 0;
  // Takes back every picture in picture that automatic_pip started.
  virtual void cancel_automatic_pip() = 0;
  virtual Status exit_fullscreen(ids::ItemId view) = 0;
  // Stops camera and microphone capture while the view still shows the committed navigation `navigation`.
  virtual Status stop_media_capture(ids::ItemId view, std::uint64_t navigation) = 0;

  // --- The engine itself ----------------------------------------------------------------------------------

  // Whether the runtime under the engine changed so that the browser must restart.
  virtual bool runtime_restart_required() = 0;
  // The advisories the engine's runtime check found when it was installed.
  virtual runtime_security::RuntimeSecurityAdvisories runtime_security_advisories() = 0;
  // Shuts the engine down; `done` hears whether it shut down (its dropped value is false).
  virtual void shutdown(Reply<bool> done) = 0;
};

}  // namespace corvane_core::ports::engine
