#pragma once
// The browser's persistent data as the app reaches it. The store keeps its databases on a thread of its own;
// an operation either queues its request and returns at once, or blocks the calling thread until the store
// thread answers:
// - A queued request with a Reply is answered once, on the store thread. When the store cannot queue it (its
//   queue is full or closed, a gate refuses), the reply is answered at once: with the failure the operation
//   names, or, where the operation tells the refusal through its boolean result, by dropping the reply, which
//   answers its dropped value. Either way the requester hears back exactly once. Each operation names the
//   dropped value its caller builds the reply with.
// - A blocking operation gives a Within<T, seconds>: the caller waits at most that long, and a store
//   that does not answer in time, or cannot take the request, gives the operation's failure value.
// - Fire-and-forget writes return at once; the store coalesces them and writes them on its own schedule.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvane_base/deadline.hpp"
#include "corvane_base/error.hpp"
#include "corvane_core/blocker/profile_settings.hpp"
#include "corvane_core/blocker/statistics.hpp"
#include "corvane_core/bookmarks/requests.hpp"
#include "corvane_core/browsing_data.hpp"
#include "corvane_core/downloads/store_calls.hpp"
#include "corvane_core/history.hpp"
#include "corvane_core/ids.hpp"
#include "corvane_core/image_visibility.hpp"
#include "corvane_core/permissions/page/catalog.hpp"
#include "corvane_core/permissions/page/origin.hpp"
#include "corvane_core/permissions/page/store_outcomes.hpp"
#include "corvane_core/ports/reply.hpp"
#include "corvane_core/ports/session_load.hpp"
#include "corvane_core/profile_avatar.hpp"
#include "corvane_core/profile_deletion.hpp"
#include "corvane_core/resources/calls.hpp"
#include "corvane_core/resources/media_import.hpp"
#include "corvane_core/resources/resource.hpp"
#include "corvane_core/session.hpp"
#include "corvane_core/site_lists.hpp"
#include "corvane_core/time.hpp"
#include "corvane_core/tiro.hpp"
#include "corvane_core/tiro_library.hpp"
#include "corvane_core/userscripts/catalog.hpp"
#include "corvane_core/userscripts/store_outcomes.hpp"

namespace corvane_core::ports::store {

// The answer of a blocking operation; the calling thread waits for it at most `wait`.
template <class T, std::chrono::seconds::rep kSeconds>
struct Within {
  static constexpr std::chrono::seconds wait{kSeconds};
  T answer;
};

// The wait of most blocking operations.
template <class T>
using Within2s = Within<T, 2>;

// A tiro home call's answer: the profile's whole new state, or why the call failed.
using TiroAnswer = corvane_base::Result<tiro::TiroState, tiro::TiroError>;
// A tiro library call's answer: the profile's whole new library state, or why the call failed.
using TiroLibraryAnswer = corvane_base::Result<tiro_library::TiroLibraryState, tiro::TiroError>;
// An image-visibility call's answer: the profile's whole state, or why the call failed (the same failures as
// the tiro calls).
using ImageVisibilityAnswer = corvane_base::Result<image_visibility::ImageVisibilityState, tiro::TiroError>;

// The failure a tiro, tiro library or image-visibility reply answers when the store cannot take the call,
// and when it is dropped.
inline constexpr tiro::TiroError kCallUnavailable = tiro::TiroError::Unavailable;

// The stored avatars, each profile's without its photo.
using ProfileAvatars = std::vector<std::pair<ids::ProfileId, profile_avatar::ProfileAvatar>>;

// How many resource calls may be in flight at once; the store answers "capacity" to one more.
inline constexpr std::size_t kMaxResourceCallsInFlight = 4;

// What a resource call's reply answers when it is dropped unanswered: the call may or may not have taken
// effect.
inline resources::ResourceResponse resource_call_dropped() {
  return resources::ResourceResponse{
      resources::ResourceResponse::Error{resources::ResourceError::OutcomeUnknown}};
}

enum class ShutdownOutcome {
  Rejected,  // the store could not commit everything, or the request found no room before the deadline
  Proven,    // the thread committed, closed its databases, stopped and was joined (now or earlier)
  Unproven,  // not known: no answer, no completion or no join before the deadline, or the thread failed
};

std::string_view to_string(ShutdownOutcome outcome);

class Store {
 public:
  virtual ~Store() = default;

  // --- Calls of the front end's small per-profile documents ------------------------------------------------

