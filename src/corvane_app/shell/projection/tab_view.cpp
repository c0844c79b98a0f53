#include "corvane_app/shell/projection/tab_view.hpp"

#include <cmath>
#include <memory>
#include <utility>

#include "corvane_app/shell/shell.hpp"
#include "corvane_core/certificates.hpp"
#include "corvane_core/items.hpp"

namespace corvane_app::shell::projection {
namespace {

using corvane_core::item::PageKind;
using corvane_core::item::TabState;

corvane_ipc::TabContentView content_of(PageKind kind) {
  switch (kind) {
    case PageKind::Settings:
      return corvane_ipc::TabContentView::Settings;
    case PageKind::Extensions:
      return corvane_ipc::TabContentView::Extensions;
    case PageKind::Source:
      return corvane_ipc::TabContentView::Source;
    case PageKind::ExtensionOwned:
      return corvane_ipc::TabContentView::ExtensionOwned;
    case PageKind::Web:
      break;
  }
  return corvane_ipc::TabContentView::Web;
}

corvane_ipc::TabFailureReason reason_of(std::uint8_t reason) {
  using R = corvane_ipc::TabFailureReason;
  switch (reason) {
    case 0:
      return R::Offline;
    case 1:
      return R::HostNotFound;
    case 2:
      return R::Unreachable;
    case 3:
      return R::TimedOut;
    case 4:
      return R::Crashed;
    case corvane_core::item::kReasonCertificate:
      return R::Insecure;
    case corvane_core::item::kReasonRefused:
      return R::Blocked;
    default:
      return R::Other;
  }
}

corvane_ipc::TabCertificateProblem certificate_problem_of(std::uint8_t detail) {
  using P = corvane_ipc::TabCertificateProblem;
  switch (detail) {
    case 0:
      return P::Expired;
    case 1:
      return P::Untrusted;
    case 2:
      return P::NameMismatch;
    case 3:
      return P::Revoked;
    default:
      return P::Other;
  }
}

std::optional<std::string> host_of(const corvane_url::Url& url) {
  if (!url.has_host()) return std::nullopt;
  return std::string(url.hostname());
}

// What the page asks, as far as the tree records it. Sign-in, download and external-app questions carry
// payloads their own area keeps; until it projects them they are not shown.
std::optional<corvane_ipc::PageRequestView> page_request_view(const TabState& state) {
  if (!state.page_request) return std::nullopt;
  using View = corvane_ipc::PageRequestView;
  using Request = corvane_core::item::PageRequest;
  const auto& value = state.page_request->value;
  if (const auto* popup = std::get_if<Request::Popup>(&value)) {
    View::Popup view;
    if (popup->address) view.host = host_of(*popup->address);
    return View{view};
  }
  if (std::holds_alternative<Request::InsecureAutofill>(value)) {
    if (!state.url || !state.url->has_host()) return std::nullopt;
    return View{View::InsecureAutofill{std::string(state.url->hostname())}};
  }
  if (std::holds_alternative<Request::Unresponsive>(value)) return View{View::Unresponsive{}};
  return std::nullopt;
}

std::optional<corvane_ipc::MediaCaptureView> capture_view(const TabState& state) {
  if (!state.capture || (!state.capture->camera && !state.capture->microphone)) return std::nullopt;
  auto device = [](bool on) {
    return on ? corvane_ipc::CaptureDeviceStateView::Active : corvane_ipc::CaptureDeviceStateView::None;
  };
  return corvane_ipc::MediaCaptureView{std::to_string(state.capture->id), device(state.capture->camera),
                                       device(state.capture->microphone)};
}

// Equal apart from the revision.
bool same_view(const corvane_ipc::TabView& a, const corvane_ipc::TabView& b) {
  auto copy = b;
  copy.projection_revision = a.projection_revision;
  return a == copy;
}

}  // namespace

std::uint16_t zoom_percent(double scale) {
  if (!std::isfinite(scale)) return 100;
  const double percent = std::round(scale * 100.0);
  if (percent < 30.0) return 30;
  if (percent > 300.0) return 300;
  return static_cast<std::uint16_t>(percent);
}

corvane_ipc::TabFailure failure_view(const corvane_core::item::NavigationFailure& failure) {
  corvane_ipc::TabFailure view;
  view.url = std::string(failure.url.href());
  view.reason = reason_of(failure.reason);
  if (failure.reason == corvane_core::item::kReasonCertificate) {
    view.certificate = certificate_problem_of(failure.detail);
    // Only a host on the person's own network may be passed, whatever the failure record says.
    view.can_continue = corvane_core::certificates::may_continue(failure.url);
  }
  if (failure.reason == corvane_core::item::kReasonRefused) {
    view.blocked =
        failure.detail == 0 ? corvane_ipc::TabBlockReason::Badware : corvane_ipc::TabBlockReason::FilterLists;
  }
  view.covers_page = failure.covers_page;
  return view;
}

corvane_ipc::TabView build_tab_view(Shell& shell, ItemId tab, const TabState& state) {
  corvane_ipc::TabView view;
  view.id = tab.text().str();
  view.projection_revision = next_revision(shell);
  view.content = content_of(state.kind);
  view.loading = shell.items.pending().contains(tab);
  // Only a web page has an address the chrome may show; the browser's own and extensions' documents never do.
  if (state.kind == PageKind::Web && state.url) view.url = std::string(state.url->href());
  view.title = state.title;
  if (state.failure && (state.failure->covers_page || (!view.loading && !state.url))) {
    if (auto host = host_of(state.failure->url)) view.title = std::move(*host);
  }
  view.page_request = page_request_view(state);
  if (view.page_request) view.page_request_serial = state.page_request_serial;
  if (state.failure) view.failure = failure_view(*state.failure);
  view.can_go_back = state.can_go_back;
  view.can_go_forward = state.can_go_forward;
  view.capture = capture_view(state);
  if (state.kind == PageKind::Web && state.has_view) view.zoom = zoom_percent(state.zoom);
  if (state.muted || corvane_core::items::is_audible(state)) {
    view.audio = corvane_ipc::TabAudioView{state.muted, shell.ports.engine && shell.ports.engine->can_mute()};
  }
  return view;
}

void publish_tab(Shell& shell, ItemId tab) {
  auto& state = shell.projection;
  if (state.tabs_busy) return;
  auto item = shell.items.tab(tab);
  if (!item) return;
  state.tabs_busy = true;
  auto view = build_tab_view(shell, tab, *item);
  auto& last = state.last_tabs[tab];
  if (last && same_view(*last, view)) {
    view.projection_revision = last->projection_revision;
  } else {
    last = std::make_shared<const corvane_ipc::TabView>(view);
  }
  state.titles[tab] = view.title;
  state.tabs_busy = false;
  notify(shell, api::TabNotice{last});
}

}  // namespace corvane_app::shell::projection
