#include "corvane_app/actor/workers.hpp"

#include <utility>

namespace corvane_app::actor {

std::string_view to_string(StartState state) noexcept {
  switch (state) {
    case StartState::Created:
      return "created";
    case StartState::ShellWaiting:
      return "shell waiting";
    case StartState::Admitted:
      return "admitted";
    case StartState::Running:
      return "running";
    case StartState::Stopping:
      return "stopping";
  }
  return "stopping";
}

bool StartGate::admit() {
  {
    std::lock_guard lock(mutex_);
    if (state_ > StartState::ShellWaiting) return false;
    state_ = StartState::Admitted;
  }
  changed_.notify_all();
  return true;
}

void StartGate::mark_stopping() {
  {
    std::lock_guard lock(mutex_);
    if (state_ > StartState::Admitted) return;
    state_ = StartState::Stopping;
  }
  changed_.notify_all();
}

bool StartGate::wait_for_admission() {
  std::unique_lock lock(mutex_);
  while (true) {
    switch (state_) {
      case StartState::Created:
        state_ = StartState::ShellWaiting;
        changed_.notify_all();
        break;
      case StartState::ShellWaiting:
        changed_.wait(lock);
        break;
      case StartState::Admitted:
        state_ = StartState::Running;
        return true;
      case StartState::Running:
        return true;
      case StartState::Stopping:
        return false;
    }
  }
}

StartState StartGate::state() const {
  std::lock_guard lock(mutex_);
  return state_;
}

WorkerRegistry::~WorkerRegistry() {
  for (auto& slot : slots_) {
    if (slot && slot->thread.joinable()) slot->thread.detach();
  }
}

void WorkerRegistry::set(WorkerRole role, Worker worker) {
  std::lock_guard lock(mutex_);
  slots_[static_cast<std::size_t>(role)] = std::move(worker);
}

bool WorkerRegistry::occupied(WorkerRole role) const {
  std::lock_guard lock(mutex_);
  return slots_[static_cast<std::size_t>(role)].has_value();
}

bool WorkerRegistry::join_workers(corvane_base::Deadline deadline) {
  std::lock_guard lock(mutex_);
  bool proven = true;
  for (auto& slot : slots_) {
    if (!slot) continue;
    if (corvane_base::Clock::now() >= deadline) {
      proven = false;
      continue;
    }
    // The report is the thread's last act; a sender dropped without one is a body that never ran.
    auto report = slot->exit.recv_until(deadline);
    if (!report && report.error() != corvane_base::RecvError::Closed) {
      proven = false;
      continue;
    }
    // The exit sender goes only after the report; wait for it too, so the join finds the thread at its end.
    if (report) {
      auto closed = slot->exit.recv_until(deadline);
      if (!closed && closed.error() == corvane_base::RecvError::TimedOut) {
        proven = false;
        continue;
      }
    }
    const bool normal = !report || *report;
    Worker worker = std::move(*slot);
    slot.reset();
    if (worker.thread.joinable()) {
      if (worker.thread.get_id() == std::this_thread::get_id()) {
        worker.thread.detach();
        proven = false;
        continue;
      }
      worker.thread.join();
    }
    proven = proven && normal;
  }
  return proven;
}

}  // namespace corvane_app::actor
