#include "corvane_store/hub/time/activity.hpp"

#include "corvane_sqlite/transaction.hpp"

namespace corvane_store::hub::time {

corvane_base::Result<void, StoreError> write_activity(Hub& hub, const ActivityRecord& write) {
  if (const auto* focus = std::get_if<FocusRecord>(&write)) {
    auto statement = TRY(hub.meta().cached(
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
  corvane_sqlite::Database* database = hub.profile(profile);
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

}  // namespace corvane_store::hub::time