  // Reads or changes the profile's tiro home. The reply answers "unavailable" when the call cannot be queued
  // or is dropped.
  virtual void tiro_call(ids::ProfileId profile, tiro::TiroCall call, Reply<TiroAnswer> reply) = 0;

  // Reads or changes the profile's tiro library, as tiro_call.
  virtual void tiro_library_call(ids::ProfileId profile, tiro_library::TiroLibraryCall call,
                                 Reply<TiroLibraryAnswer> reply) = 0;

  // Reads or changes the profile's image-visibility state, as tiro_call.
  virtual void image_visibility_call(ids::ProfileId profile, image_visibility::ImageVisibilityCall call,
                                     Reply<ImageVisibilityAnswer> reply) = 0;

  // --- Resources -------------------------------------------------------------------------------------------

  // Keeps a file as a media resource. Shares kMaxResourceCallsInFlight with the resource calls: answered at
  // once "capacity" when no slot is free, "unavailable" when it cannot be queued; otherwise on the store
  // thread ("applied", or why not). The reply's dropped value is resource_call_dropped().
  virtual void import_media(ids::ProfileId profile, resources::MediaImport import,
                            Reply<resources::ResourceResponse> reply) = 0;

  // Carries out a resource call for the profile and answers it once: at once with the error "invalid" when
  // the call does not validate, "capacity" when kMaxResourceCallsInFlight are in flight and "unavailable"
  // when it cannot be queued; otherwise on the store thread. The reply's dropped value is
  // resource_call_dropped().
  virtual void resource_call(ids::ProfileId profile, resources::ResourceCall call,
                             Reply<resources::ResourceResponse> reply) = 0;

  // --- Profile avatars and legacy notes --------------------------------------------------------------------

  // Every stored avatar without its photo; empty when not read in time.
  virtual Within2s<ProfileAvatars> load_profile_avatars() = 0;
  // Stores the profile's avatar, the photo (1 to 65,536 bytes) only with the photo style; the reply hears
  // whether it was stored (false when the store refuses, no longer admits writes, or the reply is dropped).
  virtual void save_profile_avatar(ids::ProfileId profile, profile_avatar::ProfileAvatar avatar,
                                   profile_avatar::AvatarPhoto photo, Reply<bool> reply) = 0;

  // The profile's avatar photo (at most 65,536 bytes); none when there is none, it cannot be read, or the
  // request cannot be queued.
  virtual void profile_avatar_photo(ids::ProfileId profile,
                                    Reply<std::optional<std::vector<std::uint8_t>>> reply) = 0;

  // The profile's notes of the older rich-text form, for the notes service to take over; none when they
  // cannot be read, the request cannot be queued, or the reply is dropped.
  virtual void legacy_notes(ids::ProfileId profile,
                            Reply<std::optional<std::vector<resources::ResourceRecord>>> reply) = 0;
  // Removes the listed notes of the older rich-text form once the notes service has taken them over; the
  // reply hears true only when every listed note was removed (false when it cannot be queued or is dropped).
  virtual void retire_legacy_notes(ids::ProfileId profile, std::vector<std::string> ids,
                                   Reply<bool> reply) = 0;

  // --- Session and durability ------------------------------------------------------------------------------

  // Keeps the session to be written; a newer one replaces one not yet written, and one that breaks the
  // session's limits is dropped.
  virtual void save_session(session::SessionState session) = 0;

  // Whether every pending write was committed within 8 seconds.
  virtual bool flush() = 0;
  // Whether every pending write was committed before `deadline` (false for a deadline already passed).
  virtual bool flush_until(corvane_base::Deadline deadline) = 0;
  // Commits what is pending, closes every database and stops the store's thread; proven only when all of it
  // happened before `deadline` (or an earlier shutdown already proved it).
  virtual ShutdownOutcome shutdown_until(corvane_base::Deadline deadline) = 0;

  // --- User-script and page-permission catalogs, downloads
  // ---------------------------------------------------

