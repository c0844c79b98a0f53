#pragma once
// What the shell's tests drive the shell with: a recording engine (the real WebKitGTK engine arrives with the
// engine host; this one records every call in order and answers as the test sets it), a UI sink and a chrome
// that keep what they were given, and a harness that builds a shell over the real store on real files.

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_app/actor/handle.hpp"
#include "corvane_app/api/ui_notice.hpp"
#include "corvane_app/shell/settings.hpp"
#include "corvane_app/shell/shell.hpp"
#include "corvane_app/store_reads/queue.hpp"
#include "corvane_base/temp_dir.hpp"
#include "corvane_core/ports/chrome.hpp"
#include "corvane_core/ports/engine.hpp"
#include "corvane_store/actor/store.hpp"
#include "corvane_store/hub/hub.hpp"

namespace corvane_app::shell {

namespace engine_port = corvane_core::ports::engine;

// One call the engine received.
struct EngineCall {
  std::string name;
  std::optional<ItemId> view;
  std::string text;          // the address of navigate and create_view, the expected address of
                             // go_to_history_entry
  std::uint64_t number = 0;  // the navigation serial, the window of set_content, the dormant generation, the
                             // memory-pressure level, the discard serial, the profile kind of warm_spare
  std::optional<ProfileId> profile;
  std::vector<ItemId> views;
  bool admitted = true;
  engine_port::Status status = engine_port::Status::Accepted;
};

class RecordingEngine final : public engine_port::Engine {
 public:
  template <class T>
  using Reply = corvane_core::ports::Reply<T>;

  // The calls in the order they came.
  std::vector<EngineCall> calls;
  // Answers by method name; a method not listed admits (true) and accepts (Status::Accepted).
  std::map<std::string, bool, std::less<>> admitted;
  std::map<std::string, engine_port::Status, std::less<>> status;

  std::vector<EngineCall> named(std::string_view name) const {
    std::vector<EngineCall> found;
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(found),
                 [&](const EngineCall& call) { return call.name == name; });
    return found;
  }
  void clear() { calls.clear(); }

  // The completions of the download calls taken, in order, for a test to finish.
  std::vector<corvane_core::downloads::DownloadCompletion> download_completions;

