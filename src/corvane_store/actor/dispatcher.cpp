#include "corvane_store/actor/dispatcher.hpp"

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "corvane_base/log.hpp"
#include "corvane_store/hub/history/visits.hpp"
#include "corvane_store/hub/session_store.hpp"
#include "corvane_store/hub/settings.hpp"
#include "corvane_store/hub/time/activity.hpp"

namespace corvane_store::actor {

namespace {

using corvane_base::Clock;

constexpr std::string_view kDispatchLogTarget = "store";

// With nothing due the loop still wakes now and then; nothing depends on it.
constexpr std::chrono::minutes kDispatchIdleWait{10};

// One key's queued time or focus records, written front first.
struct ActivityQueue {
  std::deque<ActivityWrite> records;
  RetrySchedule retry;
  // The last write failed for a lasting reason: no retry deadline, tried again at the next flush.
  bool held = false;
};

std::optional<corvane_core::ids::ProfileId> dispatch_time_profile(const hub::time::ActivityRecord& record) {
  if (const auto* batch = std::get_if<TimeBatch>(&record)) return batch->profile;
  if (const auto* clear = std::get_if<TimeClear>(&record)) return clear->profile;
  return std::nullopt;
}

bool dispatch_session_names(const corvane_core::session::SessionState& session,
                            const corvane_core::ids::ProfileId& profile) {
  return std::ranges::any_of(session.profiles, [&](const auto& listed) { return listed.id == profile; });
}

class Dispatcher final : public hub::QueuedWrites {
 public:
  Dispatcher(hub::Hub& hub, corvane_base::Receiver<StoreRequest>& requests, PendingWrites& pending)
      : hub_(hub), requests_(requests), pending_(pending) {
    // Handlers that name a profile the registry does not know yet write the pending session first (it may
    // be the one that registers the profile); deletions and history clearings write or drop what is queued.
    hub_.set_queued_writes(this);
  }
  ~Dispatcher() override { hub_.set_queued_writes(nullptr); }
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  void run() {
    while (true) {
      // A failed expiry is logged and retried later; the pass goes on.
      hub::session_store::expire_backup_before_request(hub_);
      const auto due = earliest_deadline();
      const bool session_was_pending = session_.has_value();
      auto received = requests_.recv_until(due.value_or(Clock::now() + kDispatchIdleWait));
      if (!received) {
        if (received.error() == corvane_base::RecvError::Closed) {
          final_drain();
          return;
        }
        if (session_was_pending && session_due(Clock::now())) static_cast<void>(persist_pending());
        static_cast<void>(flush_pending_settings(false));
        static_cast<void>(flush_pending_visits(false));
        static_cast<void>(flush_pending_activity(false));
        tail();
        continue;
      }
      StoreRequest request = std::move(*received);
      adopt_pending_session();
      if (flushes_first(request)) {
        static_cast<void>(flush_pending_settings(false));
        static_cast<void>(flush_pending_visits(false));
        static_cast<void>(flush_pending_activity(false));
      }
      if (handle(request)) return;
      tail();
    }
  }

 private:
  static bool flushes_first(const StoreRequest& request) {
    if (std::holds_alternative<Flush>(request) || std::holds_alternative<Shutdown>(request)) return false;
    const auto* task = std::get_if<HubTask>(&request);
    return task == nullptr || task->flush_first;
  }

  // True when the loop ends.
  bool handle(StoreRequest& request) {
    if (auto* read = std::get_if<ReadSetting>(&request)) {
      std::move(read->reply).finish(hub_.read_app_setting(read->key));
    } else if (auto* flush = std::get_if<Flush>(&request)) {
      std::move(flush->reply).finish(flush_everything());
    } else if (auto* shutdown = std::get_if<Shutdown>(&request)) {
      const bool committed = shutdown_writes();
      std::move(shutdown->reply).finish(committed);
      if (committed) {
        activity_.clear();
        return true;
      }
    } else if (auto* task = std::get_if<HubTask>(&request)) {
      if (task->run) task->run(hub_);
    } else if (auto* write = std::get_if<ActivityWrite>(&request)) {
      queue_activity(std::move(*write));
    }
    // The wake-ups carry nothing: the pass itself takes what is pending.
    return false;
  }

  void tail() {
    if (session_due(Clock::now()) && persist_pending()) static_cast<void>(flush_pending_visits(false));
  }

  void final_drain() {
    adopt_pending_session();
    static_cast<void>(flush_pending_settings(true));
    static_cast<void>(flush_pending_activity(true));
    if (persist_pending()) static_cast<void>(flush_pending_visits(true));
    activity_.clear();
    session_.reset();
  }

  bool flush_everything() {
    const bool settings = flush_pending_settings(true);
    const bool session = persist_pending();
    const bool activity = flush_pending_activity(true);
    const bool visits = session && flush_pending_visits(true);
    return settings && session && activity && visits;
  }

