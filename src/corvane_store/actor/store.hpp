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
#include "corvane_base/completion.hpp"
#include "corvane_base/deadline.hpp"
#include "corvane_base/error.hpp"
#include "corvane_base/rw_lock.hpp"
#include "corvane_core/browsing_data.hpp"
#include "corvane_core/history.hpp"
#include "corvane_core/ids.hpp"
#include "corvane_core/permissions/page/origin.hpp"
#include "corvane_core/ports/reply.hpp"
#include "corvane_core/ports/session_load.hpp"
#include "corvane_core/ports/store.hpp"
#include "corvane_core/profile_deletion.hpp"
#include "corvane_core/session.hpp"
#include "corvane_core/site_lists.hpp"
#include "corvane_store/actor/catalog_gates.hpp"
#include "corvane_store/actor/in_flight.hpp"
#include "corvane_store/actor/pending.hpp"
#include "corvane_store/actor/request.hpp"
#include "corvane_store/actor/session_limits.hpp"
#include "corvane_store/error.hpp"
#include "corvane_store/hub/hub.hpp"

namespace corvane_store::actor {

inline constexpr std::size_t kRequestQueueCapacity = 256;
inline constexpr std::chrono::seconds kReadWait{2};
inline constexpr std::chrono::seconds kFlushWait{8};

using corvane_core::ports::store::ShutdownOutcome;

// Why a read-back has no value.
enum class ReadFailure {
  NotQueued,    // the queue was full or closed: the read never ran
  Unknown,      // no answer within the wait: the read may still run later, its answer is thrown away
  StoreEnded,   // the store thread dropped the request unanswered
  StoreFailed,  // the store ran the read and it failed
};

std::string_view to_string(ReadFailure failure);

// Why a posted read heard no answer: no answer in time (it may still run), or the store dropped it.
inline ReadFailure read_failure_of(corvane_base::ReplyError error) {
  return error == corvane_base::ReplyError::TimedOut ? ReadFailure::Unknown : ReadFailure::StoreEnded;
}

// A setting read back: its value, none when the key is not stored, or why there is no answer.
using SettingReadback = corvane_base::Result<std::optional<std::string>, ReadFailure>;

struct StoreConfig {
  std::filesystem::path data_folder;
  hub::HubSchema schema;
};

class SqliteStore final : public corvane_core::ports::store::Store {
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
  ShutdownOutcome shutdown_until(corvane_base::Deadline deadline) override;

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

  // --- Time and focus (admitted against the activity bounds; refused while a shutdown holds the store) ----

  // Queues hourly time totals; rows of hours before `oldest_hour` are dropped. False when not admitted now.
  bool record_time(corvane_core::ids::ProfileId profile, std::vector<corvane_core::time::LedgerEntry> entries,
                   std::int64_t oldest_hour);
  // Clears the profile's time totals from `from_hour` on, or all of them.
  bool clear_time(corvane_core::ids::ProfileId profile, std::optional<std::int64_t> from_hour);
  // Queues a finished focus session under its local day (days since the Unix epoch).
  bool record_focus(corvane_core::time::FocusSummary summary, std::int64_t local_day, bool completed);

  // --- Resources, media, avatars and legacy notes ----------------------------------------------------------

  // Keeps a file as a media resource, sharing the resource calls' slots: answered at once "capacity" when
  // none is free and "unavailable" when it cannot be queued. Dropped unanswered, "outcome_unknown".
  void import_media(corvane_core::ids::ProfileId profile, corvane_core::resources::MediaImport import,
                    corvane_core::ports::Reply<corvane_core::resources::ResourceResponse> reply);

