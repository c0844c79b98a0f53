#pragma once
// SqliteStore: the one owner of the store's databases. It opens the hub at start-up, moves it onto the
// thread "corvane-store" and from then on reaches the databases only through one bounded queue of 256
// requests to that thread.
//
// - A caller never blocks on the queue: a full or closed queue fails the call at once with its failure value.
// - A read waits at most 2 s for its answer. A read that times out is still carried out later and its answer
//   thrown away; operations whose result can say so answer "unknown" then, and the caller reads back rather
//   than assume either way.
// - Session snapshots, visits and settings are coalesced before the queue: callers update a pending value
//   and post at most one wake-up.
// - Flush and shutdown wait only until the caller's deadline; shutdown is Proven only once the thread has
//   committed everything, closed its databases and been joined.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "corvane_base/channel.hpp"
#include "corvane_base/deadline.hpp"
#include "corvane_base/error.hpp"
#include "corvane_base/rw_lock.hpp"
#include "corvane_core/ids.hpp"
#include "corvane_core/permissions/page/origin.hpp"
#include "corvane_core/ports/store.hpp"
#include "corvane_core/session.hpp"
#include "corvane_store/actor/pending.hpp"
#include "corvane_store/actor/request.hpp"
#include "corvane_store/actor/session_limits.hpp"
#include "corvane_store/error.hpp"
#include "corvane_store/hub/hub.hpp"

namespace corvane_store::actor {

inline constexpr std::size_t kRequestQueueCapacity = 256;
inline constexpr std::chrono::seconds kReadWait{2};
inline constexpr std::chrono::seconds kFlushWait{8};

enum class ShutdownOutcome {
  Rejected,  // the store could not commit everything, or the request found no room before the deadline
  Proven,    // the thread committed, closed its databases, stopped and was joined (now or earlier)
  Unproven,  // not known: no answer, no completion or no join before the deadline, or the thread failed
};

std::string_view to_string(ShutdownOutcome outcome);

// Why a read-back has no value.
enum class ReadFailure {
  NotQueued,    // the queue was full or closed: the read never ran
  Unknown,      // no answer within the wait: the read may still run later, its answer is thrown away
  StoreEnded,   // the store thread dropped the request unanswered
  StoreFailed,  // the store ran the read and it failed
};

std::string_view to_string(ReadFailure failure);

// A setting read back: its value, none when the key is not stored, or why there is no answer.
using SettingReadback = corvane_base::Result<std::optional<std::string>, ReadFailure>;

struct StoreConfig {
  std::filesystem::path data_folder;
  hub::HubSchema schema;
};

class SqliteStore {
 public:
  // Opens the hub and starts the thread. Errors are the hub's, or the spawn's own messages.
  static corvane_base::Result<std::unique_ptr<SqliteStore>, StoreError> open(const StoreConfig& config);
  // Loads the setting registry from the hub's meta database and starts the thread with the hub.
  static corvane_base::Result<std::unique_ptr<SqliteStore>, StoreError> spawn(hub::Hub hub);

  // Closes the queue; the thread writes what is pending once more and ends, and is joined here.
  ~SqliteStore();
  SqliteStore(const SqliteStore&) = delete;
  SqliteStore& operator=(const SqliteStore&) = delete;

  // --- Durability --------------------------------------------------------------------------------------

  // flush_until(now + 8 s).
  bool flush();
  // True only when the store confirmed before `deadline` that everything pending was committed.
  bool flush_until(corvane_base::Deadline deadline);
  ShutdownOutcome shutdown_until(corvane_base::Deadline deadline);

  // --- Coalesced writes ----------------------------------------------------------------------------------

  // Keeps the snapshot for the thread's next write; a snapshot beyond the session limits is dropped (and
  // logged once per kind and size class of breach), so the last good one stays stored.
  void save_session(corvane_core::session::SessionState session);
  // Records a visit of an address the navigation rules allow, its title sanitised; at most 2,048 visits
  // wait at once and further new ones are dropped.
  void record_visit(corvane_core::ids::ProfileId profile, std::string url, std::string title);
  // Accepts a setting (key of 1 to 256 bytes, value of at most 65,536 bytes, at most 128 keys in all) for
  // the thread's next turn; false when refused or the store is gone.
  bool set_app_setting(std::string key, std::string value);

  // --- Reads ---------------------------------------------------------------------------------------------

  // The setting's value; none when missing, refused (a key of 0 or more than 256 bytes) or not read in time.
  corvane_core::ports::store::Within2s<std::optional<std::string>> app_setting(std::string_view key);
  // The same, telling a missing key (none) apart from every kind of failure.
  corvane_core::ports::store::Within2s<SettingReadback> app_setting_readback(std::string_view key);

  // --- History ---------------------------------------------------------------------------------------------

