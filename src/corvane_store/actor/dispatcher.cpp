#include "corvane_store/actor/dispatcher.hpp"

#include <algorithm>
#include <deque>
#include <optional>
#include <set>
#include <utility>

#include "corvane_base/log.hpp"
#include "corvane_store/hub/history/visits.hpp"
#include "corvane_store/hub/session_store.hpp"
#include "corvane_store/hub/settings.hpp"
#include "corvane_store/hub/time/activity.hpp"

namespace corvane_store::actor {

namespace {

using corvane_base::Clock;

constexpr std::string_view kDispatchLogTarget = "corvane_store::actor";

// With nothing due the loop still wakes now and then; nothing depends on it.
constexpr std::chrono::minutes kDispatchIdleWait{10};

class Dispatcher {
 public:
  Dispatcher(hub::Hub& hub, corvane_base::Receiver<StoreRequest>& requests, PendingWrites& pending)
      : hub_(hub), requests_(requests), pending_(pending) {}

  void run() {
    while (true) {
      take_pending();
      auto received = requests_.recv_until(earliest_due().value_or(Clock::now() + kDispatchIdleWait));
      if (!received) {
        if (received.error() == corvane_base::RecvError::Closed) {
          take_pending();
          static_cast<void>(write_everything());
          return;
        }
        write_due();
        continue;
      }
      StoreRequest request = std::move(*received);
      const auto* task = std::get_if<HubTask>(&request);
      const bool forcing = std::holds_alternative<Flush>(request) ||
                           std::holds_alternative<Shutdown>(request) || (task && !task->flush_first);
      if (!forcing) {
        write_settings(false);
        write_activity(false);
        write_visits(false);
      }
      if (handle(request)) return;
      take_pending();
      if (session_due(Clock::now())) write_session();
      write_visits(false);
    }
  }

 private:
  // True when the loop ends.
  bool handle(StoreRequest& request) {
    if (auto* read = std::get_if<ReadSetting>(&request)) {
      std::move(read->reply).finish(hub::settings::read_setting(hub_.meta(), read->key));
    } else if (auto* flush = std::get_if<Flush>(&request)) {
      take_pending();
      std::move(flush->reply).finish(write_everything());
    } else if (auto* shutdown = std::get_if<Shutdown>(&request)) {
      take_pending();
      const bool committed = write_everything();
      std::move(shutdown->reply).finish(committed);
      return committed;
    } else if (auto* task = std::get_if<HubTask>(&request)) {
      if (task->run) task->run(hub_);
    } else if (auto* write = std::get_if<ActivityWrite>(&request)) {
      activity_.push_back(std::move(*write));
      write_activity(true);
    }
    // The wake-ups carry nothing: the turn itself takes what is pending.
    return false;
  }

  void take_pending() {
    {
      std::lock_guard lock(pending_.session_mutex);
      if (pending_.session) {
        const auto now = Clock::now();
        if (!session_) session_first_ = now;
        session_ = std::move(*pending_.session);
        pending_.session.reset();
        session_last_ = now;
      }
    }
    std::lock_guard lock(pending_.visits_mutex);
    for (auto& [key, title] : pending_.visits) visits_.insert_or_assign(key, std::move(title));
    pending_.visits.clear();
  }

  std::optional<Clock::time_point> session_due_at() const {
    if (!session_) return std::nullopt;
    if (session_retry_at_) return *session_retry_at_;
    return std::min(session_last_ + kSessionQuiet, session_first_ + kSessionMaxDelay);
  }

  bool session_due(Clock::time_point now) const {
    auto due = session_due_at();
    return due && *due <= now;
  }

  std::optional<Clock::time_point> earliest_due() {
    std::optional<Clock::time_point> due = session_due_at();
    auto consider = [&](Clock::time_point at) { due = due ? std::min(*due, at) : at; };
    {
      std::lock_guard lock(pending_.settings_mutex);
      if (!pending_.settings.pending.empty()) consider(pending_.settings.retry_at.value_or(Clock::now()));
    }
    if (!visits_.empty()) consider(visits_retry_at_.value_or(Clock::now()));
    if (!activity_.empty()) consider(activity_retry_at_.value_or(Clock::now()));
    return due;
  }

  void write_due() {
    write_settings(false);
    write_activity(false);
    if (session_due(Clock::now())) write_session();
    write_visits(false);
  }

