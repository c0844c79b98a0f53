#pragma once
// How the rest of the program reaches the app actor. `ActorQueue` is the object every handle shares: the
// command queue and the timer state, which closes with the queue. A `CallbackHandle` holds it weakly: it is
// what a port's continuation keeps to post its answer back as a command, and it never keeps the actor
// alive.
//
// A `Handle` is the owning, cloneable handle the desktop keeps. Owning handles are counted in the queue:
// when the last one goes, the queue closes (commands still queued stay for the shell thread to take), the
// timer state closes with it and a start-up not yet admitted is abandoned. A clone made once the queue is
// closed, or when the count would overflow, is not an owner. Besides posting, a handle admits the actor at
// start-up, asks the shell's status queries (each answered through a one-value reply channel, which a
// refused push answers on the spot) and requests the shutdown.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane_app/actor/command.hpp"
#include "corvane_app/actor/mailbox/command_queue.hpp"
#include "corvane_app/actor/timers.hpp"
#include "corvane_app/actor/workers.hpp"
#include "corvane_app/reply.hpp"
#include "corvane_base/deadline.hpp"
#include "corvane_base/error.hpp"

namespace corvane_app::actor {

struct ActorQueue {
  ActorQueue() : commands([this] { timers.close(); }) {}
  ActorQueue(const ActorQueue&) = delete;
  ActorQueue& operator=(const ActorQueue&) = delete;

  // Declared first so that the queue's close callback never outlives it.
  timers::TimerState timers;
  mailbox::CommandQueue commands;
};

class CallbackHandle {
 public:
  CallbackHandle() = default;
  explicit CallbackHandle(std::weak_ptr<ActorQueue> queue) : queue_(std::move(queue)) {}

  // Posts the command; false, with the command released, when the actor is gone or the queue refused it.
  bool dispatch(Command command) const;
  // False when the actor is gone; otherwise whether the queue is neither closed nor past a shutdown request.
  bool is_accepting_commands() const;

 private:
  std::weak_ptr<ActorQueue> queue_;
};

// The area of the shutdown's diagnostic lines.
inline constexpr std::string_view kShutdownLogTarget = "shutdown";

// Every shutdown waits at most this long from the moment it is asked for.
inline constexpr auto kShutdownWait = std::chrono::seconds(8);

enum class ShutdownWaitError : std::uint8_t {
  TimedOut,  // no status before the deadline
  Closed,    // the status channel closed without a status
};

std::string_view to_string(ShutdownWaitError error) noexcept;

// A shutdown in progress: the status the shell answers and the threads to join, under one deadline.
class ShutdownRequest {
 public:
  ShutdownRequest(reply::Reply<std::uint8_t> status, corvane_base::Deadline deadline,
                  std::shared_ptr<WorkerRegistry> workers);

  corvane_base::Deadline deadline() const { return deadline_; }

  // The status: 0 refused, 1 shutdown proven clean, 2 not proven. Waits until the deadline (looks without
  // waiting once it has passed). For a non-zero status the three worker threads are then joined before the
  // same deadline; when that is not proven the answer is 2.
  corvane_base::Result<std::uint8_t, ShutdownWaitError> recv_until_deadline();

 private:
  reply::Reply<std::uint8_t> status_;
  corvane_base::Deadline deadline_;
  std::shared_ptr<WorkerRegistry> workers_;
};

// The answer of `Handle::focused_content_policy_status`.
class FocusedContentPolicyStatusRequest {
 public:
  explicit FocusedContentPolicyStatusRequest(reply::Reply<Shared<const BlockerStatusView>> reply)
      : reply_(std::move(reply)) {}

  // The shell's answer; the unavailable status (the empty view) on a time-out or a closed channel.
  Shared<const BlockerStatusView> recv_timeout(corvane_base::Clock::duration timeout);

 private:
  reply::Reply<Shared<const BlockerStatusView>> reply_;
};

class Handle {
 public:
  // The handle spawn_suspended builds: it counts as one owner unless the queue is closed already.
  Handle(std::shared_ptr<ActorQueue> queue, std::shared_ptr<WorkerRegistry> workers,
         std::shared_ptr<StartGate> gate);

