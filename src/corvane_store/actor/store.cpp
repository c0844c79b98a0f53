#include "corvane_store/actor/store.hpp"

#include <bit>
#include <limits>
#include <set>
#include <system_error>
#include <utility>

#include "corvane_base/log.hpp"
#include "corvane_base/thread_name.hpp"
#include "corvane_core/item.hpp"
#include "corvane_core/navigation.hpp"
#include "corvane_store/actor/dispatcher.hpp"
#include "corvane_store/hub/authoritative.hpp"

namespace corvane_store::actor {

namespace {

using corvane_base::Clock;

constexpr std::string_view kStoreLogTarget = "corvane_store::actor";
constexpr std::string_view kStoreThreadName = "corvane-store";

corvane_base::Result<std::set<std::string, std::less<>>, StoreError> store_load_setting_keys(
    corvane_sqlite::Database& meta) {
  std::int64_t counted = 0;
  {
    auto count = TRY(meta.prepare("SELECT count(*) FROM settings"));
    TRY(count.step());
    counted = count.column_int(0);
  }
  if (counted > static_cast<std::int64_t>(kMaxSettingKeys)) {
    return std::unexpected(StoreError::message("application-setting registry exceeds persistence limit"));
  }
  auto keys =
      TRY(meta.prepare("SELECT CASE WHEN length(CAST(key AS BLOB)) BETWEEN 1 AND ?1 THEN key ELSE NULL END "
                       "FROM settings ORDER BY key"));
  TRY(keys.bind_int(1, static_cast<std::int64_t>(kMaxSettingKeyBytes)));
  std::set<std::string, std::less<>> known;
  std::int64_t read = 0;
  while (true) {
    bool row = TRY(keys.step());
    if (!row) break;
    ++read;
    if (keys.column_is_null(0)) {
      return std::unexpected(StoreError::message("application-setting key exceeds limit"));
    }
    if (!known.emplace(keys.column_text(0)).second) {
      return std::unexpected(StoreError::message("application-setting registry contains duplicate keys"));
    }
  }
  if (read != counted) {
    return std::unexpected(StoreError::message("application-setting registry changed while loading"));
  }
  return known;
}

bool store_setting_key_ok(std::string_view key) {
  return !key.empty() && key.size() <= kMaxSettingKeyBytes;
}

}  // namespace

std::string_view to_string(ReadFailure failure) {
  switch (failure) {
    case ReadFailure::NotQueued:
      return "not queued";
    case ReadFailure::Unknown:
      return "unknown";
    case ReadFailure::StoreEnded:
      return "store ended";
    case ReadFailure::StoreFailed:
      return "store failed";
  }
  return "unknown";
}

corvane_base::Result<std::unique_ptr<SqliteStore>, StoreError> SqliteStore::open(const StoreConfig& config) {
  auto hub = TRY(hub::Hub::open(config.data_folder, config.schema));
  // Only a check, its value unused. A store whose stored session is already marked for recovery starts
  // anyway; otherwise a stored state that disagrees with the profile registry keeps the store from starting,
  // and the check itself writes nothing.
  auto authoritative = hub.load_authoritative();
  if (!authoritative && !hub.recovery_reason()) {
    { [[maybe_unused]] hub::Hub closing = std::move(hub); }
    return std::unexpected(std::move(authoritative.error()));
  }
  return spawn(std::move(hub));
}

corvane_base::Result<std::unique_ptr<SqliteStore>, StoreError> SqliteStore::spawn(hub::Hub hub) {
  auto known = TRY(store_load_setting_keys(hub.meta()));
  auto pending = std::make_shared<PendingWrites>();
  pending->settings.known = std::move(known);

  corvane_base::BoundedChannel<StoreRequest> requests(kRequestQueueCapacity);
  corvane_base::BoundedChannel<bool> completion(1);
  std::optional<std::thread> thread;
  try {
    thread.emplace([owned_hub = std::move(hub), receiver = std::move(requests.receiver), pending,
                    done = std::move(completion.sender)]() mutable {
      corvane_base::set_current_thread_name(kStoreThreadName);
      try {
        run_dispatcher(owned_hub, receiver, *pending);
        // Closing the databases belongs to the work the completion proves: once it is signalled, only the
        // thread's return is left, so joining after it cannot wait on SQLite.
        { [[maybe_unused]] hub::Hub closing = std::move(owned_hub); }
        { [[maybe_unused]] auto dropped = std::move(receiver); }
        static_cast<void>(done.try_send(true));
      } catch (...) {
        corvane_base::log::error(kStoreLogTarget, "store thread ended abnormally");
      }
    });
  } catch (const std::system_error& error) {
    return std::unexpected(
        StoreError::message("cannot start the storage actor: " + std::string(error.code().message())));
  }
  Lifecycle lifecycle{std::move(thread), std::move(completion.receiver), false};
  return std::unique_ptr<SqliteStore>(
      new SqliteStore(std::move(requests.sender), std::move(pending), std::move(lifecycle)));
}

SqliteStore::SqliteStore(corvane_base::Sender<StoreRequest> requests, std::shared_ptr<PendingWrites> pending,
                         Lifecycle lifecycle)
    : requests_(std::move(requests)), pending_(std::move(pending)), lifecycle_(std::move(lifecycle)) {}

SqliteStore::~SqliteStore() {
  // The last sender goes: the thread sees the queue closed, writes what is pending and ends.
  { [[maybe_unused]] auto closing = std::move(requests_); }
  auto lifecycle = lifecycle_.write_ignoring_poison();
  if (lifecycle->thread && lifecycle->thread->joinable()) lifecycle->thread->join();
}

SqliteStore::Posted SqliteStore::post(StoreRequest& request) {
  auto sent = requests_.try_send(std::move(request));
  if (sent) return Posted::Queued;
  request = std::move(sent.error().value);
  return sent.error().kind == corvane_base::ChannelError::Full ? Posted::Full : Posted::Closed;
}

SqliteStore::Posted SqliteStore::post_until(StoreRequest& request, corvane_base::Deadline deadline) {
  while (true) {
    const Posted posted = post(request);
    if (posted != Posted::Full) return posted;
    const auto now = Clock::now();
    if (now >= deadline) return Posted::Full;
    std::this_thread::sleep_for(std::min<Clock::duration>(deadline - now, std::chrono::milliseconds(1)));
  }
}

bool SqliteStore::flush() {
  return flush_until(corvane_base::deadline_after(kFlushWait));
}

bool SqliteStore::flush_until(corvane_base::Deadline deadline) {
  if (Clock::now() >= deadline) return false;
  auto [completion, reply] = corvane_base::make_reply<bool>();
  StoreRequest request = Flush{std::move(completion)};
  if (post_until(request, deadline) != Posted::Queued) return false;
  if (Clock::now() >= deadline) return false;
  auto answer = reply.wait_until(deadline);
  return answer.has_value() && *answer;
}

ShutdownOutcome SqliteStore::shutdown_until(corvane_base::Deadline deadline) {
  if (terminated_.load(std::memory_order_acquire)) return ShutdownOutcome::Proven;
  auto lifecycle = lifecycle_.write_ignoring_poison();
  if (terminated_.load(std::memory_order_acquire)) return ShutdownOutcome::Proven;
  if (!lifecycle->closing) {
    auto [completion, reply] = corvane_base::make_reply<bool>();
    StoreRequest request = Shutdown{std::move(completion)};
    const Posted posted = post_until(request, deadline);
    if (posted == Posted::Full) return ShutdownOutcome::Rejected;
    if (posted == Posted::Closed) return ShutdownOutcome::Unproven;
    lifecycle->closing = true;
    if (Clock::now() >= deadline) return ShutdownOutcome::Unproven;
    auto answer = reply.wait_until(deadline);
    if (!answer) return ShutdownOutcome::Unproven;
    if (!*answer) {
      lifecycle->closing = false;
      return ShutdownOutcome::Rejected;
    }
  }
  if (Clock::now() >= deadline) return ShutdownOutcome::Unproven;
  // The thread signals as its last act, after its databases are closed; a dropped sender (no signal) means
  // the thread ended abnormally.
  auto signalled = lifecycle->completion.recv_until(deadline);
  if (!signalled) return ShutdownOutcome::Unproven;
  if (!lifecycle->thread || !lifecycle->thread->joinable()) return ShutdownOutcome::Unproven;
  lifecycle->thread->join();
  lifecycle->thread.reset();
  terminated_.store(true, std::memory_order_seq_cst);
  return ShutdownOutcome::Proven;
}

void SqliteStore::note_session_breach(const SessionLimitBreach& breach) {
  // A size class is the power of two the size falls under: a session that keeps growing past a limit logs
  // again each time it doubles, not on every save.
  const int size_class = static_cast<int>(std::bit_width(breach.size));
  std::lock_guard lock(breach_mutex_);
  const std::pair<std::string_view, int> current{breach.limit, size_class};
  if (last_breach_ == current) return;
  last_breach_ = current;
  corvane_base::log::warn(kStoreLogTarget, "session not saved: beyond the persistence limits",
                          {{"limit", std::string(breach.limit)},
                           {"size", std::to_string(breach.size)},
                           {"maximum", std::to_string(breach.maximum)}});
}

void SqliteStore::save_session(corvane_core::session::SessionState session) {
  if (auto breach = broken_session_limit(session)) {
    note_session_breach(*breach);
    return;
  }
  {
    std::lock_guard lock(breach_mutex_);
    last_breach_.reset();
  }
  {
    std::lock_guard lock(pending_->session_mutex);
    const bool was_pending = pending_->session.has_value();
    pending_->session = std::move(session);
    if (was_pending) return;
  }
  StoreRequest wake = SessionPending{};
  static_cast<void>(post(wake));
}

void SqliteStore::record_visit(corvane_core::ids::ProfileId profile, std::string url, std::string title) {
  if (!corvane_core::navigation::is_allowed_str(url)) return;
  std::string clean_title = corvane_core::item::sanitize_page_title(title);
  bool was_empty = false;
  {
    std::lock_guard lock(pending_->visits_mutex);
    was_empty = pending_->visits.empty();
    VisitKey key{profile, std::move(url)};
    auto found = pending_->visits.find(key);
    if (found != pending_->visits.end()) {
      found->second = std::move(clean_title);
    } else if (pending_->visits.size() < kMaxPendingVisits) {
      pending_->visits.emplace(std::move(key), std::move(clean_title));
    } else {
      return;
    }
  }
  if (!was_empty) return;
  StoreRequest wake = VisitsPending{};
  static_cast<void>(post(wake));
}

bool SqliteStore::set_app_setting(std::string key, std::string value) {
  if (!store_setting_key_ok(key) || value.size() > kMaxSettingValueBytes) return false;
  std::lock_guard lock(pending_->settings_mutex);
  auto& registry = pending_->settings;
  const bool added = !registry.known.contains(key);
  if (added && registry.known.size() >= kMaxSettingKeys) return false;
  if (added) registry.known.insert(key);
  std::optional<std::string> replaced;
  if (auto found = registry.pending.find(key); found != registry.pending.end()) {
    replaced = std::move(found->second);
    found->second = std::move(value);
  } else {
    registry.pending.emplace(key, std::move(value));
  }
  // Posted while holding the registry: the send never blocks, and the thread takes this mutex only to move
  // values out.
  StoreRequest wake = SettingsPending{};
  if (post(wake) != Posted::Closed) return true;
  if (added) registry.known.erase(key);
  if (replaced) {
    registry.pending[key] = std::move(*replaced);
  } else {
    registry.pending.erase(key);
  }
  return false;
}

SettingReadback SqliteStore::read_setting(std::string_view key) {
  auto [completion, reply] = corvane_base::make_reply<SettingRead>();
  StoreRequest request = ReadSetting{std::string(key), std::move(completion)};
  if (post(request) != Posted::Queued) return std::unexpected(ReadFailure::NotQueued);
  auto answer = reply.wait_for(kReadWait);
  if (!answer) return std::unexpected(read_failure_of(answer.error()));
  if (!*answer) return std::unexpected(ReadFailure::StoreFailed);
  return std::move(**answer);
}

corvane_core::ports::store::Within2s<std::optional<std::string>> SqliteStore::app_setting(
    std::string_view key) {
  if (!store_setting_key_ok(key)) return {std::nullopt};
  auto read = read_setting(key);
  if (!read) return {std::nullopt};
  return {std::move(*read)};
}

corvane_core::ports::store::Within2s<SettingReadback> SqliteStore::app_setting_readback(
    std::string_view key) {
  if (!store_setting_key_ok(key)) return {std::unexpected(ReadFailure::NotQueued)};
  return {read_setting(key)};
}

bool SqliteStore::post_activity(const activity::ActivityKey& key, std::uint64_t entries,
                                std::uint64_t site_bytes, bool is_clear,
                                std::variant<TimeBatch, TimeClear, FocusRecord> write) {
  // The try gate: while a shutdown holds or waits for the lifecycle, the write is refused at once rather
  // than queued behind it.
  auto gate = lifecycle_.try_read();
  if (!gate) return false;
  if ((*gate)->closing || terminated_.load(std::memory_order_acquire)) return false;
  auto permit = pending_->activity->try_admit(key, entries, site_bytes, is_clear);
  if (!permit) return false;
  StoreRequest request = ActivityWrite{std::move(*permit), std::move(write)};
  return post(request) == Posted::Queued;
}

bool SqliteStore::record_time(corvane_core::ids::ProfileId profile,
                              std::vector<corvane_core::time::LedgerEntry> entries,
                              std::int64_t oldest_hour) {
  // What the batch holds in memory: its reserved slots and the storage its site names reserve.
  const std::uint64_t slots = entries.capacity();
  std::uint64_t site_bytes = 0;
  for (const auto& entry : entries) {
    if (!entry.site) continue;
    if (entry.site->size() > activity::kMaxSiteNameBytes) return false;
    const std::uint64_t reserved = entry.site->capacity();
    if (site_bytes > std::numeric_limits<std::uint64_t>::max() - reserved) return false;
    site_bytes += reserved;
  }
  if (slots > activity::kMaxPendingEntries) return false;
  return post_activity(activity::ActivityKey{false, profile}, slots, site_bytes, false,
                       TimeBatch{profile, std::move(entries), oldest_hour});
}

bool SqliteStore::clear_time(corvane_core::ids::ProfileId profile, std::optional<std::int64_t> from_hour) {
  return post_activity(activity::ActivityKey{false, profile}, 0, 0, true, TimeClear{profile, from_hour});
}

bool SqliteStore::record_focus(corvane_core::time::FocusSummary summary, std::int64_t local_day,
                               bool completed) {
  return post_activity(activity::ActivityKey{true, std::nullopt}, 0, 0, false,
                       FocusRecord{summary, local_day, completed});
}

bool SqliteStore::post_task(HubTask task) {
  StoreRequest request = std::move(task);
  return post(request) == Posted::Queued;
}

bool SqliteStore::post_task(HubTask task, Gate gate) {
  StoreRequest request = std::move(task);
  {
    auto lifecycle = lifecycle_.read_ignoring_poison();
    if (lifecycle->closing || terminated_.load(std::memory_order_acquire)) return false;
    if (gate == Gate::Held) return post(request) == Posted::Queued;
  }
  return post(request) == Posted::Queued;
}

}  // namespace corvane_store::actor