  bool set_focus_gate(std::optional<corvane_core::time::FocusGate> /*gate*/) override {
    return record("set_focus_gate", std::nullopt).admitted;
  }
  bool set_media_suspended(corvane_core::ids::ItemId view, bool /*suspended*/) override {
    return record("set_media_suspended", view).admitted;
  }
  bool collect_blocker_statistics(
      corvane_core::ids::ProfileId /*profile*/, corvane_core::windows::WindowId /*window*/,
      Reply<std::optional<corvane_core::blocker::statistics::BlockerStatistics>> /*reply*/) override {
    return record("collect_blocker_statistics", std::nullopt).admitted;
  }
  bool validate_content_rules(corvane_core::blocker::ContentRules /*rules*/,
                              engine_port::ContentRuleValidationCompletion /*completion*/) override {
    return record("validate_content_rules", std::nullopt).admitted;
  }
  bool set_blocker_site_preferences(
      corvane_core::ids::ProfileId /*profile*/,
      std::shared_ptr<const corvane_core::blocker::sites::PreparedBlockerSites> /*sites*/,
      engine_port::BlockerSiteCompletion /*completion*/) override {
    return record("set_blocker_site_preferences", std::nullopt).admitted;
  }
  bool set_popup_sites(corvane_core::ids::ProfileId /*profile*/,
                       std::vector<corvane_core::permissions::page::PageOrigin> /*sites*/) override {
    return record("set_popup_sites", std::nullopt).admitted;
  }
  bool set_image_visibility(corvane_core::ids::ProfileId /*profile*/,
                            corvane_core::image_visibility::ImageVisibilityState /*state*/) override {
    return record("set_image_visibility", std::nullopt).admitted;
  }
  bool set_page_style(corvane_core::ids::ProfileId /*profile*/, std::string /*site*/,
                      std::optional<std::string> /*style_sheet*/) override {
    return record("set_page_style", std::nullopt).admitted;
  }
  bool download_call(std::uint8_t profile_flag, corvane_core::ids::ProfileId profile,
                     corvane_core::downloads::DownloadCall /*call*/,
                     corvane_core::downloads::DownloadCompletion completion) override {
    auto& call = record("download_call", std::nullopt, {}, profile_flag);
    call.profile = profile;
    download_completions.push_back(std::move(completion));
    return call.admitted;
  }
  void prepare_profile(corvane_core::profiles::ProfileKind /*kind*/,
                       corvane_core::ids::ProfileId profile) override {
    record("prepare_profile", std::nullopt).profile = profile;
  }
  bool create_view(corvane_core::ids::ItemId view, corvane_core::profiles::ProfileKind /*kind*/,
                   corvane_core::ids::ProfileId profile, std::string url,
                   corvane_core::split::Rect /*frame*/) override {
    auto& call = record("create_view", view, std::move(url));
    call.profile = profile;
    return call.admitted;
  }
  engine_port::Status set_content(corvane_core::windows::WindowId window,
                                  std::optional<corvane_core::ids::ItemId> shown,
                                  std::optional<corvane_core::split::Pane> /*layout*/,
                                  corvane_core::split::Rect /*page_frame*/, bool /*covered*/) override {
    auto& call = record("set_content", shown, {}, window);
    return call.status;
  }
  void set_dormant(std::vector<corvane_core::ids::ItemId> views, std::uint64_t generation) override {
    auto& call = record("set_dormant", std::nullopt, {}, generation);
    call.views = std::move(views);
  }
  void set_memory_pressure(std::uint8_t level) override {
    record("set_memory_pressure", std::nullopt, {}, level);
  }
  bool navigate(corvane_core::ids::ItemId view, std::string url, std::uint64_t serial) override {
    return record("navigate", view, std::move(url), serial).admitted;
  }
  engine_port::Status present_navigation(corvane_core::ids::ItemId view, std::uint64_t /*serial*/) override {
    return record("present_navigation", view).status;
  }
  engine_port::Status reload(corvane_core::ids::ItemId view) override {
    return record("reload", view).status;
  }
  engine_port::Status hard_reload(corvane_core::ids::ItemId view) override {
    return record("hard_reload", view).status;
  }
  engine_port::Status stop(corvane_core::ids::ItemId view) override { return record("stop", view).status; }
  engine_port::Status go_back(corvane_core::ids::ItemId view) override {
    return record("go_back", view).status;
  }
  engine_port::Status go_forward(corvane_core::ids::ItemId view) override {
    return record("go_forward", view).status;
  }
  engine_port::Status history_entries(corvane_core::ids::ItemId view, std::uint64_t /*request*/) override {
    return record("history_entries", view).status;
  }
  engine_port::Status go_to_history_entry(corvane_core::ids::ItemId view, std::int32_t /*offset*/,
                                          std::string expected_url) override {
    return record("go_to_history_entry", view, std::move(expected_url)).status;
  }
  engine_port::Status close(corvane_core::ids::ItemId view) override { return record("close", view).status; }
  engine_port::Status set_divider_guide(corvane_core::windows::WindowId /*window*/,
                                        std::optional<corvane_core::split::Rect> /*guide*/) override {
    return record("set_divider_guide", std::nullopt).status;
  }
  engine_port::Status zoom(corvane_core::ids::ItemId view, double /*factor*/,
                           std::uint64_t /*request*/) override {
    return record("zoom", view).status;
  }
  engine_port::Status set_muted(corvane_core::ids::ItemId view, bool /*muted*/) override {
    return record("set_muted", view).status;
  }
  bool can_mute() override { return record("can_mute", std::nullopt).admitted; }
  engine_port::Status watch_media(corvane_core::ids::ItemId view) override {
    return record("watch_media", view).status;
  }
  engine_port::Status unclaimed_operation() override {
    return record("unclaimed_operation", std::nullopt).status;
  }
  engine_port::Status extract_html(corvane_core::ids::ItemId view) override {
    return record("extract_html", view).status;
  }
  engine_port::Status save_page(corvane_core::ids::ItemId view) override {
    return record("save_page", view).status;
  }
  engine_port::Status autofill_password(corvane_core::ids::ItemId view) override {
    return record("autofill_password", view).status;
  }
  bool upgrades_https_natively() override { return record("upgrades_https_natively", std::nullopt).admitted; }
  engine_port::Status autofill_insecure_password(corvane_core::ids::ItemId view) override {
    return record("autofill_insecure_password", view).status;
  }
  engine_port::Status discover_favicon(corvane_core::ids::ItemId view) override {
    return record("discover_favicon", view).status;
  }
  engine_port::Status rasterize_favicon(corvane_core::ids::ItemId view, std::string /*icon_url*/) override {
    return record("rasterize_favicon", view).status;
  }
  bool presents_tabs_natively() override { return record("presents_tabs_natively", std::nullopt).admitted; }
  bool probe_discard_safety(corvane_core::ids::ItemId view, std::uint64_t probe) override {
    return record("probe_discard_safety", view, {}, probe).admitted;
  }
  bool discard_view(corvane_core::ids::ItemId view, std::uint64_t ticket) override {
    return record("discard_view", view, {}, ticket).admitted;
  }
  void cancel_discard(corvane_core::ids::ItemId view, std::uint64_t ticket) override {
    record("cancel_discard", view, {}, ticket);
  }
  void forget_discarded_state(corvane_core::ids::ProfileId /*profile*/,
                              std::optional<corvane_core::ids::ItemId> /*view*/) override {
    record("forget_discarded_state", std::nullopt);
  }
  engine_port::Status print(corvane_core::ids::ItemId view) override { return record("print", view).status; }
  engine_port::Status open_devtools(corvane_core::ids::ItemId view) override {
    return record("open_devtools", view).status;
  }
  engine_port::Status open_external_app(std::string /*link*/) override {
    return record("open_external_app", std::nullopt).status;
  }
  engine_port::Status set_user_content(corvane_core::ids::ProfileId /*profile*/,
                                       engine_port::UserContent /*content*/) override {
    return record("set_user_content", std::nullopt).status;
  }
  void set_proxy(std::optional<corvane_core::proxy::ProxyConfig> /*proxy*/) override {
    record("set_proxy", std::nullopt);
  }
  void warm_spare(corvane_core::profiles::ProfileKind kind, corvane_core::ids::ProfileId profile) override {
    auto& call = record("warm_spare", std::nullopt, {}, static_cast<std::uint64_t>(kind));
    call.profile = profile;
  }
  void release_spare() override { record("release_spare", std::nullopt); }
  bool sample_page_memory(std::vector<corvane_core::ids::ItemId> views) override {
    auto& call = record("sample_page_memory", std::nullopt);
    call.views = std::move(views);
    return call.admitted;
  }
  engine_port::Status set_extension_browser_surface(
      corvane_core::extensions::browser_surface::ExtensionBrowserSurface /*surface*/) override {
    return record("set_extension_browser_surface", std::nullopt).status;
  }
  engine_port::Status unload_web_extension(corvane_core::ids::ProfileId /*profile*/,
                                           corvane_core::ids::ExtensionInstallId /*extension*/) override {
    return record("unload_web_extension", std::nullopt).status;
  }
  engine_port::Status request_extension_actions(corvane_core::ids::ProfileId /*profile*/,
                                                corvane_core::ids::ItemId /*tab*/,
                                                std::uint64_t /*revision*/) override {
    return record("request_extension_actions", std::nullopt).status;
  }
  engine_port::Status allow_certificate_exception(corvane_core::ids::ItemId view,
                                                  std::string /*url*/) override {
    return record("allow_certificate_exception", view).status;
  }
  engine_port::Status allow_blocked_navigation(corvane_core::ids::ItemId view, std::string /*url*/) override {
    return record("allow_blocked_navigation", view).status;
  }
  engine_port::Status answer_http_auth(
      corvane_core::ids::ItemId view, std::uint64_t /*challenge*/,
      std::optional<corvane_core::http_auth::HttpCredentials> /*credentials*/) override {
    return record("answer_http_auth", view).status;
  }
  engine_port::Status answer_download_permission(corvane_core::ids::ItemId view, std::uint64_t /*request*/,
                                                 bool /*allow*/) override {
    return record("answer_download_permission", view).status;
  }
  engine_port::Status end_unresponsive_page(corvane_core::ids::ItemId view) override {
    return record("end_unresponsive_page", view).status;
  }
  bool presents_windows_natively() override {
    return record("presents_windows_natively", std::nullopt).admitted;
  }
  engine_port::Status automatic_pip(corvane_core::ids::ItemId view, bool /*leave*/) override {
    return record("automatic_pip", view).status;
  }
  void cancel_automatic_pip() override { record("cancel_automatic_pip", std::nullopt); }
  engine_port::Status exit_fullscreen(corvane_core::ids::ItemId view) override {
    return record("exit_fullscreen", view).status;
  }
  engine_port::Status stop_media_capture(corvane_core::ids::ItemId view,
                                         std::uint64_t /*navigation*/) override {
    return record("stop_media_capture", view).status;
  }
  bool runtime_restart_required() override {
    return record("runtime_restart_required", std::nullopt).admitted;
  }
  corvane_core::runtime_security::RuntimeSecurityAdvisories runtime_security_advisories() override {
    record("runtime_security_advisories", std::nullopt);
    return {};
  }
  void shutdown(Reply<bool> done) override {
    auto& call = record("shutdown", std::nullopt);
    std::move(done).answer(call.admitted);
  }