  // The profile's user-script catalog, or why not. False, dropping the reply, while a shutdown is outstanding
  // or done and when the request cannot be queued; its dropped value is
  // userscripts::userscript_load_dropped().
  virtual bool load_userscript_catalog(ids::ProfileId profile,
                                       Reply<userscripts::UserscriptCatalogLoad> reply) = 0;
  // Applies one mutation against the catalog revision the caller saw. False, dropping the reply, for a source
  // outside 1 to 2,097,152 bytes or holding a zero byte, while a shutdown is outstanding or done, when 4
  // mutations or 8 MiB of source are in flight, and when the request cannot be queued; its dropped value is
  // userscripts::userscript_mutation_dropped().
  virtual bool mutate_userscript_catalog(ids::ProfileId profile, std::uint64_t expected_revision,
                                         userscripts::UserscriptCatalogMutation mutation,
                                         Reply<userscripts::UserscriptMutationOutcome> reply) = 0;
  // The profile's page-permission catalog, or why not; as load_userscript_catalog, with the dropped value
  // permissions::page::page_permission_load_dropped().
  virtual bool load_page_permission_catalog(ids::ProfileId profile,
                                            Reply<permissions::page::PagePermissionCatalogLoad> reply) = 0;
  // Applies a patch against the catalog revision the caller saw. False, dropping the reply, while a shutdown
  // is outstanding or done, when 16 mutations are in flight and when the request cannot be queued; its
  // dropped value is permissions::page::page_permission_mutation_dropped().
  virtual bool mutate_page_permission_catalog(
      ids::ProfileId profile, std::uint64_t expected_revision, permissions::page::PagePermissionPatch patch,
      Reply<permissions::page::PagePermissionMutationOutcome> reply) = 0;
  // The profiles whose downloads must be checked after a start. False, dropping the reply, when the request
  // cannot be queued; its dropped value is downloads::download_reply_dropped().
  virtual bool download_recovery_profiles(Reply<downloads::DownloadReply> reply) = 0;
  // Carries out a request of the download manager. False, dropping the reply, for a Save whose record fails
  // downloads::validate and when the request cannot be queued; its dropped value is
  // downloads::download_reply_dropped().
  virtual bool download_call(ids::ProfileId profile, downloads::DownloadRequest request,
                             Reply<downloads::DownloadReply> reply) = 0;

  // The stored session, after the pending one is written: absent, restored (with the degraded profiles),
  // the recovery reason; failed also when not answered in time.
  virtual Within2s<SessionLoad> load_session() = 0;
  // Keeps an unrestorable session aside in a file and starts over from the registered profiles; answers as
  // load_session, failed when no recovery is pending or when not answered in time.
  virtual Within2s<SessionLoad> set_aside_session() = 0;

  // --- Blocker switch and site preferences (each change names the revision its sender saw) ---------------

  // Sets the profile's blocker switch over `expected_revision`: updated with the new revision, a conflict
  // with what is stored, unknown profile, outcome unknown (read back) or failed. False when the store is
  // shutting down or the request cannot be queued; the reply's dropped value is failed.
  virtual bool update_profile_blocker_config(ids::ProfileId profile, std::int64_t expected_revision,
                                             bool enabled,
                                             Reply<blocker::profile_settings::ConfigUpdate> reply) = 0;
  // The profile's blocker switch, not found, or failed (also the dropped value); false as above.
  virtual bool load_profile_blocker_config(ids::ProfileId profile,
                                           Reply<blocker::profile_settings::ConfigLoad> reply) = 0;
  // The profile's site preferences, unknown profile, or unavailable (also the dropped value); false as above.
  virtual bool load_profile_blocker_sites(ids::ProfileId profile,
                                          Reply<blocker::profile_settings::SitesLoad> reply) = 0;
  // Stores `preferences`, whose own revision is expected + 1, over the stored ones at `expected_revision`:
  // applied, a conflict with the stored ones, unknown profile, outcome unknown or failed (also the dropped
  // value); false as above.
  virtual bool update_profile_blocker_sites(ids::ProfileId profile, std::uint64_t expected_revision,
                                            blocker::profile_settings::SharedSitePreferences preferences,
                                            Reply<blocker::profile_settings::SitesUpdate> reply) = 0;

  // --- Visits and settings ------------------------------------------------------------------------------

  // Records a visit; dropped unless the navigation rules allow the address. The title is sanitized.
  virtual void record_visit(ids::ProfileId profile, std::string url, std::string title) = 0;

  // An application setting (keys of 1 to 256 bytes); none when missing or not read in time.
  virtual Within2s<std::optional<std::string>> app_setting(std::string_view key) = 0;
  // Stores an application setting, coalesced with other writes; false when refused.
  virtual bool set_app_setting(std::string key, std::string value) = 0;

  // --- History ---------------------------------------------------------------------------------------------