  // Everything pending, now: whether all of it was committed.
  bool write_everything() {
    const bool settings = write_settings(true);
    const bool session = !session_ || write_session();
    const bool activity = write_activity(true);
    const bool visits = write_visits(true);
    return settings && session && activity && visits;
  }

  // Moves the pending settings out and writes them in one transaction; on failure they go back, unless a
  // newer value of the same key arrived meanwhile.
  bool write_settings(bool forced) {
    hub::settings::SettingBatch batch;
    {
      std::lock_guard lock(pending_.settings_mutex);
      if (pending_.settings.pending.empty()) return true;
      if (!forced && pending_.settings.retry_at && *pending_.settings.retry_at > Clock::now()) return false;
      batch.swap(pending_.settings.pending);
    }
    auto written = hub::settings::write_settings(hub_.meta(), batch);
    std::lock_guard lock(pending_.settings_mutex);
    if (written) {
      pending_.settings.retry_at.reset();
      return true;
    }
    corvane_base::log::error(kDispatchLogTarget, "application-setting write failed",
                             {{"error", to_string(written.error())}});
    for (auto& [key, value] : batch) pending_.settings.pending.try_emplace(key, std::move(value));
    pending_.settings.retry_at = Clock::now() + kWriteRetry;
    return false;
  }

  bool write_session() {
    auto written = hub::session_store::write_session(hub_, *session_);
    if (!written) {
      corvane_base::log::error(kDispatchLogTarget, "session write failed",
                               {{"error", to_string(written.error())}});
      session_backoff_ = session_retry_at_ ? std::min<Clock::duration>(session_backoff_ * 2, kSessionMaxRetry)
                                           : Clock::duration(kSessionFirstRetry);
      session_retry_at_ = Clock::now() + session_backoff_;
      return false;
    }
    session_.reset();
    session_retry_at_.reset();
    return true;
  }

  // Writes the held time and focus records in order; one that fails stays (with every later one of its key)
  // and its key is marked failing, so no new batch of that key is admitted until it is written.
  bool write_activity(bool forced) {
    if (activity_.empty()) return true;
    if (!forced && activity_retry_at_ && *activity_retry_at_ > Clock::now()) return false;
    std::set<activity::ActivityKey> failed;
    std::deque<ActivityWrite> kept;
    for (auto& held : activity_) {
      const auto& key = held.permit.key();
      if (failed.contains(key)) {
        kept.push_back(std::move(held));
        continue;
      }
      auto written = hub::time::write_activity(hub_, held.write);
      if (!written) {
        corvane_base::log::error(kDispatchLogTarget, "time and focus batches could not be written",
                                 {{"error", to_string(written.error())}});
        failed.insert(key);
        pending_.activity->set_failing(key, true);
        kept.push_back(std::move(held));
        continue;
      }
      pending_.activity->set_failing(key, false);
    }
    activity_ = std::move(kept);
    if (activity_.empty()) {
      activity_retry_at_.reset();
      return true;
    }
    activity_retry_at_ = Clock::now() + kWriteRetry;
    return false;
  }

  bool write_visits(bool forced) {
    if (visits_.empty()) return true;
    if (!forced && visits_retry_at_ && *visits_retry_at_ > Clock::now()) return false;
    const bool all = hub::history::write_visits(hub_, visits_);
    if (all) {
      visits_retry_at_.reset();
    } else {
      visits_retry_at_ = Clock::now() + kWriteRetry;
    }
    return all;
  }

  hub::Hub& hub_;
  corvane_base::Receiver<StoreRequest>& requests_;
  PendingWrites& pending_;

  std::optional<corvane_core::session::SessionState> session_;
  Clock::time_point session_first_{};
  Clock::time_point session_last_{};
  std::optional<Clock::time_point> session_retry_at_;
  Clock::duration session_backoff_{kSessionFirstRetry};

  PendingVisits visits_;
  std::optional<Clock::time_point> visits_retry_at_;

  std::deque<ActivityWrite> activity_;
  std::optional<Clock::time_point> activity_retry_at_;
};

}  // namespace

void run_dispatcher(hub::Hub& hub, corvane_base::Receiver<StoreRequest>& requests, PendingWrites& pending) {
  Dispatcher(hub, requests, pending).run();
}

}  // namespace corvane_store::actor