 private:
  EngineCall& record(std::string name, std::optional<ItemId> view, std::string text = {},
                     std::uint64_t number = 0) {
    EngineCall call;
    call.name = std::move(name);
    call.view = view;
    call.text = std::move(text);
    call.number = number;
    if (auto it = admitted.find(call.name); it != admitted.end()) call.admitted = it->second;
    if (auto it = status.find(call.name); it != status.end()) call.status = it->second;
    calls.push_back(std::move(call));
    return calls.back();
  }
};

// Keeps every notice; `last<T>()` the latest of one kind.
class RecordingUiSink final : public api::UiSink {
 public:
  explicit RecordingUiSink(std::shared_ptr<std::vector<api::UiNotice>> notices)
      : notices_(std::move(notices)) {}
  void notify(api::UiNotice notice) override { notices_->push_back(std::move(notice)); }

 private:
  std::shared_ptr<std::vector<api::UiNotice>> notices_;
};

class RecordingChrome final : public corvane_core::ports::chrome::Chrome {
 public:
  explicit RecordingChrome(std::shared_ptr<std::vector<corvane_core::layout::WindowLayout>> placed)
      : placed_(std::move(placed)) {}
  bool position(const corvane_core::layout::WindowLayout& layout, bool /*content_covered*/,
                bool /*animate*/) override {
    placed_->push_back(layout);
    return true;
  }

