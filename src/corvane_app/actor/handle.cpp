#include "corvane_app/actor/handle.hpp"

#include <algorithm>
#include <utility>

#include "corvane_app/actor/answer_refused.hpp"
#include "corvane_base/log.hpp"

namespace corvane_app::actor {

namespace {

template <class T>
struct QueryChannel {
  ReplySender<T> replier;
  reply::Reply<T> reply;
};

template <class T>
QueryChannel<T> query_channel() {
  auto [replier, reply] = reply::channel<T>();
  return QueryChannel<T>{std::make_unique<reply::Replier<T>>(std::move(replier)), std::move(reply)};
}

// A completion whose callback owns the replier: finishing it answers the channel, releasing it closes it.
template <class Completion, class T>
Completion completion_into(reply::Replier<T> replier) {
  return Completion::create(
      [replier = std::move(replier)](T value) mutable { std::move(replier).send(std::move(value)); });
}

}  // namespace

// --- CallbackHandle ---------------------------------------------------------------------------------------

bool CallbackHandle::dispatch(Command command) const {
  auto queue = queue_.lock();
  if (!queue) return false;
  // A refused command comes back inside the error and is released with it.
  return queue->commands.try_push(std::move(command)).has_value();
}

bool CallbackHandle::is_accepting_commands() const {
  auto queue = queue_.lock();
  return queue && queue->commands.accepting();
}

// --- ShutdownRequest --------------------------------------------------------------------------------------

std::string_view to_string(ShutdownWaitError error) noexcept {
  switch (error) {
    case ShutdownWaitError::TimedOut:
      return "timed out";
    case ShutdownWaitError::Closed:
      return "closed";
  }
  return "closed";
}

ShutdownRequest::ShutdownRequest(reply::Reply<std::uint8_t> status, corvane_base::Deadline deadline,
                                 std::shared_ptr<WorkerRegistry> workers)
    : status_(std::move(status)), deadline_(deadline), workers_(std::move(workers)) {}

corvane_base::Result<std::uint8_t, ShutdownWaitError> ShutdownRequest::recv_until_deadline() {
  auto answer = status_.wait_until(deadline_);
  if (!answer) return std::unexpected(ShutdownWaitError::TimedOut);
  if (!*answer) return std::unexpected(ShutdownWaitError::Closed);
  const std::uint8_t status = **answer;
  if (status == 0) return status;
  if (!workers_ || !workers_->join_workers(deadline_)) {
    corvane_base::log::warn(kShutdownLogTarget,
                            "shell, timer and storage-reader worker joins were not proven before the shared "
                            "deadline");
    return kShutdownNotProven;
  }
  return status;
}

Shared<const BlockerStatusView> FocusedContentPolicyStatusRequest::recv_timeout(
    corvane_base::Clock::duration timeout) {
  auto answer = reply_.wait_for(timeout);
  if (!answer || !*answer) return nullptr;
  return std::move(**answer);
}

// --- Handle -----------------------------------------------------------------------------------------------

Handle::Handle(std::shared_ptr<ActorQueue> queue, std::shared_ptr<WorkerRegistry> workers,
               std::shared_ptr<StartGate> gate)
    : queue_(std::move(queue)), workers_(std::move(workers)), gate_(std::move(gate)) {
  owner_ = queue_ && queue_->commands.add_owner();
}

Handle::Handle(const Handle& other) : queue_(other.queue_), workers_(other.workers_), gate_(other.gate_) {
  // A closed or overflowing queue makes no owner; its timer state is closed with it.
  owner_ = queue_ && queue_->commands.add_owner();
}

Handle& Handle::operator=(const Handle& other) {
  if (this != &other) {
    Handle copy(other);
    *this = std::move(copy);
  }
  return *this;
}

Handle::Handle(Handle&& other) noexcept
    : queue_(std::move(other.queue_)),
      workers_(std::move(other.workers_)),
      gate_(std::move(other.gate_)),
      owner_(std::exchange(other.owner_, false)) {}

Handle& Handle::operator=(Handle&& other) noexcept {
  if (this != &other) {
    release();
    queue_ = std::move(other.queue_);
    workers_ = std::move(other.workers_);
    gate_ = std::move(other.gate_);
    owner_ = std::exchange(other.owner_, false);
  }
  return *this;
}

Handle::~Handle() {
  release();
}

void Handle::release() {
  if (!owner_ || !queue_) return;
  owner_ = false;
  // The last owner closes the queue (and the timer state with it); a start-up not yet running is abandoned.
  if (queue_->commands.release_owner() && gate_) actor::mark_stopping(*gate_);
}

bool Handle::admit_startup() const {
  return gate_ && gate_->admit();
}

void Handle::mark_stopping() const {
  if (gate_) actor::mark_stopping(*gate_);
}

mailbox::PushOutcome Handle::push(Command command, std::uint8_t status) const {
  if (!queue_) {
    answer_refused(std::move(command), status);
    return mailbox::PushOutcome::Closed;
  }
  auto pushed = queue_->commands.try_push(std::move(command));
  if (pushed) return mailbox::PushOutcome::Accepted;
  answer_refused(std::move(pushed.error().command), status);
  return pushed.error().outcome;
}

bool Handle::dispatch(Command command) const {
  if (!queue_) return false;
  return queue_->commands.try_push(std::move(command)).has_value();
}

bool Handle::dispatch_operation(std::string operation_id, Command command) const {
  auto operation = make_operation(std::move(operation_id), std::move(command));
  return operation && dispatch(std::move(*operation));
}

reply::Reply<Shared<const WindowTabsView>> Handle::window_tabs(ProfileId profile) const {
  auto channel = query_channel<Shared<const WindowTabsView>>();
  push(WindowTabs{profile, std::move(channel.replier)}, kShutdownNotProven);
  return std::move(channel.reply);
}

reply::Reply<Shared<const TabMetadataView>> Handle::tab_metadata(ProfileId profile,
                                                                 std::vector<ItemId> tabs) const {
  auto channel = query_channel<Shared<const TabMetadataView>>();
  push(TabMetadata{std::make_shared<const std::vector<ItemId>>(std::move(tabs)), profile,
                   std::move(channel.replier)},
       kShutdownNotProven);
  return std::move(channel.reply);
}

reply::Reply<Shared<const ProfilesView>> Handle::profiles() const {
  auto channel = query_channel<Shared<const ProfilesView>>();
  push(Profiles{std::move(channel.replier)}, kShutdownNotProven);
  return std::move(channel.reply);
}

reply::Reply<Shared<const AvatarPhoto>> Handle::profile_avatar_photo(ProfileId profile) const {
  auto channel = query_channel<Shared<const AvatarPhoto>>();
  push(ProfileAvatarPhoto{profile, std::move(channel.replier)}, kShutdownNotProven);
  return std::move(channel.reply);
}

reply::Reply<Shared<const SitePermissionsView>> Handle::site_permissions(
    std::optional<std::string> origin_filter) const {
  auto channel = query_channel<Shared<const SitePermissionsView>>();
  push(SitePermissions{std::move(origin_filter), std::move(channel.replier)}, kShutdownNotProven);
  return std::move(channel.reply);
}

reply::Reply<Shared<const BlockerStatisticsView>> Handle::blocker_statistics(ProfileId profile) const {
  auto channel = query_channel<Shared<const BlockerStatisticsView>>();
  push(BlockerStatistics{profile, std::move(channel.replier)}, kShutdownNotProven);
  return std::move(channel.reply);
}

FocusedContentPolicyStatusRequest Handle::focused_content_policy_status() const {
  auto channel = query_channel<Shared<const BlockerStatusView>>();
  push(FocusedContentPolicyStatus{std::move(channel.replier)}, kShutdownNotProven);
  return FocusedContentPolicyStatusRequest(std::move(channel.reply));
}

reply::Reply<std::uint8_t> Handle::work_profile_binding() const {
  auto channel = query_channel<std::uint8_t>();
  push(WorkProfileBinding{std::move(channel.replier)}, kShutdownNotProven);
  return std::move(channel.reply);
}

reply::Reply<std::vector<Shared<const WebExtensionStatusEntry>>> Handle::web_extension_status(
    ProfileId profile) const {
  auto channel = query_channel<std::vector<Shared<const WebExtensionStatusEntry>>>();
  push(WebExtensionStatus{profile, std::move(channel.replier)}, kShutdownNotProven);
  return std::move(channel.reply);
}

reply::Reply<Shared<const WebExtensionTargetAnswer>> Handle::web_extension_target(
    Shared<const WebExtensionQuery> query) const {
  auto channel = query_channel<Shared<const WebExtensionTargetAnswer>>();
  push(WebExtensionTarget{std::move(channel.replier), std::move(query)}, kShutdownNotProven);
  return std::move(channel.reply);
}

reply::Reply<Shared<const ElementPickerAnswer>> Handle::element_picker(
    Shared<const ElementPickerRequest> request) const {
  auto channel = query_channel<Shared<const ElementPickerAnswer>>();
  push(ElementPicker{std::move(request), std::move(channel.replier)}, kShutdownNotProven);
  return std::move(channel.reply);
}

reply::Reply<corvane_core::resources::ResourceResponse> Handle::resource_call(
    ProfileId profile, Shared<const corvane_core::resources::ResourceCall> call) const {
  auto [replier, reply] = reply::channel<corvane_core::resources::ResourceResponse>();
  push(ResourceCall{std::move(call), completion_into<api::ResourceCompletion>(std::move(replier)), profile},
       kShutdownNotProven);
  return std::move(reply);
}

reply::Reply<corvane_core::resources::ResourceResponse> Handle::import_media(
    ProfileId profile, corvane_core::resources::MediaImport import) const {
  auto [replier, reply] = reply::channel<corvane_core::resources::ResourceResponse>();
  push(ImportMedia{std::make_unique<corvane_core::resources::MediaImport>(std::move(import)),
                   completion_into<api::ResourceCompletion>(std::move(replier)), profile},
       kShutdownNotProven);
  return std::move(reply);
}

reply::Reply<corvane_core::notes::NoteResponse> Handle::note_call(
    ProfileId profile, Shared<const corvane_core::notes::NoteCall> call) const {
  auto [replier, reply] = reply::channel<corvane_core::notes::NoteResponse>();
  push(NoteCall{std::move(call), completion_into<api::NoteCompletion>(std::move(replier)), profile},
       kShutdownNotProven);
  return std::move(reply);
}

corvane_base::Deadline Handle::shutdown_deadline() {
  return corvane_base::deadline_after(kShutdownWait);
}

ShutdownRequest Handle::shutdown() const {
  return shutdown_with_deadline(shutdown_deadline());
}

ShutdownRequest Handle::shutdown_with_deadline(corvane_base::Deadline deadline) const {
  const auto effective = std::min(deadline, shutdown_deadline());
  auto channel = query_channel<std::uint8_t>();
  mark_stopping();
  if (!queue_) {
    answer_refused(Shutdown{effective, std::move(channel.replier)}, kShutdownNotProven);
  } else {
    auto pushed = queue_->commands.try_push(Shutdown{effective, std::move(channel.replier)});
    if (!pushed) {
      const std::uint8_t status =
          pushed.error().outcome == mailbox::PushOutcome::Closed ? kShutdownNotProven : 0;
      answer_refused(std::move(pushed.error().command), status);
    }
  }
  return ShutdownRequest(std::move(channel.reply), effective, workers_);
}

}  // namespace corvane_app::actor