  bool shutdown_writes() {
    const bool settings = flush_pending_settings(true);
    const bool session = persist_pending();
    bool activity = flush_pending_activity(true);
    if (!activity && only_held_records_left()) {
      corvane_base::log::warn(kDispatchLogTarget,
                              "shutting down with time or focus records that keep failing");
      activity = true;
    }
    const bool visits = session && flush_pending_visits(true);
    return settings && session && activity && visits;
  }

  // Every queue that still holds records is held, and none of them holds a clear of time.
  bool only_held_records_left() const {
    for (const auto& [key, queue] : activity_) {
      if (queue.records.empty()) continue;
      if (!queue.held) return false;
      const bool clears = std::ranges::any_of(queue.records, [](const ActivityWrite& held) {
        return std::holds_alternative<TimeClear>(held.write);
      });
      if (clears) return false;
    }
    return true;
  }

  // --- Session -----------------------------------------------------------------------------------------

  void adopt_pending_session() {
    std::optional<corvane_core::session::SessionState> taken;
    {
      std::lock_guard lock(pending_.session_mutex);
      taken = std::move(pending_.session);
      pending_.session.reset();
    }
    if (taken) adopt_session(session_, std::move(*taken), Clock::now());
  }

  bool session_due(Clock::time_point now) const {
    return session_ && pending_session_deadline(*session_) <= now;
  }

  // Writes the pending session whatever its retry deadline; true when written or nothing was pending.
  bool persist_pending() {
    if (!session_) return true;
    auto written = hub::session_store::write_session(hub_, session_->snapshot);
    if (written) {
      session_.reset();
      return true;
    }
    corvane_base::log::error(kDispatchLogTarget, "save failed", {{"error", to_string(written.error())}});
    session_write_failed(*session_, Clock::now());
    return false;
  }

  // --- What handlers ask of the queues ------------------------------------------------------------------

  bool persist_pending_session() override { return persist_pending(); }

  bool flush_profile_visits(const corvane_core::ids::ProfileId& profile) override {
    take_shared_visits();
    PendingVisits mine;
    for (auto it = visits_.begin(); it != visits_.end();) {
      if (it->first.first == profile) {
        mine.insert(visits_.extract(it++));
      } else {
        ++it;
      }
    }
    const bool written = hub::history::write_visits(hub_, mine);
    visits_.merge(mine);
    return written;
  }

  bool flush_profile_activity(const corvane_core::ids::ProfileId& profile) override {
    return write_queued_activity(activity::ActivityKey{false, profile}, true);
  }

  void drop_profile_writes(std::span<const corvane_core::ids::ProfileId> profiles) override {
    take_shared_visits();
    for (const auto& profile : profiles) {
      std::erase_if(visits_, [&](const auto& entry) { return entry.first.first == profile; });
      const activity::ActivityKey key{false, profile};
      if (auto queue = activity_.find(key); queue != activity_.end()) {
        // Dropping the records gives their permits back; a held mark goes with them.
        if (!queue->second.records.empty()) pending_.activity->set_failing(key, false);
        activity_.erase(queue);
      }
      if (session_ && dispatch_session_names(session_->snapshot, profile)) session_.reset();
    }
  }

  void drop_pending_session() override { session_.reset(); }

  // --- Settings ------------------------------------------------------------------------------------------

  bool flush_pending_settings(bool final) {
    if (!final && settings_retry_.waiting(Clock::now())) return false;
    hub::settings::SettingBatch batch;
    {
      std::lock_guard lock(pending_.settings_mutex);
      if (pending_.settings.pending.empty()) {
        settings_retry_.clear();
        return true;
      }
      batch.swap(pending_.settings.pending);
    }
    if (hub::settings::write_settings(hub_.meta(), hub_.in_recovery(), batch)) {
      settings_retry_.clear();
      return true;
    }
    {
      // A newer value that arrived meanwhile wins over the kept one.
      std::lock_guard lock(pending_.settings_mutex);
      for (auto& [key, value] : batch) pending_.settings.pending.try_emplace(key, std::move(value));
    }
    settings_retry_.failed(Clock::now());
    return false;
  }

  // --- Visits --------------------------------------------------------------------------------------------

  // Newer titles win over those the loop still holds.
  void take_shared_visits() {
    std::lock_guard lock(pending_.visits_mutex);
    for (auto& [key, title] : pending_.visits) visits_.insert_or_assign(key, std::move(title));
    pending_.visits.clear();
  }

  bool flush_pending_visits(bool final) {
    take_shared_visits();
    if (visits_.empty()) {
      visits_retry_.clear();
      return true;
    }
    const auto now = Clock::now();
    if (!final && visits_retry_.waiting(now)) return false;
    // A profile the failed session creates must be registered before its visits are written.
    if (!final && session_ && session_->retry_at && *session_->retry_at > now) return false;
    if (hub::history::write_visits(hub_, visits_)) {
      visits_retry_.clear();
      return true;
    }
    visits_retry_.failed(Clock::now());
    return false;
  }

