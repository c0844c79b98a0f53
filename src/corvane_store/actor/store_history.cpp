// The store's history operations: the checks made on the caller's thread, the call posted to the store
// thread and the failure value when no answer comes.

#include <utility>

#include "corvane_core/navigation.hpp"
#include "corvane_sqlite/transaction.hpp"
#include "corvane_store/actor/ops_call.hpp"
#include "corvane_store/actor/store.hpp"

namespace corvane_store::actor {

namespace {

using corvane_core::ids::ProfileId;

constexpr std::size_t kHistoryMaxForgetUrls = 100;
constexpr std::size_t kHistoryTitleLimit = 2048;

std::optional<std::uint64_t> ops_forget(SqliteStore& store, const ProfileId& profile,
                                        std::vector<std::string> urls) {
  if (urls.empty() || urls.size() > kHistoryMaxForgetUrls) return std::nullopt;
  return ops_value(ops_call<std::uint64_t>(
      store, profile,
      [urls = std::move(urls)](
          corvane_sqlite::Database& database) -> corvane_base::Result<std::uint64_t, StoreError> {
        auto transaction = TRY(corvane_sqlite::Transaction::begin(database));
        std::uint64_t removed = 0;
        {
          auto statement = TRY(database.cached("DELETE FROM history WHERE url = ?1"));
          for (const auto& url : urls) {
            TRY(statement->bind_text(1, url));
            TRY(statement->run());
            statement->reset();
            removed += static_cast<std::uint64_t>(database.changes());
          }
        }
        TRY(transaction.commit());
        return removed;
      }));
}

std::optional<std::uint64_t> ops_clear_history(SqliteStore& store, const ProfileId& profile,
                                               std::optional<std::int64_t> since_seconds) {
  return ops_value(
      ops_call<std::uint64_t>(store, profile, [since_seconds](corvane_sqlite::Database& database) {
        return since_seconds
                   ? ops_changes(database, "DELETE FROM history WHERE visited_at >= ?1", since_seconds)
                   : ops_changes(database, "DELETE FROM history", std::nullopt);
      }));
}

}  // namespace

corvane_core::ports::store::Within2s<std::uint64_t> SqliteStore::forget_history_urls(
    ProfileId profile, std::vector<std::string> urls) {
  return {ops_forget(*this, profile, std::move(urls)).value_or(0)};
}

corvane_core::ports::store::Within2s<std::optional<std::uint64_t>> SqliteStore::forget_history_urls_checked(
    ProfileId profile, std::vector<std::string> urls) {
  return {ops_forget(*this, profile, std::move(urls))};
}

corvane_core::ports::store::Within2s<std::uint64_t> SqliteStore::clear_history(
    ProfileId profile, std::optional<std::int64_t> since_seconds) {
  return {ops_clear_history(*this, profile, since_seconds).value_or(0)};
}

corvane_core::ports::store::Within2s<std::optional<std::uint64_t>> SqliteStore::clear_history_checked(
    ProfileId profile, std::optional<std::int64_t> since_seconds) {
  return {ops_clear_history(*this, profile, since_seconds)};
}

bool SqliteStore::amend_visit_title(ProfileId profile, std::string url, std::string title) {
  if (!corvane_core::navigation::is_allowed_str(url) || title.size() > kHistoryTitleLimit) return false;
  return post_task(HubTask{[profile, url = std::move(url), title = std::move(title)](hub::Hub& hub) {
    auto database = hub.connection_for(profile);
    if (!database) return;
    auto statement = (*database)->cached("UPDATE history SET title = ?2 WHERE url = ?1");
    if (!statement || !(*statement)->bind_text(1, url) || !(*statement)->bind_text(2, title)) return;
    static_cast<void>((*statement)->run());
  }});
}

}  // namespace corvane_store::actor
