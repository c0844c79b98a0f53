#pragma once
// The engine events about one view, kinds 17 to 69. A view is named by its tab's ItemId. Each payload keeps
// the engine's field order; the shell reads the fields named here and nothing else. The sink has already
// dropped the events of views the engine retired, but the tab may have been closed since, so every reader
// copes with a tab it does not know.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corvane_core/icon/candidates.hpp"
#include "corvane_core/ids.hpp"
#include "corvane_core/media.hpp"
#include "corvane_core/permissions/page/origin.hpp"
#include "corvane_core/ports/engine.hpp"
#include "corvane_core/split.hpp"
#include "corvane_core/windows.hpp"

namespace corvane_core::ports::engine_event {

using ids::ItemId;
using ids::ProfileId;

// --- Page state ------------------------------------------------------------------------------------------

// 17: the page's title, as the page set it.
struct TitleChanged {
  std::string title;
  ItemId view;
};

// 18: the view committed an address.
struct UrlCommitted {
  std::string url;
  ItemId view;
};

// 19: the document of a navigation committed; `navigation` is the navigation's epoch, the serial the shell's
// presentation barrier waits for.
struct DocumentCommitted {
  std::string url;
  std::uint64_t navigation = 0;
  ItemId view;
};

// 20: the engine announced the commit of a navigation before its document arrived.
struct CommitAnnounced {
  std::string url;
  std::uint64_t navigation = 0;
  ItemId view;
};

// 21: a navigation never started; the tree settles the pending navigation of that serial.
struct NavigationRefused {
  ItemId view;
  std::uint64_t navigation = 0;
};

// 22: a navigation failed. `failure_class` 5 is a certificate failure; `presented` says the engine shows its
// own failure page in the view.
struct NavigationFailed {
  std::optional<std::string> url;
  std::uint8_t code = 0;
  std::uint8_t failure_class = 0;
  bool presented = false;
  ItemId view;
};

// 23: the answer to a zoom request: whether the engine applied it and the scale now in force.
struct ZoomSettled {
  std::uint64_t request = 0;
  bool applied = false;
  double scale = 1;
  ItemId view;
};

// 24: the person zoomed the page with a pinch.
struct ZoomGesture {
  ItemId view;
  double scale = 1;
};

// What a history command asked of the view; the numbers are the engine's operation bytes.
enum class HistoryOperation : std::uint8_t { Reload = 0, ReloadFromOrigin = 1, Back = 2, Forward = 3 };

// 25: a reload or a step through the history could not be carried out.
struct HistoryCommandFailed {
  ItemId view;
  HistoryOperation operation = HistoryOperation::Reload;
};

// 26: a navigation of the view started (true) or finished or failed (false).
struct LoadingChanged {
  ItemId view;
  bool loading = false;
};

// 27: content-blocker filters left on a view after its lists changed, the count capped at the 32-bit range.
struct BlockerCountsChanged {
  ItemId view;
  bool stale = false;
  std::uint32_t filters = 0;
};

// The state of one capture device of a page.
enum class CaptureState : std::uint8_t { None = 0, Active = 1, Muted = 2 };

// 28: the page's camera and microphone under the committed navigation `navigation`. A device counts as in
// use unless its state is None.
struct MediaCaptureChanged {
  ItemId view;
  std::uint64_t navigation = 0;
  CaptureState camera = CaptureState::None;
  CaptureState microphone = CaptureState::None;
};

// 29: the page stopped responding (false) or responds again (true); the tab's page request follows.
struct PageRequestSettled {
  ItemId view;
  bool responsive = true;
};

// 30: the view's audio started or stopped playing.
struct AudioPlayingChanged {
  ItemId view;
  bool playing = false;
};

// 31: the page's media report for the current document; null when nothing usable came back.
struct MediaPlayerChanged {
  ItemId view;
  std::shared_ptr<const media::MediaReport> report;
};

// 32: the page entered or left fullscreen.
struct FullscreenExited {
  ItemId view;
  bool fullscreen = false;
};

// --- Page icons ------------------------------------------------------------------------------------------

// 33: an icon the page declared for its address.
struct FaviconDiscovered {
  std::string page_url;
  std::string icon_url;
  ItemId view;
};

// 34: one icon candidate drawn at 32 x 32; `image` is the raster the engine encoded, empty when drawing it
// failed.
struct FaviconRasterized {
  std::string icon_url;
  std::string image;
  ItemId view;
};

// 35: the page's icon links as its script reported them (page address, token, candidates, final flag).
struct FaviconCandidates {
  icon::candidates::IconReport report;
  ItemId view;
};

// 36: the icon key the page now shows under its address.
struct FaviconChanged {
  std::string page_url;
  std::string icon_key;
  ItemId view;
};

// --- View lifecycle --------------------------------------------------------------------------------------

// 38: the page's answer to a discard probe: whether the view may be discarded safely.
struct DiscardProbeAnswer {
  ProfileId profile;
  ItemId view;
  std::uint64_t token = 0;
  bool safe = false;
};

// 39: the view was discarded under the discard request `request`.
struct ViewDiscarded {
  std::uint64_t request = 0;
  ItemId tab;
  ProfileId profile;
};

// 40: the discard request `request` was refused; the view stays.
struct DiscardRefused {
  std::uint64_t request = 0;
  ItemId tab;
  ProfileId profile;
};

// 41: the shell plans the tab again when its recorded stamp is not newer than `stamp`.
struct TabReplanRequested {
  std::uint64_t stamp = 0;
  ItemId tab;
  ProfileId profile;
};

// 42: the memory footprint in bytes of the web-content process behind the view.
struct PageMemorySample {
  std::uint64_t footprint = 0;
  ItemId tab;
  ProfileId profile;
};

// 43: whether the view can go back and forward.
struct HistoryFlagsChanged {
  ItemId view;
  bool back = false;
  bool forward = false;
};

// 44: the back and forward lists the history request `serial` asked for.
struct HistoryEntries {
  ItemId view;
  std::uint64_t serial = 0;
  engine::HistoryEntries entries;
};

// 45: a page opened a window that the engine built as the new tab `tab` beside its opener `view`; the shell
// finishes `adoption` once it has placed the tab (or refuses it).
struct NativeTabAdopted {
  std::shared_ptr<const engine::NativeTabAdoption> adoption;
  ItemId view;
  ItemId tab;
  bool foreground = false;
};

// 46: a page-opened tab's page asked to close itself.
struct PageCloseRequested {
  ItemId view;
};

// 47: the page's media asked to return to its tab; the shell shows the tab.
struct MediaReturnRequested {
  ItemId view;
};

// --- Page requests ---------------------------------------------------------------------------------------

// 48: a pop-up of the page was blocked; the target when the page named one.
struct PopupBlocked {
  std::optional<std::string> url;
  ItemId view;
};

// How a link into another application relates to the page that followed it.
enum class OriginRelation : std::uint8_t { None = 0, SameOrigin = 1, OtherOrigin = 2 };

// 49: the page asks to open `url` in another application. `origin` is the page's origin text when the
// relation is OtherOrigin, else empty.
struct ExternalAppRequested {
  bool link_activation = false;
  std::optional<std::string> application;
  std::string url;
  OriginRelation relation = OriginRelation::None;
  std::string origin;
  ItemId view;
};

// 50: the focus gate shut the site of a main-frame navigation.
struct FocusBlockedNavigation {
  std::string url;
  ItemId view;
};

// 51: a main-frame navigation was refused. `decision` 0 is the navigation policy, 1 the runtime request
// policy; `document` is the serial of the navigation it refused.
struct NavigationBlocked {
  std::uint8_t decision = 0;
  std::uint8_t flags = 0;
  std::string url;
  ItemId view;
  std::uint64_t document = 0;
};

// 52: a download started through the view's armed download request; an empty page-opened tab closes.
struct DownloadTabReleased {
  ItemId view;
};

// 53: open `url` in a new tab beside the view's tab.
struct OpenUrlInNewTab {
  std::string url;
  ItemId view;
};

// What a page asks to use.
enum class PermissionRequestKind : std::uint8_t {
  Camera = 0,
  Microphone = 1,
  CameraAndMicrophone = 2,
  Location = 3
};

// The page permission a document asks for and the origin that asks.
struct PagePermissionDetails {
  permissions::page::PageOrigin origin;
  PermissionRequestKind kind = PermissionRequestKind::Camera;
};

// 54: a page asks for a permission. `document` is the presented navigation's serial and `request` the key the
// engine's answer names; `details` is never null when the engine sends the event.
struct PagePermissionRequested {
  ProfileId profile;
  ItemId view;
  std::uint64_t document = 0;
  std::uint64_t request = 0;
  std::shared_ptr<const PagePermissionDetails> details;
};

// 55: a server asks for credentials. `insecure`: the answer would travel unencrypted; `retry`: an earlier
// answer for the origin failed.
struct HttpAuthRequested {
  ItemId view;
  std::string host;
  std::string realm;
  std::uint16_t port = 0;
  std::uint32_t challenge = 0;
  bool insecure = false;
  bool retry = false;
};

// 56: the challenge was withdrawn (superseded, reset by a navigation or timed out).
struct HttpAuthWithdrawn {
  ItemId view;
  std::uint32_t challenge = 0;
};

// 57: a download waits for the person's permission.
struct DownloadPrompt {
  ItemId view;
  std::string file_name;
  std::string site;
  std::uint32_t prompt = 0;
  bool allowed_before = false;
  bool not_user_initiated = false;
};

// 58: the download prompt `prompt` is over: its last waiting download ended, was cancelled or expired.
struct DownloadFinished {
  ItemId view;
  std::uint32_t prompt = 0;
};

// 59: the person asked to fill a password into a page that is not encrypted; the view awaits confirmation.
struct InsecureAutofillConfirmation {
  ItemId view;
};

// --- Ends of views and the rest --------------------------------------------------------------------------

// 60 and 64: kept in the numbering; no engine sends them and the shell ignores them.
struct ReservedViewText60 {
  std::string text;
  ItemId view;
};

// 61: the view could not be created or was retired at presentation; its admission is gone.
struct ViewFailed {
  ItemId view;
  ProfileId profile;
};

// 62: the profile's listed views are gone; the list holds each view once.
struct ViewsWithdrawn {
  std::vector<ItemId> views;
  ProfileId profile;
};

// 63: the view's web content ended.
struct ViewEnded {
  ItemId view;
};

struct ReservedViewText64 {
  std::string text;
  ItemId view;
};

// 65: the page's HTML, cut at 2,097,152 characters when `truncated`.
struct PageSourceReady {
  bool truncated = false;
  std::string html;
  ItemId view;
};

// 66: a find-in-page result: the text searched, the number of matches, whether the current match is known
// (1) or not (0), and the current match's 1-based position.
struct FindResult {
  std::string text;
  std::uint32_t matches = 0;
  std::uint32_t current_known = 0;
  std::uint32_t current = 0;
  ItemId view;
};

// 67: the extension store page's script sent a message about `url`.
struct StorePageMessage {
  std::string url;
  ItemId view;
};

// 68: the split tree the native side now shows in the window, after the person dragged a divider.
struct SplitTreeChanged {
  windows::WindowId window = 0;
  split::Pane tree;
};

// 69: a UI command of the view; the desktop runs it and never posts it to the shell.
struct UiCommand {
  std::string command;
  ItemId view;
};

}  // namespace corvane_core::ports::engine_event