  // Carries out a resource call: answered at once "invalid" when the call does not validate, "capacity"
  // when kMaxResourceCallsInFlight calls and media imports are in flight, "unavailable" when it cannot be
  // queued; otherwise on the store thread. Dropped unanswered (queued behind a shutdown), it answers
  // "outcome_unknown".
  void resource_call(corvane_core::ids::ProfileId profile, corvane_core::resources::ResourceCall call,
                     corvane_core::ports::Reply<corvane_core::resources::ResourceResponse> reply);
  // The profile's notes of the older rich-text form; none when they cannot be read or the request cannot be
  // queued.
  void legacy_notes(
      corvane_core::ids::ProfileId profile,
      corvane_core::ports::Reply<std::optional<std::vector<corvane_core::resources::ResourceRecord>>> reply);
  // Removes the listed notes of the older form; true only when every one was removed.
  void retire_legacy_notes(corvane_core::ids::ProfileId profile, std::vector<std::string> ids,
                           corvane_core::ports::Reply<bool> reply);
  // Every stored avatar without its photo; empty when not read in time.
  corvane_core::ports::store::Within2s<corvane_core::ports::store::ProfileAvatars> load_profile_avatars();
  // Stores the profile's avatar (the photo only with the photo style); the reply hears whether it was
  // stored, false also when a shutdown holds the store or the request cannot be queued.
  void save_profile_avatar(corvane_core::ids::ProfileId profile,
                           corvane_core::profile_avatar::ProfileAvatar avatar,
                           corvane_core::profile_avatar::AvatarPhoto photo,
                           corvane_core::ports::Reply<bool> reply);
  // The profile's avatar photo; none without one or when the request cannot be queued.
  void profile_avatar_photo(corvane_core::ids::ProfileId profile,
                            corvane_core::ports::Reply<std::optional<std::vector<std::uint8_t>>> reply);

  // --- Session load, set-aside and backup ----------------------------------------------------------------

  // The stored session after the pending one is written: absent, restored (with the degraded profiles),
  // the recovery reason, or failed (also when not queued or not answered within 2 s).
  corvane_core::ports::store::Within2s<corvane_core::ports::SessionLoad> load_session();
  // Keeps an unrestorable session in a "recovered-session-<time>.json" file beside the databases and starts
  // over from the registry's profiles: answers as load_session; failed outside recovery mode.
  corvane_core::ports::store::Within2s<corvane_core::ports::SessionLoad> set_aside_session();
  // Disposes of the session backup that may hold the profile and truncates the log; the reply hears true
  // on success, false otherwise (its dropped value). False, the reply dropped, when not queued.
  bool discard_session_backup(corvane_core::ids::ProfileId profile, corvane_core::ports::Reply<bool> reply);

  // --- Profile deletion ------------------------------------------------------------------------------------

  // The profiles whose deletion is authorized and not yet finalized, in journal order; none on any failure
  // (also while the stored session that excludes them is missing or unusable).
  corvane_core::ports::store::Within2s<std::optional<std::vector<corvane_core::ids::ProfileId>>>
  pending_profile_deletions();
  // Commits `session` (the session after the deletion) and journals the profile's deletion in one
  // transaction. Refused at once when the session breaks the session limits, is not in its canonical form
  // or still holds the profile; not queued when the deadline passes before the store took the request; an
  // open outcome when no answer came before the deadline.
  corvane_core::profile_deletion::ProfileDeletionAuthorization authorize_profile_deletion(
      corvane_core::ids::ProfileId profile, corvane_core::session::SessionState session,
      corvane_base::Deadline deadline);
  // Records the engine's erasure, erases the profile's files and ends its journal entry. Not queued when
  // the deadline passes before the store took the request; an open outcome when no answer came before it.
  corvane_core::profile_deletion::ProfileDeletionCompletion finalize_profile_deletion(
      corvane_core::ids::ProfileId profile, corvane_base::Deadline deadline);

  // --- History search, pages, imports and searches -------------------------------------------------------