  // Forgets 1 to 100 addresses from the profile's history: the number of entries removed; 0 on any failure.
  corvane_core::ports::store::Within2s<std::uint64_t> forget_history_urls(
      corvane_core::ids::ProfileId profile, std::vector<std::string> urls);
  // The same; none for a failure, also without posting for no address or more than 100.
  corvane_core::ports::store::Within2s<std::optional<std::uint64_t>> forget_history_urls_checked(
      corvane_core::ids::ProfileId profile, std::vector<std::string> urls);
  // Clears the history from `since_seconds` (Unix time) on, or all of it: the number removed; 0 on failure.
  corvane_core::ports::store::Within2s<std::uint64_t> clear_history(
      corvane_core::ids::ProfileId profile, std::optional<std::int64_t> since_seconds);
  corvane_core::ports::store::Within2s<std::optional<std::uint64_t>> clear_history_checked(
      corvane_core::ids::ProfileId profile, std::optional<std::int64_t> since_seconds);
  // Replaces the title of a page's visits; false when refused (an address the navigation rules do not allow,
  // a title over 2,048 bytes) or not queued.
  bool amend_visit_title(corvane_core::ids::ProfileId profile, std::string url, std::string title);

  // --- Page icons (keys: an origin key or a page key) ------------------------------------------------------

  // How many seconds ago the icon was fetched (negative when the clock went back); none when unknown.
  corvane_core::ports::store::Within2s<std::optional<std::int64_t>> favicon_age(
      corvane_core::ids::ProfileId profile, std::string_view key);
  // Stores a rasterised icon of exactly 4,096 bytes (32 x 32 RGBA); anything else is dropped. The source text
  // is not kept.
  void save_favicon(corvane_core::ids::ProfileId profile, std::string key, std::optional<std::string> source,
                    std::vector<std::uint8_t> raster);
  // The stored icon's bytes and media type.
  corvane_core::ports::store::Within2s<std::optional<std::pair<std::vector<std::uint8_t>, std::string>>>
  favicon_bytes(corvane_core::ids::ProfileId profile, std::string_view key);
  void forget_page_favicon(corvane_core::ids::ProfileId profile, std::string key);
  // The stored raster and its age in seconds.
  corvane_core::ports::store::Within2s<std::optional<std::pair<std::vector<std::uint8_t>, std::int64_t>>>
  favicon_raster_with_age(corvane_core::ids::ProfileId profile, std::string_view key);

  // --- Zoom, chats and per-site decisions --------------------------------------------------------------

  // Stores a site's zoom (site of 1 to 253 bytes, percent 30 to 300; none removes it).
  corvane_core::ports::store::Within2s<bool> save_zoom_level(corvane_core::ids::ProfileId profile,
                                                             std::string site,
                                                             std::optional<std::uint16_t> percent,
                                                             std::int64_t set_at);
  corvane_core::ports::store::Within2s<std::optional<std::string>> chat(corvane_core::ids::ProfileId profile,
                                                                        std::string_view id);
  corvane_core::ports::store::Within2s<bool> save_chat(corvane_core::ids::ProfileId profile, std::string id,
                                                       std::string space, std::string title,
                                                       std::int64_t updated_ms, std::string body);
  corvane_core::ports::store::Within2s<bool> delete_chat(corvane_core::ids::ProfileId profile,
                                                         std::string_view id);
  corvane_core::ports::store::Within2s<std::uint64_t> clear_chats(corvane_core::ids::ProfileId profile,
                                                                  std::optional<std::int64_t> since_seconds);
  corvane_core::ports::store::Within2s<
      std::optional<std::vector<corvane_core::permissions::page::PageOrigin>>>
  popup_sites(corvane_core::ids::ProfileId profile);
  corvane_core::ports::store::Within2s<bool> set_popup_site(
      corvane_core::ids::ProfileId profile, corvane_core::permissions::page::PageOrigin origin, bool allowed);
  corvane_core::ports::store::Within2s<
      std::optional<std::vector<std::pair<corvane_core::permissions::page::PageOrigin, std::string>>>>
  app_link_sites(corvane_core::ids::ProfileId profile);
  corvane_core::ports::store::Within2s<bool> set_app_link_site(
      corvane_core::ids::ProfileId profile, corvane_core::permissions::page::PageOrigin origin,
      std::string scheme, bool allowed);

  // --- Time and focus (admitted against the activity bounds; refused while a shutdown holds the store) ----

  // Queues hourly time totals; rows of hours before `oldest_hour` are dropped. False when not admitted now.
  bool record_time(corvane_core::ids::ProfileId profile, std::vector<corvane_core::time::LedgerEntry> entries,
                   std::int64_t oldest_hour);
  // Clears the profile's time totals from `from_hour` on, or all of them.
  bool clear_time(corvane_core::ids::ProfileId profile, std::optional<std::int64_t> from_hour);
  // Queues a finished focus session under its local day (days since the Unix epoch).
  bool record_focus(corvane_core::time::FocusSummary summary, std::int64_t local_day);

