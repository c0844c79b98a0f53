#include "corvane_app/actor/mailbox/command_queue.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

namespace corvane_app::actor::mailbox {

std::string_view to_string(PushOutcome outcome) noexcept {
  switch (outcome) {
    case PushOutcome::Full:
      return "full";
    case PushOutcome::ShuttingDown:
      return "shutting down";
    case PushOutcome::Closed:
      return "closed";
    case PushOutcome::Accepted:
      return "accepted";
  }
  return "closed";
}

std::string_view to_string(PopError error) noexcept {
  switch (error) {
    case PopError::TimedOut:
      return "timed out";
    case PopError::Closed:
      return "closed";
  }
  return "closed";
}

CommandQueue::CommandQueue(std::function<void()> on_close) : on_close_(std::move(on_close)) {}

CommandQueue::~CommandQueue() = default;

corvane_base::Result<void, Refusal> CommandQueue::try_push(Command command) {
  // Declared before the lock, so whatever the push lets go of is destroyed after the mutex is released.
  std::vector<Command> discarded;
  std::unique_lock lock(mutex_);

  if (closed_) return std::unexpected(Refusal{PushOutcome::Closed, std::move(command)});

  if (shutdown_requested_) {
    if (auto copy = retained_copy(command)) {
      auto retention = retention_key(*copy);
      if (retention) {
        const auto equal = std::find_if(retained_.rbegin(), retained_.rend(),
                                        [&](const Entry& entry) { return entry.retention == retention; });
        if (equal != retained_.rend()) {
          discarded.push_back(std::move(equal->command));
          retained_.erase(std::next(equal).base());
        }
      }
      if (retained_.size() >= kRetainedLimit) {
        discarded.push_back(std::move(*copy));
      } else {
        retained_.push_back(Entry{std::move(*copy), std::nullopt, retention, true});
      }
    }
    return std::unexpected(Refusal{PushOutcome::ShuttingDown, std::move(command)});
  }

  const auto kind = command.kind();
  const bool delivers = must_deliver(command);
  const std::size_t limit = kind == CommandKind::Shutdown ? kShutdownLimit
                            : delivers                    ? kMustDeliverLimit
                                                          : kOrdinaryLimit;
  if (is_status_query(command) && queued_.size() >= limit) {
    return std::unexpected(Refusal{PushOutcome::Full, std::move(command)});
  }

  auto coalescing = coalescing_key(command);
  auto retention = retention_key(command);
  Entry entry{std::move(command), coalescing, retention, delivers};
  bool admitted = false;

  if (kind == CommandKind::Pump && std::any_of(queued_.begin(), queued_.end(), [](const Entry& queued) {
        return queued.command.kind() == CommandKind::Pump;
      })) {
    // One queued pump does the work of any number.
    discarded.push_back(std::move(entry.command));
    admitted = true;
  } else if (kind == CommandKind::MemoryPressure) {
    const auto oldest = std::find_if(queued_.begin(), queued_.end(), [](const Entry& queued) {
      return queued.command.kind() == CommandKind::MemoryPressure;
    });
    if (oldest != queued_.end()) {
      discarded.push_back(std::move(oldest->command));
      queued_.erase(oldest);
      queued_.push_back(std::move(entry));
      admitted = true;
    }
  }

  if (!admitted && coalescing) {
    // Only the commands after the newest one without a key may be replaced.
    for (auto it = queued_.rbegin(); it != queued_.rend() && it->coalescing; ++it) {
      if (it->coalescing == coalescing) {
        discarded.push_back(std::move(it->command));
        queued_.erase(std::next(it).base());
        queued_.push_back(std::move(entry));
        admitted = true;
        break;
      }
    }
  }

  if (!admitted && queued_.size() >= limit) {
    auto victim = queued_.end();
    if (delivers && retention) {
      victim = std::find_if(queued_.begin(), queued_.end(),
                            [&](const Entry& queued) { return queued.retention == retention; });
    }
    if (victim == queued_.end()) {
      victim = std::find_if(queued_.begin(), queued_.end(),
                            [](const Entry& queued) { return !queued.must_deliver && queued.coalescing; });
    }
    if (victim == queued_.end()) return std::unexpected(Refusal{PushOutcome::Full, std::move(entry.command)});
    discarded.push_back(std::move(victim->command));
    queued_.erase(victim);
    queued_.push_back(std::move(entry));
    admitted = true;
  }

  if (!admitted) queued_.push_back(std::move(entry));
  if (kind == CommandKind::Shutdown) shutdown_requested_ = true;
  lock.unlock();
  ready_.notify_one();
  return {};
}

corvane_base::Result<Command, PopError> CommandQueue::pop_until(corvane_base::Deadline deadline) {
  std::unique_lock lock(mutex_);
  ready_.wait_until(lock, deadline, [&] { return !queued_.empty() || closed_; });
  if (queued_.empty()) return std::unexpected(closed_ ? PopError::Closed : PopError::TimedOut);
  Command command = std::move(queued_.front().command);
  queued_.pop_front();
  return command;
}

std::optional<Command> CommandQueue::pop_blocking() {
  std::unique_lock lock(mutex_);
  ready_.wait(lock, [&] { return !queued_.empty() || closed_; });
  if (queued_.empty()) return std::nullopt;
  Command command = std::move(queued_.front().command);
  queued_.pop_front();
  return command;
}

bool CommandQueue::close_locked(std::vector<Command>& discarded) {
  if (closed_) return false;
  closed_ = true;
  for (auto& entry : retained_) discarded.push_back(std::move(entry.command));
  retained_.clear();
  return true;
}

void CommandQueue::run_on_close() {
  ready_.notify_all();
  if (on_close_) on_close_();
}

std::vector<Command> CommandQueue::close_and_drain() {
  std::vector<Command> discarded;
  std::vector<Command> drained;
  bool closed_now = false;
  {
    const std::lock_guard lock(mutex_);
    closed_now = close_locked(discarded);
    drained.reserve(queued_.size());
    for (auto& entry : queued_) drained.push_back(std::move(entry.command));
    queued_.clear();
  }
  ready_.notify_all();
  if (closed_now && on_close_) on_close_();
  return drained;
}

bool CommandQueue::add_owner() {
  std::vector<Command> discarded;
  bool closed_now = false;
  {
    const std::lock_guard lock(mutex_);
    if (closed_) return false;
    if (owners_ < std::numeric_limits<std::uint64_t>::max()) {
      ++owners_;
      return true;
    }
    closed_now = close_locked(discarded);
  }
  if (closed_now) run_on_close();
  return false;
}

bool CommandQueue::release_owner() {
  std::vector<Command> discarded;
  bool closed_now = false;
  {
    const std::lock_guard lock(mutex_);
    if (owners_ > 0) --owners_;
    if (owners_ == 0) closed_now = close_locked(discarded);
  }
  if (closed_now) run_on_close();
  return closed_now;
}

bool CommandQueue::accepting() const {
  const std::lock_guard lock(mutex_);
  return !closed_ && !shutdown_requested_;
}

bool CommandQueue::closed() const {
  const std::lock_guard lock(mutex_);
  return closed_;
}

bool CommandQueue::shutdown_requested() const {
  const std::lock_guard lock(mutex_);
  return shutdown_requested_;
}

std::size_t CommandQueue::size() const {
  const std::lock_guard lock(mutex_);
  return queued_.size();
}

std::size_t CommandQueue::retained_size() const {
  const std::lock_guard lock(mutex_);
  return retained_.size();
}

void CommandQueue::visit_queued(const std::function<void(const Command&)>& visit) const {
  const std::lock_guard lock(mutex_);
  for (const auto& entry : queued_) visit(entry.command);
}

void CommandQueue::visit_retained(const std::function<void(const Command&)>& visit) const {
  const std::lock_guard lock(mutex_);
  for (const auto& entry : retained_) visit(entry.command);
}

}  // namespace corvane_app::actor::mailbox