  // Records a search: a query not blank after trimming and at most 512 bytes, and a result page address the
  // navigation rules allow; false when refused or not queued.
  virtual bool record_search(ids::ProfileId profile, std::string query, std::string result_url) = 0;
  // The address field's suggestions for a query of at most 4,096 bytes: past searches, then visited pages,
  // each address once, at most min(limit, 100); an empty list for limit 0 and on any failure.
  virtual Within2s<std::vector<history::HistorySuggestion>> search_history(ids::ProfileId profile,
                                                                           std::string query,
                                                                           std::size_t limit) = 0;
  // A page of the history view, newest first, as history_page_checked; an empty list on any failure.
  virtual Within2s<std::vector<history::HistoryEntry>> history_page(ids::ProfileId profile, std::string query,
                                                                    std::optional<std::int64_t> since,
                                                                    std::optional<std::int64_t> before,
                                                                    std::size_t limit) = 0;
  // Visits with an id below `before` (all when none) and a time at or after `since`, matching the query's
  // words when it is not blank, at most min(limit, 200); Invalid (without posting) for a query over 4,096
  // bytes or limit 0, NotSent, TimedOut, Unavailable or Database otherwise.
  virtual Within2s<corvane_base::Result<std::vector<history::HistoryEntry>, history::HistoryPageError>>
  history_page_checked(ids::ProfileId profile, std::string query, std::optional<std::int64_t> since,
                       std::optional<std::int64_t> before, std::size_t limit) = 0;

  // Forgets 1 to 100 addresses from the history: the number of entries removed; 0 on any failure.
  virtual Within2s<std::uint64_t> forget_history_urls(ids::ProfileId profile,
                                                      std::vector<std::string> urls) = 0;
  // The same, telling a failure (none) apart from nothing removed.
  virtual Within2s<std::optional<std::uint64_t>> forget_history_urls_checked(
      ids::ProfileId profile, std::vector<std::string> urls) = 0;
  // Brings in visits from another browser (the first 50,000): how many were added; none on any failure.
  virtual Within<std::optional<std::uint32_t>, 60> import_history(
      ids::ProfileId profile, std::vector<history::ImportedVisit> visits) = 0;
  // Serves a web extension's history call; Unavailable on any failure.
  virtual Within2s<history::ExtensionHistoryReply> extension_history(
      ids::ProfileId profile, history::ExtensionHistoryRequest request) = 0;

  // --- Bookmarks ------------------------------------------------------------------------------------------

  // Runs one operation on the profile's bookmark tree. The caller waits 60 s for an Import and 2 s for every
  // other operation; Failed(Unavailable) when the store cannot take the operation, refuses the profile or
  // does not answer in time.
  virtual Within<bookmarks::BookmarkReply, 60> bookmarks(ids::ProfileId profile,
                                                         bookmarks::BookmarkRequest request) = 0;
  // The same reply with the change the operation made in the tree; the failure is Failed(Unavailable) with
  // the change None.
  virtual Within<bookmarks::ObservedReply, 60> bookmarks_observed(ids::ProfileId profile,
                                                                  bookmarks::BookmarkRequest request) = 0;

  // --- Blocker statistics ----------------------------------------------------------------------------------

  // The profile's stored statistics, or none (also when dropped). False, dropping the reply, when refused.
  virtual bool load_blocker_statistics(
      ids::ProfileId profile,
      Reply<std::optional<corvane_core::blocker::statistics::BlockerStatistics>> reply) = 0;
  // Stores the profile's statistics; the reply hears whether they were written (false when dropped).
  virtual bool save_blocker_statistics(ids::ProfileId profile,
                                       corvane_core::blocker::statistics::BlockerStatistics statistics,
                                       Reply<bool> reply) = 0;

  // --- Time and focus --------------------------------------------------------------------------------------

