// The store's history operations: the checks made on the caller's thread, the call posted to the store
// thread (a call of the hub's history functions on the profile's connection) and the failure value when no
// answer comes.

#include <limits>
#include <utility>

#include "corvane_base/log.hpp"
#include "corvane_base/text.hpp"
#include "corvane_core/navigation.hpp"
#include "corvane_store/actor/ops_call.hpp"
#include "corvane_store/actor/store.hpp"
#include "corvane_store/hub/clock.hpp"
#include "corvane_store/hub/history/extension.hpp"
#include "corvane_store/hub/history/queries.hpp"
#include "corvane_store/hub/history/visits.hpp"
#include "corvane_store/hub/session_backup.hpp"
#include "corvane_store/hub/session_store.hpp"

namespace corvane_store::actor {

namespace {

using corvane_core::history::ExtensionHistoryReply;
using corvane_core::history::HistoryEntry;
using corvane_core::history::HistoryPageError;
using corvane_core::ids::ProfileId;
namespace history = corvane_store::hub::history;

constexpr std::string_view kHistoryLogTarget = "store";
constexpr std::chrono::seconds kImportWait{60};

// Logs a failed history operation of the profile (`operation` is the line's message).
void history_log_failure(std::string_view operation, const ProfileId& profile, const StoreError& error) {
  corvane_base::log::error(kHistoryLogTarget, operation,
                           {{"profile", profile.to_string()}, {"error", to_string(error)}});
}

// `body` on the profile's connection through ops_call; a failure of the body is logged as `operation`.
template <class T>
corvane_base::Result<T, ReadFailure> history_call(SqliteStore& store, const ProfileId& profile,
                                                  std::string_view operation, OpsBody<T> body,
                                                  std::chrono::seconds wait = kReadWait) {
  return ops_call<T>(
      store, profile,
      [profile, operation, body = std::move(body)](
          corvane_sqlite::Database& database) mutable -> corvane_base::Result<T, StoreError> {
        auto result = body(database);
        if (!result) history_log_failure(operation, profile, result.error());
        return result;
      },
      wait);
}

// Before a deletion: no session backup may keep the pages about to go, and, for a clearing
// (`set_aside_files`), no set-aside session file either, since each may hold any profile's pages. A failure
// is logged as `line` and the deletion does not run.
corvane_base::Result<void, StoreError> history_dispose_copies(hub::Hub& hub, const ProfileId& profile,
                                                              std::string_view line, bool set_aside_files) {
  corvane_base::Result<void, StoreError> disposed = [&]() -> corvane_base::Result<void, StoreError> {
    auto fields = hub::session_store::fields_of(hub);
    auto discarded = hub::session_backup::discard_session_backup(hub.meta(), fields, profile);
    // A rewritten snapshot ends its pending repair: the hub must not try it again.
    hub::session_store::store_fields(hub, fields);
    TRY(discarded);
    if (set_aside_files) TRY(hub::session_backup::remove_set_aside_files(hub.folder()));
    return {};
  }();
  if (!disposed) history_log_failure(line, profile, disposed.error());
  return disposed;
}

// Before a deletion: the profile's visits still queued (and, for a clearing, its time records) are written,
// so nothing recorded before the request escapes it. Visits recorded while it runs are written later.
corvane_base::Result<void, StoreError> history_drain_queued(hub::Hub& hub, const ProfileId& profile,
                                                            bool with_time) {
  auto* queued = hub.queued_writes();
  if (queued == nullptr) return {};
  const bool visits = queued->flush_profile_visits(profile);
  const bool time = !with_time || queued->flush_profile_activity(profile);
  if (!visits || !time)
    return std::unexpected(StoreError::message("queued records could not be written first"));
  return {};
}

std::optional<std::uint64_t> history_forget(SqliteStore& store, const ProfileId& profile,
                                            std::vector<std::string> urls) {
  if (urls.empty() || urls.size() > corvane_core::history::kMaxForgetUrls) return std::nullopt;
  return ops_value(ops_hub_call<std::uint64_t>(
      store, profile,
      [profile, urls = std::move(urls)](hub::Hub& hub, corvane_sqlite::Database& database)
          -> corvane_base::Result<std::uint64_t, StoreError> {
        TRY(history_drain_queued(hub, profile, false));
        TRY(history_dispose_copies(hub, profile, "forget_history backup disposal failed", false));
        auto removed = history::forget_history_urls(database, urls);
        if (!removed) history_log_failure("forget_history_urls failed", profile, removed.error());
        return removed;
      }));
}

std::optional<std::uint64_t> history_clear(SqliteStore& store, const ProfileId& profile,
                                           std::optional<std::int64_t> since_seconds) {
  return ops_value(ops_hub_call<std::uint64_t>(
      store, profile,
      [profile, since_seconds](hub::Hub& hub, corvane_sqlite::Database& database)
          -> corvane_base::Result<std::uint64_t, StoreError> {
        TRY(history_drain_queued(hub, profile, true));
        TRY(history_dispose_copies(hub, profile, "clear_history backup disposal failed", true));
        auto removed = history::clear_history(database, since_seconds);
        if (!removed) history_log_failure("clear_history failed", profile, removed.error());
        return removed;
      }));
}

}  // namespace

corvane_core::ports::store::Within2s<std::uint64_t> SqliteStore::forget_history_urls(
    ProfileId profile, std::vector<std::string> urls) {
  return {history_forget(*this, profile, std::move(urls)).value_or(0)};
}

corvane_core::ports::store::Within2s<std::optional<std::uint64_t>> SqliteStore::forget_history_urls_checked(
    ProfileId profile, std::vector<std::string> urls) {
  return {history_forget(*this, profile, std::move(urls))};
}

corvane_core::ports::store::Within2s<std::uint64_t> SqliteStore::clear_history(
    ProfileId profile, std::optional<std::int64_t> since_seconds) {
  return {history_clear(*this, profile, since_seconds).value_or(0)};
}

corvane_core::ports::store::Within2s<std::optional<std::uint64_t>> SqliteStore::clear_history_checked(
    ProfileId profile, std::optional<std::int64_t> since_seconds) {
  return {history_clear(*this, profile, since_seconds)};
}

bool SqliteStore::amend_visit_title(ProfileId profile, std::string url, std::string title) {
  if (!corvane_core::navigation::is_allowed_str(url) ||
      title.size() > corvane_core::history::kMaxAmendedTitleBytes) {
    return false;
  }
  return post_task(HubTask{[profile, url = std::move(url), title = std::move(title)](hub::Hub& hub) {
    auto database = hub.request_connection(profile);
    if (!database) return;
    auto amended = history::amend_visit_title(**database, url, title, hub::unix_seconds_now());
    if (!amended) history_log_failure("amend_visit_title failed", profile, amended.error());
  }});
}

bool SqliteStore::record_search(ProfileId profile, std::string query, std::string result_url) {
  if (corvane_base::text::trim_white_space(query).empty() ||
      query.size() > corvane_core::history::kMaxSearchQueryBytes ||
      !corvane_core::navigation::is_allowed_str(result_url)) {
    return false;
  }
  return post_task(HubTask{[profile, query = std::move(query), url = std::move(result_url)](hub::Hub& hub) {
    auto database = hub.request_connection(profile);
    if (!database) return;
    // A search that cannot be kept is not worth telling anyone about.
    static_cast<void>(history::record_search(**database, query, url, hub::unix_seconds_now()));
  }});
}

corvane_core::ports::store::Within2s<std::vector<corvane_core::history::HistorySuggestion>>
SqliteStore::search_history(ProfileId profile, std::string query, std::size_t limit) {
  if (limit == 0 || query.size() > corvane_core::history::kMaxHistoryQueryBytes) return {};
  limit = std::min(limit, corvane_core::history::kMaxSuggestions);
  auto found = ops_call<std::vector<corvane_core::history::HistorySuggestion>>(
      *this, profile,
      [query = std::move(query), limit](corvane_sqlite::Database& database)
          -> corvane_base::Result<std::vector<corvane_core::history::HistorySuggestion>, StoreError> {
        return history::search_history(database, query, limit, hub::unix_seconds_now());
      });
  return {ops_value(std::move(found)).value_or(std::vector<corvane_core::history::HistorySuggestion>{})};
}

corvane_core::ports::store::Within2s<std::vector<HistoryEntry>> SqliteStore::history_page(
    ProfileId profile, std::string query, std::optional<std::int64_t> since,
    std::optional<std::int64_t> before, std::size_t limit) {
  auto page = history_page_checked(profile, std::move(query), since, before, limit).answer;
  if (!page) return {};
  return {std::move(*page)};
}

corvane_core::ports::store::Within2s<corvane_base::Result<std::vector<HistoryEntry>, HistoryPageError>>
SqliteStore::history_page_checked(ProfileId profile, std::string query, std::optional<std::int64_t> since,
                                  std::optional<std::int64_t> before, std::size_t limit) {
  using Page = corvane_base::Result<std::vector<HistoryEntry>, HistoryPageError>;
  if (limit == 0 || query.size() > corvane_core::history::kMaxHistoryQueryBytes) {
    return {std::unexpected(HistoryPageError::Invalid)};
  }
  limit = std::min(limit, corvane_core::history::kMaxPageEntries);
  auto [completion, reply] = corvane_base::make_reply<Page>();
  const bool queued = post_task(HubTask{[profile, query = std::move(query), since, before, limit,
                                         completion = std::move(completion)](hub::Hub& hub) mutable {
    auto database = hub.request_connection(profile);
    if (!database) {
      std::move(completion).finish(Page(std::unexpected(HistoryPageError::Unavailable)));
      return;
    }
    std::move(completion).finish(history::history_page(**database, query, since, before, limit));
  }});
  if (!queued) return {std::unexpected(HistoryPageError::NotSent)};
  auto answer = reply.wait_for(kReadWait);
  if (!answer) {
    return {std::unexpected(answer.error() == corvane_base::ReplyError::TimedOut
                                ? HistoryPageError::TimedOut
                                : HistoryPageError::Unavailable)};
  }
  return {std::move(*answer)};
}

corvane_core::ports::store::Within<std::optional<std::uint32_t>, 60> SqliteStore::import_history(
    ProfileId profile, std::vector<corvane_core::history::ImportedVisit> visits) {
  return {ops_value(history_call<std::uint32_t>(
      *this, profile, "import_history failed",
      [visits = std::move(visits)](corvane_sqlite::Database& database) {
        return history::import_history(database, visits);
      },
      kImportWait))};
}

corvane_core::ports::store::Within2s<ExtensionHistoryReply> SqliteStore::extension_history(
    ProfileId profile, corvane_core::history::ExtensionHistoryRequest request) {
  using Call = corvane_core::history::ExtensionHistoryRequest;
  const bool deletes = std::holds_alternative<Call::DeleteUrl>(request.value) ||
                       std::holds_alternative<Call::DeleteRange>(request.value) ||
                       std::holds_alternative<Call::DeleteAll>(request.value);
  auto reply = ops_hub_call<ExtensionHistoryReply>(
      *this, profile,
      [profile, deletes, request = std::move(request)](hub::Hub& hub, corvane_sqlite::Database& database)
          -> corvane_base::Result<ExtensionHistoryReply, StoreError> {
        if (deletes)
          TRY(history_dispose_copies(hub, profile, "history removal backup disposal failed", false));
        auto answer = history::extension_history(database, request, hub::unix_seconds_now());
        if (!answer) history_log_failure("extension history failed", profile, answer.error());
        return answer;
      });
  return {ops_value(std::move(reply)).value_or(ExtensionHistoryReply{ExtensionHistoryReply::Unavailable{}})};
}

bool SqliteStore::site_origins(
    ProfileId profile, std::string site,
    corvane_core::ports::Reply<corvane_core::browsing_data::GatheredOrigins> reply) {
  if (!corvane_core::browsing_data::is_site_name(site)) return false;
  return post_task(
      HubTask{[profile, site = std::move(site), reply = std::move(reply)](hub::Hub& hub) mutable {
        auto database = hub.request_connection(profile);
        // An unanswered reply answers its dropped value: no origins, incomplete.
        if (!database) return;
        std::move(reply).answer(history::site_origins(**database, site));
      }});
}

}  // namespace corvane_store::actor
