// The time and focus reads of the store port. Each posts one task through the checked gate. The loop writes
// the queued time and focus records before the task runs, so a report never misses a tally already handed
// over; when some of its key's records could not be written, the task answers none rather than stale totals.

#include <utility>

#include "corvane_store/actor/store.hpp"
#include "corvane_store/hub/time/activity.hpp"
#include "corvane_store/hub/time/report.hpp"

namespace corvane_store::actor {

namespace {

using corvane_core::ids::ProfileId;

// Whether the key's records are all written: a permit still out belongs to a record that waits for its
// retry or is held.
bool time_store_written(const activity::ActivityRegistry& registry, const activity::ActivityKey& key) {
  return registry.writes_for(key) == 0;
}

std::optional<corvane_core::time::TimeReport> time_store_report(hub::Hub& hub,
                                                                const activity::ActivityRegistry& registry,
                                                                const ProfileId& profile,
                                                                const corvane_core::time::TimeQuery& query) {
  if (!time_store_written(registry, activity::ActivityKey{false, profile})) return std::nullopt;
  if (!hub.registered_for_request(profile)) return std::nullopt;
  auto database = hub::time::time_connection(hub, profile);
  if (!database) return std::nullopt;
  auto report = hub::time::time_report(**database, query);
  if (!report) return std::nullopt;
  return std::move(*report);
}

std::optional<std::vector<corvane_core::time::FocusDayTotal>> time_store_focus_days(
    hub::Hub& hub, const activity::ActivityRegistry& registry, std::int64_t first_day, std::uint32_t days) {
  if (!time_store_written(registry, activity::ActivityKey{true, std::nullopt})) return std::nullopt;
  if (hub.in_recovery()) return std::nullopt;
  auto totals = hub::time::focus_days(hub.meta(), first_day, days);
  if (!totals) return std::nullopt;
  return std::move(*totals);
}

}  // namespace

bool SqliteStore::time_report(
    ProfileId profile, corvane_core::time::TimeQuery query,
    corvane_core::ports::Reply<std::optional<corvane_core::time::TimeReport>> reply) {
  return post_task(HubTask{[profile, query = std::move(query), registry = pending_->activity,
                            reply = std::move(reply)](hub::Hub& hub) mutable {
                     std::move(reply).answer(time_store_report(hub, *registry, profile, query));
                   }},
                   Gate::Checked);
}

bool SqliteStore::focus_days(
    std::int64_t first_day, std::uint32_t days,
    corvane_core::ports::Reply<std::optional<std::vector<corvane_core::time::FocusDayTotal>>> reply) {
  return post_task(HubTask{[first_day, days, registry = pending_->activity,
                            reply = std::move(reply)](hub::Hub& hub) mutable {
                     std::move(reply).answer(time_store_focus_days(hub, *registry, first_day, days));
                   }},
                   Gate::Checked);
}

}  // namespace corvane_store::actor