 private:
  std::shared_ptr<std::vector<corvane_core::layout::WindowLayout>> placed_;
};

// A shell over the real store in a temporary directory, with the recording engine, UI sink and chrome. The
// store is opened again by `reopen()` to see what a restart finds.
struct ShellHarness {
  corvane_base::TempDir dir{"corvane-shell"};
  std::shared_ptr<corvane_store::actor::SqliteStore> store;
  std::shared_ptr<RecordingEngine> engine = std::make_shared<RecordingEngine>();
  std::shared_ptr<std::vector<api::UiNotice>> notices = std::make_shared<std::vector<api::UiNotice>>();
  std::shared_ptr<std::vector<corvane_core::layout::WindowLayout>> placed =
      std::make_shared<std::vector<corvane_core::layout::WindowLayout>>();
  std::shared_ptr<actor::ActorQueue> queue = std::make_shared<actor::ActorQueue>();
  std::shared_ptr<store_reads::ReadQueue> reads = store_reads::ReadQueue::create();
  std::vector<api::ShellTerminalFailure> terminal_failures;
  std::unique_ptr<Shell> shell;

  explicit ShellHarness(settings::ShellSettings settings = {}) {
    open_store();
    build(std::move(settings));
  }

  void open_store() {
    auto opened = corvane_store::actor::SqliteStore::open(
        corvane_store::actor::StoreConfig{dir.path(), corvane_store::hub::current_schema()});
    EXPECT_TRUE(opened.has_value());
    if (opened) store = std::move(*opened);
  }