  // Queues hourly time totals; rows of hours before `oldest_hour` are dropped from the store. False when the
  // store does not admit the batch now (the caller keeps the entries for the next try).
  virtual bool record_time(ids::ProfileId profile, std::vector<time::LedgerEntry> entries,
                           std::int64_t oldest_hour) = 0;
  // The profile's time report, after its queued time is written; none when the query is not valid, the
  // queued time cannot be written now, or the report cannot be read (also the dropped value). False when the
  // store is shutting down or the request cannot be queued.
  virtual bool time_report(ids::ProfileId profile, time::TimeQuery query,
                           Reply<std::optional<time::TimeReport>> reply) = 0;
  // Clears the profile's time totals from `from_hour` on, or all of them.
  virtual bool clear_time(ids::ProfileId profile, std::optional<std::int64_t> from_hour) = 0;
  // Queues the record of a finished focus session under its local day (days since the Unix epoch);
  // `completed` when the session ran to its end (its breaks taken and at least one round).
  virtual bool record_focus(time::FocusSummary summary, std::int64_t local_day, bool completed) = 0;
  // The focus totals of the local days `first_day` to `first_day + days - 1` (days 1 to 31) that have
  // sessions, after the queued ones are written; none otherwise (also the dropped value). False as
  // time_report.
  virtual bool focus_days(std::int64_t first_day, std::uint32_t days,
                          Reply<std::optional<std::vector<time::FocusDayTotal>>> reply) = 0;

  // --- Clearing history and session backups ----------------------------------------------------------------

  // Clears the profile's history from `since_seconds` (Unix time) on, or all of it: the number of entries
  // removed; 0 on any failure.
  virtual Within2s<std::uint64_t> clear_history(ids::ProfileId profile,
                                                std::optional<std::int64_t> since_seconds) = 0;
  // The same, telling a failure (none) apart from nothing removed.
  virtual Within2s<std::optional<std::uint64_t>> clear_history_checked(
      ids::ProfileId profile, std::optional<std::int64_t> since_seconds) = 0;

  // Discards the profile's session backup; the reply hears whether it was discarded (false when dropped).
  virtual bool discard_session_backup(ids::ProfileId profile, Reply<bool> reply) = 0;

  // The page origins of the site found in the profile's history, and whether the list is complete. False,
  // dropping the reply, when `site` is not a site name or the request cannot be queued; its dropped value is
  // an empty, incomplete list.
  virtual bool site_origins(ids::ProfileId profile, std::string site,
                            Reply<browsing_data::GatheredOrigins> reply) = 0;

  // Replaces the title of the visits of a page (at most 2,048 bytes; an address the navigation rules allow).
  virtual bool amend_visit_title(ids::ProfileId profile, std::string url, std::string title) = 0;

  // --- Page icons, zoom, chats and per-site decisions
  // -------------------------------------------------------

  // Icon keys are an origin key ("https://example.com") or a page key ("https://example.com/path"); a raster
  // is exactly 4,096 bytes (32 x 32 RGBA). An operation given another key answers its failure value at once.

  // Imports origin icons of another browser (at most 512, never past 1,024 stored), keeping an origin's
  // existing icon; waits up to 60 s: the number imported, or none on any failure.
  virtual Within<std::optional<std::uint64_t>, 60> import_favicons(
      ids::ProfileId profile, std::vector<std::pair<std::string, std::vector<std::uint8_t>>> icons) = 0;
  // How many seconds ago the icon was fetched (negative when the clock went back); none when unknown.
  virtual Within2s<std::optional<std::int64_t>> favicon_age(ids::ProfileId profile, std::string_view key) = 0;
  // Stores a raster; another key or size is dropped. The source text is not kept.
  virtual void save_favicon(ids::ProfileId profile, std::string key, std::optional<std::string> source,
                            std::vector<std::uint8_t> raster) = 0;
  // The stored raster and its media type, "application/x-corvane-rgba32"; none on any failure.
  virtual Within2s<std::optional<std::pair<std::vector<std::uint8_t>, std::string>>> favicon_bytes(
      ids::ProfileId profile, std::string_view key) = 0;
  // Forgets the icon of a page key; an origin's icon is not forgotten on its own.
  virtual void forget_page_favicon(ids::ProfileId profile, std::string key) = 0;
  // The stored raster and its age in seconds; none on any failure.
  virtual Within2s<std::optional<std::pair<std::vector<std::uint8_t>, std::int64_t>>> favicon_raster_with_age(
      ids::ProfileId profile, std::string_view key) = 0;
  // The rasters of the keys that have one, in the keys' order; empty on any failure, and without asking for
  // more than 512 keys, a key of neither kind or a key listed twice.
  virtual Within2s<std::vector<std::pair<std::string, std::vector<std::uint8_t>>>> favicon_rasters(
      ids::ProfileId profile, std::vector<std::string> keys) = 0;