  // Keeps a search of the address field (a query not blank after trimming, at most 512 bytes, and a result
  // address the navigation rules allow); false when refused or not queued.
  bool record_search(corvane_core::ids::ProfileId profile, std::string query, std::string result_url);
  // The address field's suggestions (query of at most 4,096 bytes, at most min(limit, 100)); an empty list
  // for limit 0 (without posting) and on any failure.
  corvane_core::ports::store::Within2s<std::vector<corvane_core::history::HistorySuggestion>> search_history(
      corvane_core::ids::ProfileId profile, std::string query, std::size_t limit);
  // A page of the history view; an empty list on any failure.
  corvane_core::ports::store::Within2s<std::vector<corvane_core::history::HistoryEntry>> history_page(
      corvane_core::ids::ProfileId profile, std::string query, std::optional<std::int64_t> since,
      std::optional<std::int64_t> before, std::size_t limit);
  // The same, telling the failures apart: Invalid (not posted), NotSent, TimedOut, Unavailable, Database.
  corvane_core::ports::store::Within2s<corvane_base::Result<std::vector<corvane_core::history::HistoryEntry>,
                                                            corvane_core::history::HistoryPageError>>
  history_page_checked(corvane_core::ids::ProfileId profile, std::string query,
                       std::optional<std::int64_t> since, std::optional<std::int64_t> before,
                       std::size_t limit);
  // Brings in visits from another browser: how many were added; none on any failure.
  corvane_core::ports::store::Within<std::optional<std::uint32_t>, 60> import_history(
      corvane_core::ids::ProfileId profile, std::vector<corvane_core::history::ImportedVisit> visits);

  // --- Extension history and site origins ------------------------------------------------------------------

  // Serves a web extension's history call; Unavailable on any failure.
  corvane_core::ports::store::Within2s<corvane_core::history::ExtensionHistoryReply> extension_history(
      corvane_core::ids::ProfileId profile, corvane_core::history::ExtensionHistoryRequest request);
  // The origins of the site that the profile's history and icons know. False, dropping the reply (its
  // dropped value: no origins, incomplete), when `site` is not a site name or the request is not queued.
  bool site_origins(corvane_core::ids::ProfileId profile, std::string site,
                    corvane_core::ports::Reply<corvane_core::browsing_data::GatheredOrigins> reply);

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

  // Runs one operation on the profile's bookmark tree: 60 s for an Import, 2 s for any other operation;
  // Failed(Unavailable) when not queued, not answered in time, or the profile is not admitted.
  corvane_core::ports::store::Within<corvane_core::bookmarks::BookmarkReply, 60> bookmarks(
      corvane_core::ids::ProfileId profile, corvane_core::bookmarks::BookmarkRequest request);
  // The same with the change the operation made; the failure's change is None.
  corvane_core::ports::store::Within<corvane_core::bookmarks::ObservedReply, 60> bookmarks_observed(
      corvane_core::ids::ProfileId profile, corvane_core::bookmarks::BookmarkRequest request);

  // --- Downloads
  // ---------------------------------------------------------------------------------------------

  // The profiles whose downloads must be checked after a start (Profiles), or Failed (storage). False when
  // the request cannot be queued; the reply's dropped value is download_reply_dropped().
  bool download_recovery_profiles(corvane_core::ports::Reply<corvane_core::downloads::DownloadReply> reply);
  // Carries out a request of the download manager on the profile's download tables. False, without posting,
  // for a Save whose record fails validate, and when the request cannot be queued; the reply's dropped value
  // is download_reply_dropped().
  bool download_call(corvane_core::ids::ProfileId profile, corvane_core::downloads::DownloadRequest request,
                     corvane_core::ports::Reply<corvane_core::downloads::DownloadReply> reply);

  // --- Userscript and page-permission catalogs ----------------------------------------------------------

