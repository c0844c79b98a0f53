#include "corvane_store/hub/time/activity.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <string>

#include "corvane_sqlite/transaction.hpp"

namespace corvane_store::hub::time {

namespace {

StoreError activity_refusal(std::string_view message) {
  return StoreError::message(std::string(message));
}

std::array<std::byte, 16> activity_id_bytes(unsigned __int128 value) {
  std::array<std::byte, 16> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<std::byte>(static_cast<std::uint8_t>(value >> (8 * (15 - i))));
  }
  return bytes;
}

corvane_base::Result<void, StoreError> activity_write_focus(Hub& hub, const FocusRecord& focus) {
  if (hub.in_recovery()) return std::unexpected(activity_refusal(kFocusUnavailable));
  auto& meta = hub.meta();
  auto transaction = TRY(corvane_sqlite::Transaction::begin(meta));
  {
    // A session written again (its record updated) keeps the day it was first filed under.
    auto upsert = TRY(meta.cached(
        "INSERT INTO focus_sessions(started_ms, ended_ms, day, focused_ms, rounds, completed) "
        "VALUES(?1, max(?2, ?1), ?3, max(?4, 0), ?5, ?6) ON CONFLICT(started_ms) DO UPDATE SET "
        "ended_ms = excluded.ended_ms, focused_ms = excluded.focused_ms, rounds = excluded.rounds, "
        "completed = excluded.completed"));
    TRY(upsert->bind_int(1, focus.summary.started_ms));
    TRY(upsert->bind_int(2, focus.summary.ended_ms));
    TRY(upsert->bind_int(3, focus.local_day));
    TRY(upsert->bind_int(4, focus.summary.focused_ms));
    TRY(upsert->bind_int(5, focus.summary.rounds));
    TRY(upsert->bind_int(6, focus.completed ? 1 : 0));
    TRY(upsert->run());
  }
  {
    auto trim = TRY(
        meta.cached("DELETE FROM focus_sessions WHERE started_ms < "
                    "(SELECT started_ms FROM focus_sessions ORDER BY started_ms DESC LIMIT 1 OFFSET ?1)"));
    TRY(trim->bind_int(1, kMaxFocusSessions - 1));
    TRY(trim->run());
  }
  TRY(transaction.commit());
  return {};
}

corvane_base::Result<void, StoreError> activity_write_clear(Hub& hub, const TimeClear& clear) {
  auto* database = TRY(time_connection(hub, clear.profile));
  auto statement = TRY(database->cached(clear.from_hour ? "DELETE FROM time_spent WHERE hour >= ?1"
                                                        : "DELETE FROM time_spent"));
  if (clear.from_hour) TRY(statement->bind_int(1, *clear.from_hour));
  TRY(statement->run());
  return {};
}

corvane_base::Result<void, StoreError> activity_write_batch(Hub& hub, const TimeBatch& batch) {
  if (batch.entries.size() > kMaxBatchEntries) return std::unexpected(activity_refusal(kBatchOverCapacity));
  const auto digest = batch_digest(batch);
  if (!digest) return std::unexpected(activity_refusal(kBatchSiteOverCapacity));
  auto* database = TRY(time_connection(hub, batch.profile));
  const auto batch_id = activity_id_bytes(batch.batch_id.value());
  const auto digest_bytes = std::as_bytes(std::span(*digest));

  auto transaction = TRY(corvane_sqlite::Transaction::begin(*database));
  {
    auto receipt = TRY(
        database->cached("SELECT CASE WHEN typeof(digest) = 'blob' AND length(digest) = 32 THEN digest END "
                         "FROM time_batch_receipts WHERE batch_id = ?1"));
    TRY(receipt->bind_blob(1, batch_id));
    if (TRY(receipt->step())) {
      const auto stored = receipt->column_blob(0);
      if (receipt->column_is_null(0) || !std::ranges::equal(stored, digest_bytes)) {
        return std::unexpected(activity_refusal(kBatchReceiptConflict));
      }
      // Written before (the outcome of that write was lost): nothing to add.
      return {};
    }
  }
  {
    auto add = TRY(database->cached(
        "INSERT INTO time_spent(hour, place, spent_ms, opens) VALUES(?1, ?2, ?3, ?4) "
        "ON CONFLICT(hour, place) DO UPDATE SET spent_ms = min(spent_ms + excluded.spent_ms, 3600000), "
        "opens = opens + excluded.opens"));
    for (const auto& entry : batch.entries) {
      if (entry.hour < batch.oldest_hour) continue;
      TRY(add->bind_int(1, entry.hour));
      TRY(add->bind_text(2, entry.site.value_or("")));
      TRY(add->bind_int(3, std::clamp<std::int64_t>(entry.spent_ms, 0, kMaxSpentMsPerRow)));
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
  {
    auto keep = TRY(database->cached("INSERT INTO time_batch_receipts(batch_id, digest) VALUES(?1, ?2)"));
    TRY(keep->bind_blob(1, batch_id));
    TRY(keep->bind_blob(2, digest_bytes));
    TRY(keep->run());
  }
  TRY(transaction.commit());
  return {};
}

}  // namespace

std::optional<corvane_core::ids::ProfileId> record_profile(const ActivityRecord& record) {
  if (const auto* batch = std::get_if<TimeBatch>(&record)) return batch->profile;
  if (const auto* clear = std::get_if<TimeClear>(&record)) return clear->profile;
  return std::nullopt;
}

std::optional<corvane_base::fingerprint::Digest> batch_digest(const TimeBatch& batch) {
  corvane_base::fingerprint::Fingerprint digest("corvane:time-batch:v1");
  digest.u128_be(batch.profile.value())
      .u64_be(static_cast<std::uint64_t>(batch.oldest_hour))
      .u64_be(batch.entries.size());
  for (const auto& entry : batch.entries) {
    const std::string_view place = entry.site ? std::string_view(*entry.site) : std::string_view();
    if (place.size() > kMaxPlaceBytes) return std::nullopt;
    digest.u64_be(static_cast<std::uint64_t>(entry.hour))
        .u32_be(static_cast<std::uint32_t>(place.size()))
        .bytes(place)
        .u64_be(static_cast<std::uint64_t>(entry.spent_ms))
        .u32_be(entry.visits);
  }
  return std::move(digest).finish();
}

corvane_base::Result<corvane_sqlite::Database*, StoreError> time_connection(
    Hub& hub, const corvane_core::ids::ProfileId& profile) {
  return hub.time_profile_connection(profile);
}

corvane_base::Result<void, StoreError> write_activity(Hub& hub, const ActivityRecord& record) {
  if (const auto* focus = std::get_if<FocusRecord>(&record)) return activity_write_focus(hub, *focus);
  if (const auto* clear = std::get_if<TimeClear>(&record)) return activity_write_clear(hub, *clear);
  return activity_write_batch(hub, std::get<TimeBatch>(record));
}

}  // namespace corvane_store::hub::time