  void build(settings::ShellSettings settings) {
    Ports ports;
    ports.engine = engine;
    ports.store = store;
    ports.ui = std::make_unique<RecordingUiSink>(notices);
    ports.chrome = std::make_unique<RecordingChrome>(placed);
    ports.terminal = [this](api::ShellTerminalFailure failure) { terminal_failures.push_back(failure); };
    shell = std::make_unique<Shell>(std::move(ports), ActorLink{queue, reads}, std::move(settings));
  }

  // Drops the shell, shuts the store down as a clean exit would, and opens both again over the same files.
  void restart(settings::ShellSettings settings = {}) {
    shell.reset();
    if (store) {
      EXPECT_EQ(store->shutdown_until(corvane_base::deadline_after(std::chrono::seconds(8))),
                corvane_core::ports::store::ShutdownOutcome::Proven);
    }
    store.reset();
    engine->clear();
    notices->clear();
    queue = std::make_shared<actor::ActorQueue>();
    open_store();
    build(std::move(settings));
  }

  // The commands the shell posted to its own queue, taken out in order.
  std::vector<actor::Command> posted() {
    std::vector<actor::Command> taken;
    while (true) {
      auto next = queue->commands.pop_until(corvane_base::Clock::now());
      if (!next) break;
      taken.push_back(std::move(*next));
    }
    return taken;
  }

  // A profile of `kind` with one space and a focused window showing it, in the shell's registries; the
  // session is saved and flushed so that the store knows the profile too.
  struct Opened {
    ProfileId profile;
    SpaceId space;
    WindowId window;
  };
  // `persist` false leaves the store as it was: a test that only moves the focus spares the new profile's
  // database, whose first opening runs every migration (slow under the sanitizers).
  Opened open_window(corvane_core::profiles::ProfileKind kind = corvane_core::profiles::ProfileKind::Default,
                     std::string name = "Personal", bool persist = true) {
    Opened opened{ProfileId::generate(), SpaceId::generate(), 0};
    EXPECT_TRUE(shell->profiles.insert({opened.profile, std::move(name), kind}));
    EXPECT_TRUE(shell->spaces.create(opened.space, opened.profile, "Space", {}));
    opened.window = shell->windows.create(opened.profile, opened.space, 1200, 800);
    EXPECT_TRUE(shell->windows.focus(opened.window));
    if (!persist) return opened;
    store->save_session(corvane_core::session::snapshot_with_recently_closed(
        shell->profiles, shell->spaces, shell->items, opened.space, std::nullopt, std::nullopt, {}));
    EXPECT_TRUE(store->flush());
    return opened;
  }

  template <class T>
  std::vector<T> notices_of() const {
    std::vector<T> found;
    for (const auto& notice : *notices) {
      if (const auto* typed = std::get_if<T>(&notice)) found.push_back(*typed);
    }
    return found;
  }
};

}  // namespace corvane_app::shell