  // The profile's user-script catalog. False while a shutdown is outstanding or done, and when the request
  // cannot be queued; the reply's dropped value is userscript_load_dropped().
  bool load_userscript_catalog(
      corvane_core::ids::ProfileId profile,
      corvane_core::ports::Reply<corvane_core::userscripts::UserscriptCatalogLoad> reply);
  // Applies one mutation against the catalog revision the caller saw. False for a source outside 1 to
  // 2,097,152 bytes or holding a zero byte, while a shutdown is outstanding or done, when 4 mutations or
  // 8 MiB of source are in flight, and when the request cannot be queued; the reply's dropped value is
  // userscript_mutation_dropped().
  bool mutate_userscript_catalog(
      corvane_core::ids::ProfileId profile, std::uint64_t expected_revision,
      corvane_core::userscripts::UserscriptCatalogMutation mutation,
      corvane_core::ports::Reply<corvane_core::userscripts::UserscriptMutationOutcome> reply);
  // The profile's page-permission catalog, as load_userscript_catalog; dropped value
  // page_permission_load_dropped().
  bool load_page_permission_catalog(
      corvane_core::ids::ProfileId profile,
      corvane_core::ports::Reply<corvane_core::permissions::page::PagePermissionCatalogLoad> reply);
  // Applies a patch against the catalog revision the caller saw. False while a shutdown is outstanding or
  // done, when 16 mutations are in flight, and when the request cannot be queued; the reply's dropped value
  // is page_permission_mutation_dropped().
  bool mutate_page_permission_catalog(
      corvane_core::ids::ProfileId profile, std::uint64_t expected_revision,
      corvane_core::permissions::page::PagePermissionPatch patch,
      corvane_core::ports::Reply<corvane_core::permissions::page::PagePermissionMutationOutcome> reply);
  // The catalogs' admission gates.
  const CatalogGates& catalog_gates() const { return catalog_gates_; }

 private:
  CatalogGates catalog_gates_;

 public:
  // --- Icons, chats, zoom and site lists -------------------------------------------------------------------

  // The profile's small front-end documents: each call is answered once through its reply, with the
  // profile's whole state or why not. The reply's dropped value must be kCallUnavailable: a call the queue
  // refuses is dropped, and so answered "unavailable".
  void tiro_call(corvane_core::ids::ProfileId profile, corvane_core::tiro::TiroCall call,
                 corvane_core::ports::Reply<corvane_core::ports::store::TiroAnswer> reply);
  void tiro_library_call(corvane_core::ids::ProfileId profile,
                         corvane_core::tiro_library::TiroLibraryCall call,
                         corvane_core::ports::Reply<corvane_core::ports::store::TiroLibraryAnswer> reply);
  void image_visibility_call(
      corvane_core::ids::ProfileId profile, corvane_core::image_visibility::ImageVisibilityCall call,
      corvane_core::ports::Reply<corvane_core::ports::store::ImageVisibilityAnswer> reply);

  // Page icons under an origin key or a page key, as 4,096-byte rasters (hub/favicons.hpp); a key of
  // neither kind answers the failure value without posting.
  corvane_core::ports::store::Within<std::optional<std::uint64_t>, 60> import_favicons(
      corvane_core::ids::ProfileId profile,
      std::vector<std::pair<std::string, std::vector<std::uint8_t>>> icons);
  corvane_core::ports::store::Within2s<std::optional<std::int64_t>> favicon_age(
      corvane_core::ids::ProfileId profile, std::string_view key);
  // Dropped unless the key is valid and the raster exactly 4,096 bytes; the source text is not kept.
  void save_favicon(corvane_core::ids::ProfileId profile, std::string key, std::optional<std::string> source,
                    std::vector<std::uint8_t> raster);
  corvane_core::ports::store::Within2s<std::optional<std::pair<std::vector<std::uint8_t>, std::string>>>
  favicon_bytes(corvane_core::ids::ProfileId profile, std::string_view key);
  void forget_page_favicon(corvane_core::ids::ProfileId profile, std::string key);
  corvane_core::ports::store::Within2s<std::optional<std::pair<std::vector<std::uint8_t>, std::int64_t>>>
  favicon_raster_with_age(corvane_core::ids::ProfileId profile, std::string_view key);
  // Empty without posting for more than 512 keys, a key of neither kind or a key listed twice.
  corvane_core::ports::store::Within2s<std::vector<std::pair<std::string, std::vector<std::uint8_t>>>>
  favicon_rasters(corvane_core::ids::ProfileId profile, std::vector<std::string> keys);

