#pragma once
// The browser shell: the state machine the app actor runs on the thread "corvane-shell". It owns every
// window, profile, space and tab of the browser, takes one command at a time through `handle`, drives the
// engine, the store and the chrome through their ports, and tells the front end what changed through the UI
// sink. Only the shell thread touches it, so nothing here is locked.
//
// The shell is one record with the state of each area in a member of its own (`tabs`, `views`, `blocker`,
// ...); an area's operations are free functions of its module that take the shell (`tabs::select_tab`,
// `blocker::create_views_gated`), so the areas read each other's state without a web of accessors.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "corvane_app/actor/command.hpp"
#include "corvane_app/actor/handle.hpp"
#include "corvane_app/api/terminal_failure.hpp"
#include "corvane_app/api/ui_notice.hpp"
#include "corvane_app/shell/blocker.hpp"
#include "corvane_app/shell/projection/state.hpp"
#include "corvane_app/shell/session_save.hpp"
#include "corvane_app/shell/settings.hpp"
#include "corvane_app/shell/settle.hpp"
#include "corvane_app/shell/spaces.hpp"
#include "corvane_app/shell/tabs/state.hpp"
#include "corvane_app/shell/view_lifecycle/state.hpp"
#include "corvane_app/store_reads/queue.hpp"
#include "corvane_core/ids.hpp"
#include "corvane_core/items.hpp"
#include "corvane_core/ports/blocker.hpp"
#include "corvane_core/ports/chrome.hpp"
#include "corvane_core/ports/engine.hpp"
#include "corvane_core/ports/main_thread.hpp"
#include "corvane_core/ports/notes.hpp"
#include "corvane_core/ports/store.hpp"
#include "corvane_core/profiles.hpp"
#include "corvane_core/session.hpp"
#include "corvane_core/spaces.hpp"
#include "corvane_core/windows.hpp"

namespace corvane_app::shell {

using corvane_core::ids::ItemId;
using corvane_core::ids::ProfileId;
using corvane_core::ids::SpaceId;
using corvane_core::windows::WindowId;

// The six objects start-up hands to the shell thread, kept for the shell's whole life.
struct Ports {
  std::shared_ptr<corvane_core::ports::engine::Engine> engine;
  std::shared_ptr<corvane_core::ports::store::Store> store;
  std::shared_ptr<corvane_core::ports::blocker::BlockerCompiler> blocker;
  std::unique_ptr<api::UiSink> ui;
  std::shared_ptr<corvane_core::ports::main_thread::Executor> main_thread;
  std::unique_ptr<corvane_core::ports::chrome::Chrome> chrome;
  // Taken out at the first report, so at most one terminal failure is reported per run.
  api::TerminalFailureReporter terminal;
};

// The shell's own link to its actor: the queue its continuations post into (weakly, through a
// `CallbackHandle`), the timer state its deadlines are armed in, and the store reader's queue.
struct ActorLink {
  std::shared_ptr<actor::ActorQueue> queue;
  std::shared_ptr<store_reads::ReadQueue> reads;

  actor::CallbackHandle callback() const { return actor::CallbackHandle(queue); }
  actor::timers::TimerState& timers() const { return queue->timers; }
};

// 3 from the moment the shell is built until a `Shutdown` ends it with 1 (proven) or 2 (not proven).
enum class LifeState : std::uint8_t { StoppedProven = 1, StoppedUnproven = 2, Running = 3 };

inline constexpr std::size_t kMaxPendingExternalUrls = 16;

class Shell {
 public:
  Shell(Ports ports, ActorLink actor, settings::ShellSettings settings);
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;
  ~Shell();

  // The one entry point: runs the command's handler, then the post-command steps.
  void handle(actor::Command command);

  bool running() const { return life == LifeState::Running; }

  // --- Ports and the actor ----------------------------------------------------------------------------
  Ports ports;
  ActorLink actor;
  std::shared_ptr<corvane_core::ports::notes::Notes> notes;

  // --- The browser's state ----------------------------------------------------------------------------
  corvane_core::windows::Windows windows;
  corvane_core::profiles::Profiles profiles;
  corvane_core::spaces::Spaces spaces;
  corvane_core::items::Items items;
  std::deque<corvane_core::session::PersistedClosedTab> recently_closed;  // oldest first, at most 32
  settings::ShellSettings settings;

  // --- Life and start-up ------------------------------------------------------------------------------
  LifeState life = LifeState::Running;
  // Set by a handler that ends the shell thread's loop (the ordered shutdown).
  bool stop_requested = false;
  bool ready = false;  // bootstrapped
  bool session_set_aside = false;
  bool runtime_restart_required = false;
  bool deletion_failed_closed = false;
  // Profiles whose history and favicon storage could not be opened, and those whose deletion the bootstrap
  // resumed: their stored data is neither read nor written.
  std::set<ProfileId> degraded_profiles;
  std::set<ProfileId> retired_at_startup;
  // Profiles with a deletion in progress: calls for them are refused and no view is built for them.
  std::set<ProfileId> profiles_being_deleted;
  // Addresses handed over before the bootstrap, opened once the first window exists.
  std::deque<std::string> pending_external_urls;
  // One more per projected change; every view sent to the chrome carries it.
  unsigned __int128 projection_revision = 0;
  // Numbers requests the shell hands to other threads.
  std::uint64_t request_counter = 0;

  // --- Areas ------------------------------------------------------------------------------------------
  view_lifecycle::ResidencyState views = view_lifecycle::residency_from(settings.residency);
  blocker::BlockerState blocker;
  projection::ProjectionState projection;
  SessionSaveState session_save;
  SettleState settled;
  tabs::TabsState tabs;
  spaces::SpacePlaces space_places;
};

// Reports `failure` through the terminal-failure reporter unless one was reported already.
void report_terminal_failure(Shell& shell, api::ShellTerminalFailure failure);

// Hands one notice to the UI sink.
void notify(Shell& shell, api::UiNotice notice);

// The profile of a tab: that of the tab's space; none for a tab without one.
std::optional<ProfileId> tab_profile(const Shell& shell, ItemId tab);

}  // namespace corvane_app::shell
