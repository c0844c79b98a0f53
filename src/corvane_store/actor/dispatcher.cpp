#include "corvane_store/actor/dispatcher.hpp"

#include <algorithm>
#include <deque>
#include <optional>
#include <set>
#include <utility>

#include "corvane_base/log.hpp"
#include "corvane_sqlite/transaction.hpp"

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
      const bool forcing =
          std::holds_alternative<Flush>(request) || std::holds_alternative<Shutdown>(request);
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
      std::move(read->reply).finish(read_setting(read->key));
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

  SettingRead read_setting(std::string_view key) {
    auto statement = hub_.meta().cached("SELECT value FROM settings WHERE key = ?1");
    if (!statement) return std::unexpected(StoreError(statement.error()));
    if (auto bound = (*statement)->bind_text(1, key); !bound)
      return std::unexpected(StoreError(bound.error()));
    auto row = (*statement)->step();
    if (!row) return std::unexpected(StoreError(row.error()));
    if (!*row) return std::optional<std::string>();
    return std::optional<std::string>(std::string((*statement)->column_text(0)));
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
    std::map<std::string, std::string, std::less<>> batch;
    {
      std::lock_guard lock(pending_.settings_mutex);
      if (pending_.settings.pending.empty()) return true;
      if (!forced && pending_.settings.retry_at && *pending_.settings.retry_at > Clock::now()) return false;
      batch.swap(pending_.settings.pending);
    }
    auto written = commit_settings(batch);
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

  corvane_base::Result<void, StoreError> commit_settings(
      const std::map<std::string, std::string, std::less<>>& batch) {
    auto& meta = hub_.meta();
    auto transaction =
        TRY(corvane_sqlite::Transaction::begin(meta, corvane_sqlite::TransactionKind::Immediate));
    {
      auto statement =
          TRY(meta.cached("INSERT INTO settings(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET "
                          "value = excluded.value"));
      for (const auto& [key, value] : batch) {
        TRY(statement->bind_text(1, key));
        TRY(statement->bind_text(2, value));
        TRY(statement->run());
        statement->reset();
      }
    }
    TRY(transaction.commit());
    return {};
  }

  bool write_session() {
    auto written = commit_session(*session_);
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

  corvane_base::Result<void, StoreError> commit_session(const corvane_core::session::SessionState& session) {
    const std::string data = corvane_core::session::to_json(session);
    auto statement = TRY(hub_.meta().cached(
        "INSERT INTO session_snapshot(id, schema_version, data) VALUES(1, ?1, ?2) "
        "ON CONFLICT(id) DO UPDATE SET schema_version = excluded.schema_version, data = excluded.data"));
    TRY(statement->bind_int(1, kSessionSnapshotVersion));
    TRY(statement->bind_text(2, data));
    TRY(statement->run());
    return {};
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
      auto written = commit_activity(held.write);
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

  corvane_base::Result<void, StoreError> commit_activity(
      const std::variant<TimeBatch, TimeClear, FocusRecord>& write) {
    if (const auto* focus = std::get_if<FocusRecord>(&write)) {
      auto statement = TRY(hub_.meta().cached(
          "INSERT INTO focus_sessions(started_ms, ended_ms, day, focused_ms, rounds, completed) "
          "VALUES(?1, ?2, ?3, ?4, ?5, 1) ON CONFLICT(started_ms) DO NOTHING"));
      TRY(statement->bind_int(1, focus->summary.started_ms));
      TRY(statement->bind_int(2, focus->summary.ended_ms));
      TRY(statement->bind_int(3, focus->local_day));
      TRY(statement->bind_int(4, focus->summary.focused_ms));
      TRY(statement->bind_int(5, focus->summary.rounds));
      TRY(statement->run());
      return {};
    }
    const auto& profile = std::holds_alternative<TimeBatch>(write) ? std::get<TimeBatch>(write).profile
                                                                   : std::get<TimeClear>(write).profile;
    corvane_sqlite::Database* database = hub_.profile(profile);
    // A profile without an open database has nowhere to keep its time; the write is dropped.
    if (database == nullptr) return {};
    if (const auto* clear = std::get_if<TimeClear>(&write)) {
      auto statement = TRY(database->cached(clear->from_hour ? "DELETE FROM time_spent WHERE hour >= ?1"
                                                             : "DELETE FROM time_spent"));
      if (clear->from_hour) TRY(statement->bind_int(1, *clear->from_hour));
      TRY(statement->run());
      return {};
    }
    const auto& batch = std::get<TimeBatch>(write);
    auto transaction =
        TRY(corvane_sqlite::Transaction::begin(*database, corvane_sqlite::TransactionKind::Immediate));
    {
      auto add = TRY(
          database->cached("INSERT INTO time_spent(hour, place, spent_ms, opens) VALUES(?1, ?2, ?3, ?4) "
                           "ON CONFLICT(hour, place) DO UPDATE SET spent_ms = spent_ms + excluded.spent_ms, "
                           "opens = opens + excluded.opens"));
      for (const auto& entry : batch.entries) {
        TRY(add->bind_int(1, entry.hour));
        TRY(add->bind_text(2, entry.site.value_or("")));
        TRY(add->bind_int(3, entry.spent_ms));
        TRY(add->bind_int(4, entry.visits));
        TRY(add->run());
        add->reset();
      }
    }
    {
      auto drop = TRY(database->cached("DELETE FROM time_spent WHERE hour < ?1"));
      TRY(drop->bind_int(1, batch.oldest_hour));
      TRY(drop->run());
    }
    TRY(transaction.commit());
    return {};
  }

  // Visits of a profile whose database is not open are dropped: there is nowhere to keep them.
  bool write_visits(bool forced) {
    if (visits_.empty()) return true;
    if (!forced && visits_retry_at_ && *visits_retry_at_ > Clock::now()) return false;
    bool all = true;
    const auto now_seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    for (auto entry = visits_.begin(); entry != visits_.end();) {
      auto* database = hub_.profile(entry->first.first);
      if (database == nullptr) {
        entry = visits_.erase(entry);
        continue;
      }
      auto written = commit_visit(*database, entry->first.second, entry->second, now_seconds);
      if (!written) {
        corvane_base::log::error(kDispatchLogTarget, "visit write failed",
                                 {{"error", to_string(written.error())}});
        all = false;
        ++entry;
        continue;
      }
      entry = visits_.erase(entry);
    }
    if (all) {
      visits_retry_at_.reset();
    } else {
      visits_retry_at_ = Clock::now() + kWriteRetry;
    }
    return all;
  }

  static corvane_base::Result<void, StoreError> commit_visit(corvane_sqlite::Database& database,
                                                             std::string_view url, std::string_view title,
                                                             std::int64_t visited_at) {
    auto statement = TRY(database.cached("INSERT INTO history(url, title, visited_at) VALUES(?1, ?2, ?3)"));
    TRY(statement->bind_text(1, url));
    TRY(statement->bind_text(2, title));
    TRY(statement->bind_int(3, visited_at));
    TRY(statement->run());
    return {};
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