  // --- Session load, set-aside and backup ----------------------------------------------------------------

  // --- Profile deletion ------------------------------------------------------------------------------------

  // --- History search, pages, imports and searches -------------------------------------------------------

  // --- Extension history and site origins ------------------------------------------------------------------

  // --- Blocker settings, sites and statistics -------------------------------------------------------------

  // The blocker operations pass the lifecycle's held gate: false, the reply answered with its failure value,
  // while a shutdown is outstanding or done, or when the queue refuses the request.
  bool update_profile_blocker_config(
      corvane_core::ids::ProfileId profile, std::int64_t expected_revision, bool enabled,
      corvane_core::ports::Reply<corvane_core::blocker::profile_settings::ConfigUpdate> reply);
  bool load_profile_blocker_config(
      corvane_core::ids::ProfileId profile,
      corvane_core::ports::Reply<corvane_core::blocker::profile_settings::ConfigLoad> reply);
  bool load_profile_blocker_sites(
      corvane_core::ids::ProfileId profile,
      corvane_core::ports::Reply<corvane_core::blocker::profile_settings::SitesLoad> reply);
  bool update_profile_blocker_sites(
      corvane_core::ids::ProfileId profile, std::uint64_t expected_revision,
      corvane_core::blocker::profile_settings::SharedSitePreferences preferences,
      corvane_core::ports::Reply<corvane_core::blocker::profile_settings::SitesUpdate> reply);
  // The profile's statistics (all zero before the first save), or none.
  bool load_blocker_statistics(
      corvane_core::ids::ProfileId profile,
      corvane_core::ports::Reply<std::optional<corvane_core::blocker::statistics::BlockerStatistics>> reply);
  // Whether the statistics were stored.
  bool save_blocker_statistics(corvane_core::ids::ProfileId profile,
                               corvane_core::blocker::statistics::BlockerStatistics statistics,
                               corvane_core::ports::Reply<bool> reply);

  // --- Time and focus reports ----------------------------------------------------------------------------

  // Both pass the checked gate and first write the queued records of their key; a key whose records cannot
  // be written now answers none rather than stale totals.
  bool time_report(corvane_core::ids::ProfileId profile, corvane_core::time::TimeQuery query,
                   corvane_core::ports::Reply<std::optional<corvane_core::time::TimeReport>> reply);
  bool focus_days(
      std::int64_t first_day, std::uint32_t days,
      corvane_core::ports::Reply<std::optional<std::vector<corvane_core::time::FocusDayTotal>>> reply);

  // --- Bookmarks -------------------------------------------------------------------------------------------

  // --- Downloads
  // ---------------------------------------------------------------------------------------------

  // --- Userscript and page-permission catalogs ----------------------------------------------------------

  // --- Icons, chats, zoom and site lists -------------------------------------------------------------------

  // How a gated operation meets a shutdown. Both refuse while a shutdown is outstanding or done; Held keeps
  // the lifecycle's read lock across the post, so nothing it posts can enter the queue behind an accepted
  // shutdown, and waits while a shutdown call runs; Checked only looks before posting.
  enum class Gate { Held, Checked };

  // Runs `task` on the store thread; false when the queue is full or closed.
  bool post_task(HubTask task);
  // The same through a lifecycle gate; false (the task dropped) when the gate refuses or the post fails.
  bool post_task(HubTask task, Gate gate);
  // How many requests wait in the queue now.
  std::size_t queued() const { return requests_.len(); }

 private:
  struct Lifecycle {
    std::optional<std::thread> thread;
    corvane_base::Receiver<bool> completion;
    bool closing = false;
  };

  enum class Posted { Queued, Full, Closed };

  SqliteStore(corvane_base::Sender<StoreRequest> requests, std::shared_ptr<PendingWrites> pending,
              Lifecycle lifecycle);

  // Non-blocking send; a refused request is handed back in `request`.
  Posted post(StoreRequest& request);
  // Posts, retrying a full queue every millisecond until `deadline`; a closed queue fails at once.
  Posted post_until(StoreRequest& request, corvane_base::Deadline deadline);
  SettingReadback read_setting(std::string_view key);
  // The try gate and activity admission, then the post: true only when queued.
  bool post_activity(const activity::ActivityKey& key, std::uint64_t entries, std::uint64_t site_bytes,
                     bool is_clear, std::variant<TimeBatch, TimeClear, FocusRecord> write);
  void note_session_breach(const SessionLimitBreach& breach);

  corvane_base::Sender<StoreRequest> requests_;
  std::shared_ptr<PendingWrites> pending_;
  corvane_base::RwLock<Lifecycle> lifecycle_;
  std::atomic<bool> terminated_{false};
  // The kind and size class of the last logged session breach, so a session that stays too large does
  // not log on every save.
  std::mutex breach_mutex_;
  std::optional<std::pair<std::string_view, int>> last_breach_;
};

}  // namespace corvane_store::actor