  // Every remembered zoom, the most recently set first; empty on any failure.
  virtual Within2s<std::vector<site_lists::ZoomLevel>> zoom_levels(ids::ProfileId profile) = 0;
  // Stores the zoom of a site (1 to 253 bytes) in percent (30 to 300; none removes it), set at `set_at`;
  // false when refused or on any failure.
  virtual Within2s<bool> save_zoom_level(ids::ProfileId profile, std::string site,
                                         std::optional<std::uint16_t> percent, std::int64_t set_at) = 0;

  // Chat ids are 1 to 40 ASCII letters, digits or "-".
  // The newest chats (at most `limit`, lowered to 200), newest first; empty for 0 and on any failure.
  virtual Within2s<std::vector<site_lists::ChatSummary>> chats(ids::ProfileId profile, std::size_t limit) = 0;
  // A chat's body; none when missing, the id is not a chat id, or not read in time.
  virtual Within2s<std::optional<std::string>> chat(ids::ProfileId profile, std::string_view id) = 0;
  // Stores a chat: space at most 128 bytes, title at most 200 bytes, body at most 524,288 bytes. False when
  // refused, on any failure, and for a chat older than the 200 newest (which is not kept).
  virtual Within2s<bool> save_chat(ids::ProfileId profile, std::string id, std::string space,
                                   std::string title, std::int64_t updated_ms, std::string body) = 0;
  // Whether a chat of that id was deleted; false on any failure.
  virtual Within2s<bool> delete_chat(ids::ProfileId profile, std::string_view id) = 0;
  // Removes the chats updated from `since_seconds` on, or all: how many were removed; 0 on any failure.
  virtual Within2s<std::uint32_t> clear_chats(ids::ProfileId profile,
                                              std::optional<std::int64_t> since_seconds) = 0;
  // The same, telling a failure (none) from a clearing that found nothing (0): a caller that clears chats
  // together with history reports the whole outcome.
  virtual Within2s<std::optional<std::uint32_t>> clear_chats_checked(
      ids::ProfileId profile, std::optional<std::int64_t> since_seconds) = 0;

  // The origins allowed to open pop-up windows; none on any failure, so an empty list is a real answer.
  virtual Within2s<std::optional<std::vector<permissions::page::PageOrigin>>> popup_sites(
      ids::ProfileId profile) = 0;
  // Allows or forgets an origin; false on any failure and for a new origin when 512 are listed.
  virtual Within2s<bool> set_popup_site(ids::ProfileId profile, permissions::page::PageOrigin origin,
                                        bool allowed) = 0;
  // The origins allowed to open outside applications, each with the link scheme; none on any failure.
  virtual Within2s<std::optional<std::vector<std::pair<permissions::page::PageOrigin, std::string>>>>
  app_link_sites(ids::ProfileId profile) = 0;
  // As set_popup_site for an origin and scheme; false also for a scheme that is not an application link's.
  virtual Within2s<bool> set_app_link_site(ids::ProfileId profile, permissions::page::PageOrigin origin,
                                           std::string scheme, bool allowed) = 0;
  // The origins with a download decision (true: allowed); none on any failure.
  virtual Within2s<std::optional<std::vector<std::pair<permissions::page::PageOrigin, bool>>>> download_sites(
      ids::ProfileId profile) = 0;
  // Denies, allows or forgets an origin's downloads; false on any failure and for a new origin when 512 are
  // listed.
  virtual Within2s<bool> set_download_site(ids::ProfileId profile, permissions::page::PageOrigin origin,
                                           site_lists::SiteDecision decision) = 0;

  // --- Profile deletion ------------------------------------------------------------------------------------

  // The profiles whose deletion is authorized and not yet finalized; none on any failure.
  virtual Within2s<std::optional<std::vector<ids::ProfileId>>> pending_profile_deletions() = 0;
  // Commits the session after the deletion together with the profile's deletion authorization; NotQueued
  // when the store did not take it before the deadline, OutcomeOpen when no answer came before it.
  virtual profile_deletion::ProfileDeletionAuthorization authorize_profile_deletion(
      ids::ProfileId profile, session::SessionState session, corvane_base::Deadline deadline) = 0;
  // Erases the profile's files and ends its deletion; NotQueued when the store did not take it before the
  // deadline, OutcomeOpen when no answer came before it.
  virtual profile_deletion::ProfileDeletionCompletion finalize_profile_deletion(
      ids::ProfileId profile, corvane_base::Deadline deadline) = 0;
};

}  // namespace corvane_core::ports::store
