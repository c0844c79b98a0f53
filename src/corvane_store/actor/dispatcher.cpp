#include "corvane_store/actor/dispatcher.hpp"

#include <algorithm>
#include <optional>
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
    return due;
  }

  void write_due() {
    write_settings(false);
    if (session_due(Clock::now())) write_session();
    write_visits(false);
  }

  // Everything pending, now: whether all of it was committed.
  bool write_everything() {
    const bool settings = write_settings(true);
    const bool session = !session_ || write_session();
    const bool visits = write_visits(true);
    return settings && session && visits;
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
};

}  // namespace

void run_dispatcher(hub::Hub& hub, corvane_base::Receiver<StoreRequest>& requests, PendingWrites& pending) {
  Dispatcher(hub, requests, pending).run();
}

}  // namespace corvane_store::actor