  // A clone shares everything and counts as one more owner while the queue is open.
  Handle(const Handle& other);
  Handle& operator=(const Handle& other);
  Handle(Handle&& other) noexcept;
  Handle& operator=(Handle&& other) noexcept;
  ~Handle();

  bool is_owner() const { return owner_; }
  CallbackHandle callback() const { return CallbackHandle(queue_); }
  // The registry a caller keeps to join the threads without a shutdown request.
  std::shared_ptr<WorkerRegistry> worker_registry() const { return workers_; }

  // --- Start-up ------------------------------------------------------------------------------------------

  // Lets the shell thread start; true the first time, false once admitted or stopping.
  bool admit_startup() const;
  // Abandons a start-up not yet running.
  void mark_stopping() const;

  // --- Posting ------------------------------------------------------------------------------------------

  // True when the queue accepted the command; a refused one is released.
  bool dispatch(Command command) const;
  // Wraps the command in an `Operation` under the id (1 to 64 bytes; the inner kind must allow it) and
  // posts it; false, with both released, otherwise.
  bool dispatch_operation(std::string operation_id, Command command) const;

  // --- Queries: each answers at once with the receiving end; a refused push is answered on the spot -----

  reply::Reply<Shared<const WindowTabsView>> window_tabs(ProfileId profile) const;
  reply::Reply<Shared<const TabMetadataView>> tab_metadata(ProfileId profile, std::vector<ItemId> tabs) const;
  reply::Reply<Shared<const ProfilesView>> profiles() const;
  reply::Reply<Shared<const AvatarPhoto>> profile_avatar_photo(ProfileId profile) const;
  reply::Reply<Shared<const SitePermissionsView>> site_permissions(
      std::optional<std::string> origin_filter) const;
  reply::Reply<Shared<const BlockerStatisticsView>> blocker_statistics(ProfileId profile) const;
  FocusedContentPolicyStatusRequest focused_content_policy_status() const;
  reply::Reply<std::uint8_t> work_profile_binding() const;
  reply::Reply<std::vector<Shared<const WebExtensionStatusEntry>>> web_extension_status(
      ProfileId profile) const;
  reply::Reply<Shared<const WebExtensionTargetAnswer>> web_extension_target(
      Shared<const WebExtensionQuery> query) const;
  reply::Reply<Shared<const ElementPickerAnswer>> element_picker(
      Shared<const ElementPickerRequest> request) const;
  reply::Reply<corvane_core::resources::ResourceResponse> resource_call(
      ProfileId profile, Shared<const corvane_core::resources::ResourceCall> call) const;
  reply::Reply<corvane_core::resources::ResourceResponse> import_media(
      ProfileId profile, corvane_core::resources::MediaImport import) const;
  reply::Reply<corvane_core::notes::NoteResponse> note_call(
      ProfileId profile, Shared<const corvane_core::notes::NoteCall> call) const;

  // --- Shutdown ------------------------------------------------------------------------------------------

  // Now plus 8 s.
  static corvane_base::Deadline shutdown_deadline();
  ShutdownRequest shutdown() const;
  // Abandons a start-up not yet running and posts `Shutdown` with the earlier of `deadline` and now plus
  // 8 s. A refused push answers at once: 2 when the queue is closed, 0 when it is full or a shutdown is
  // already queued.
  ShutdownRequest shutdown_with_deadline(corvane_base::Deadline deadline) const;

 private:
  // Pushes `command`; a refused one is answered by answer_refused with `status`. Answers how it went.
  mailbox::PushOutcome push(Command command, std::uint8_t status) const;
  void release();

  std::shared_ptr<ActorQueue> queue_;
  std::shared_ptr<WorkerRegistry> workers_;
  std::shared_ptr<StartGate> gate_;
  bool owner_ = false;
};

}  // namespace corvane_app::actor
