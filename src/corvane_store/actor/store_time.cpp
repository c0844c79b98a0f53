// The time and focus reads of the store port. Each posts one task through the checked gate; the task first
// writes the queued records of its key, so a report never misses a tally already handed over, and answers
// none rather than stale totals when they cannot be written now.

#include <algorithm>
#include <utility>

#include "corvane_store/actor/activity_queue.hpp"
#include "corvane_store/actor/store.hpp"
#include "corvane_store/hub/time/activity.hpp"
#include "corvane_store/hub/time/report.hpp"

namespace corvane_store::actor {

namespace {

using corvane_core::ids::ProfileId;

std::optional<corvane_core::time::TimeReport> time_store_report(hub::Hub& hub, const ProfileId& profile,
                                                                const corvane_core::time::TimeQuery& query) {
  if (auto* queues = ActivityQueues::on_this_thread()) {
    if (!queues->write_key(activity::ActivityKey{false, profile}, hub, false)) return std::nullopt;
    const auto& registry = hub.registry();
    if (std::find(registry.begin(), registry.end(), profile) == registry.end() &&
        queues->host().settle_session_for(profile, true).kind != ActivityHost::SessionStep::Kind::Settled) {
      return std::nullopt;
    }
  }
  auto database = hub::time::time_connection(hub, profile);
  if (!database) return std::nullopt;
  auto report = hub::time::time_report(**database, query);
  if (!report) return std::nullopt;
  return std::move(*report);
}

std::optional<std::vector<corvane_core::time::FocusDayTotal>> time_store_focus_days(hub::Hub& hub,
                                                                                    std::int64_t first_day,
                                                                                    std::uint32_t days) {
  if (auto* queues = ActivityQueues::on_this_thread()) {
    if (!queues->write_key(activity::ActivityKey{true, std::nullopt}, hub, false)) return std::nullopt;
  }
  if (hub.recovery_reason()) return std::nullopt;
  auto totals = hub::time::focus_days(hub.meta(), first_day, days);
  if (!totals) return std::nullopt;
  return std::move(*totals);
}

}  // namespace

bool SqliteStore::time_report(
    ProfileId profile, corvane_core::time::TimeQuery query,
    corvane_core::ports::Reply<std::optional<corvane_core::time::TimeReport>> reply) {
  return post_task(
      HubTask{[profile, query = std::move(query), reply = std::move(reply)](hub::Hub& hub) mutable {
        std::move(reply).answer(time_store_report(hub, profile, query));
      }},
      Gate::Checked);
}

bool SqliteStore::focus_days(
    std::int64_t first_day, std::uint32_t days,
    corvane_core::ports::Reply<std::optional<std::vector<corvane_core::time::FocusDayTotal>>> reply) {
  return post_task(HubTask{[first_day, days, reply = std::move(reply)](hub::Hub& hub) mutable {
                     std::move(reply).answer(time_store_focus_days(hub, first_day, days));
                   }},
                   Gate::Checked);
}

}  // namespace corvane_store::actor