  // Zoom, chats and the per-origin lists (hub/sites.hpp); the bounds of core/site_lists.hpp are checked
  // before posting and again on the store thread.
  corvane_core::ports::store::Within2s<std::vector<corvane_core::site_lists::ZoomLevel>> zoom_levels(
      corvane_core::ids::ProfileId profile);
  corvane_core::ports::store::Within2s<bool> save_zoom_level(corvane_core::ids::ProfileId profile,
                                                             std::string site,
                                                             std::optional<std::uint16_t> percent,
                                                             std::int64_t set_at);
  corvane_core::ports::store::Within2s<std::vector<corvane_core::site_lists::ChatSummary>> chats(
      corvane_core::ids::ProfileId profile, std::size_t limit);
  corvane_core::ports::store::Within2s<std::optional<std::string>> chat(corvane_core::ids::ProfileId profile,
                                                                        std::string_view id);
  corvane_core::ports::store::Within2s<bool> save_chat(corvane_core::ids::ProfileId profile, std::string id,
                                                       std::string space, std::string title,
                                                       std::int64_t updated_ms, std::string body);
  corvane_core::ports::store::Within2s<bool> delete_chat(corvane_core::ids::ProfileId profile,
                                                         std::string_view id);
  corvane_core::ports::store::Within2s<std::uint32_t> clear_chats(corvane_core::ids::ProfileId profile,
                                                                  std::optional<std::int64_t> since_seconds);
  corvane_core::ports::store::Within2s<std::optional<std::uint32_t>> clear_chats_checked(
      corvane_core::ids::ProfileId profile, std::optional<std::int64_t> since_seconds);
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
  corvane_core::ports::store::Within2s<
      std::optional<std::vector<std::pair<corvane_core::permissions::page::PageOrigin, bool>>>>
  download_sites(corvane_core::ids::ProfileId profile);
  corvane_core::ports::store::Within2s<bool> set_download_site(
      corvane_core::ids::ProfileId profile, corvane_core::permissions::page::PageOrigin origin,
      corvane_core::site_lists::SiteDecision decision);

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
  // A flush request, not waited for, so the loop persists its pending session before what follows.
  void post_session_flush();
  corvane_core::ports::store::Within2s<corvane_core::ports::SessionLoad> wait_session_task(
      std::move_only_function<corvane_core::ports::SessionLoad(hub::Hub&)> body);

  corvane_base::Sender<StoreRequest> requests_;
  std::shared_ptr<PendingWrites> pending_;
  corvane_base::RwLock<Lifecycle> lifecycle_;
  std::atomic<bool> terminated_{false};
  // The kind and size class of the last logged session breach, so a session that stays too large does
  // not log on every save.
  std::mutex breach_mutex_;
  std::optional<std::pair<std::string_view, int>> last_breach_;
  // Runs `work` on the store thread under one of the slots resource calls and media imports share: answered
  // "capacity" at once when none is free, "unavailable" when the queue refuses the task.
  void post_resource_work(corvane_core::ports::Reply<corvane_core::resources::ResourceResponse> reply,
                          std::move_only_function<corvane_core::resources::ResourceResponse(hub::Hub&)> work);
  // Resource calls and media imports in flight together.
  std::shared_ptr<InFlightCounter> import_slots_ =
      InFlightCounter::create(corvane_core::ports::store::kMaxResourceCallsInFlight);
};

}  // namespace corvane_store::actor