  // --- Time and focus ----------------------------------------------------------------------------------

  void queue_activity(ActivityWrite write) {
    const activity::ActivityKey key = write.permit.key();
    auto& queue = activity_[key];
    if (const auto* clear = std::get_if<TimeClear>(&write.write); clear && !clear->from_hour) {
      // A clear of all the profile's time makes its unwritten batches moot.
      std::erase_if(queue.records,
                    [](const ActivityWrite& held) { return std::holds_alternative<TimeBatch>(held.write); });
      queue.retry.clear();
      queue.held = false;
      pending_.activity->set_failing(key, false);
    }
    queue.records.push_back(std::move(write));
    static_cast<void>(flush_pending_activity(false));
  }

  bool flush_pending_activity(bool final) {
    std::vector<activity::ActivityKey> keys;
    keys.reserve(activity_.size());
    for (const auto& [key, queue] : activity_) keys.push_back(key);
    bool all = true;
    for (const auto& key : keys) all = write_queued_activity(key, final) && all;
    return all;
  }

  bool write_queued_activity(const activity::ActivityKey& key, bool forced) {
    auto found = activity_.find(key);
    if (found == activity_.end()) return true;
    ActivityQueue& queue = found->second;
    if (key.profile && hub_.deletion_unresolved(*key.profile)) {
      queue.retry.retry_at.reset();
      return false;
    }
    const auto now = Clock::now();
    if (!forced && (queue.held || queue.retry.waiting(now))) return false;
    while (!queue.records.empty()) {
      ActivityWrite& front = queue.records.front();
      if (auto profile = dispatch_time_profile(front.write);
          profile && !hub_.in_recovery() && !hub_.is_registered(*profile)) {
        if (session_ && dispatch_session_names(session_->snapshot, *profile)) {
          if (!forced && session_->retry_at && *session_->retry_at > now) {
            queue.retry.retry_at = session_->retry_at;
            return false;
          }
          if (!persist_pending()) return false;
        }
        if (!hub_.is_registered(*profile)) {
          // The profile is gone (or never was): its records have nowhere to go.
          queue.records.pop_front();
          continue;
        }
      }
      auto written = hub::time::write_activity(hub_, front.write);
      if (!written) {
        if (is_passing_failure(written.error())) {
          queue.retry.failed(Clock::now());
        } else {
          corvane_base::log::error(kDispatchLogTarget,
                                   "an activity write failed and is held until the next flush",
                                   {{"error", to_string(written.error())}});
          queue.held = true;
          queue.retry.retry_at.reset();
          pending_.activity->set_failing(key, true);
        }
        return false;
      }
      queue.records.pop_front();
      queue.held = false;
      queue.retry.clear();
      pending_.activity->set_failing(key, false);
    }
    activity_.erase(found);
    return true;
  }

  // --- Deadlines -------------------------------------------------------------------------------------------

  std::optional<Clock::time_point> earliest_deadline() const {
    std::optional<Clock::time_point> due;
    auto consider = [&](std::optional<Clock::time_point> at) {
      if (at) due = due ? std::min(*due, *at) : *at;
    };
    if (session_) consider(pending_session_deadline(*session_));
    consider(settings_retry_.retry_at);
    consider(visits_retry_.retry_at);
    for (const auto& [key, queue] : activity_) consider(queue.retry.retry_at);
    if (hub_.session_fields.backup_expires_at) {
      consider(hub_.session_fields.expiry_retry_at ? hub_.session_fields.expiry_retry_at
                                                   : hub_.session_fields.backup_expires_at);
    }
    return due;
  }

  hub::Hub& hub_;
  corvane_base::Receiver<StoreRequest>& requests_;
  PendingWrites& pending_;

  std::optional<PendingSession> session_;
  RetrySchedule settings_retry_;
  RetrySchedule visits_retry_;
  PendingVisits visits_;
  std::map<activity::ActivityKey, ActivityQueue> activity_;
};

}  // namespace

bool is_passing_failure(const StoreError& error) {
  const auto* sqlite = error.sqlite();
  if (sqlite == nullptr) return false;
  switch (sqlite->code) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_NOMEM:
    case SQLITE_INTERRUPT:
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_CANTOPEN:
    case SQLITE_PROTOCOL:
    case SQLITE_SCHEMA:
      return true;
    default:
      return false;
  }
}

void run_dispatcher(hub::Hub& hub, corvane_base::Receiver<StoreRequest>& requests, PendingWrites& pending) {
  Dispatcher(hub, requests, pending).run();
}

}  // namespace corvane_store::actor
