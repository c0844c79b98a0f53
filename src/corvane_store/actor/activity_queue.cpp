#include "corvane_store/actor/activity_queue.hpp"

#include <algorithm>
#include <vector>

#include "corvane_base/log.hpp"
#include "corvane_store/hub/time/activity.hpp"

namespace corvane_store::actor {

namespace {

using corvane_base::Clock;

constexpr std::string_view kActivityLogTarget = "store";

thread_local ActivityQueues* activity_queues_here = nullptr;

bool activity_registered(const hub::Hub& hub, const corvane_core::ids::ProfileId& profile) {
  const auto& registry = hub.registry();
  return std::find(registry.begin(), registry.end(), profile) != registry.end();
}

}  // namespace

std::chrono::seconds activity_retry_delay(std::uint32_t attempts) {
  const std::uint32_t exponent = std::min<std::uint32_t>(attempts, 5);
  return std::min(std::chrono::seconds(std::int64_t{1} << exponent), kActivityMaxRetry);
}

ActivityQueues::ActivityQueues(std::shared_ptr<activity::ActivityRegistry> registry, ActivityHost& host)
    : registry_(std::move(registry)), host_(host) {
  activity_queues_here = this;
}

ActivityQueues::~ActivityQueues() {
  if (activity_queues_here == this) activity_queues_here = nullptr;
  // The records go with their permits; the held marks of keys that still had records are released, as no
  // writer is left to clear them.
  for (auto& [key, queue] : queues_) {
    if (queue.held) registry_->set_failing(key, false);
  }
}

ActivityQueues* ActivityQueues::on_this_thread() {
  return activity_queues_here;
}

void ActivityQueues::set_held(const activity::ActivityKey& key, Queue& queue, bool held) {
  queue.held = held;
  registry_->set_failing(key, held);
}

bool ActivityQueues::enqueue(ActivityWrite write, hub::Hub& hub) {
  const activity::ActivityKey key = write.permit.key();
  Queue& queue = queues_[key];
  if (const auto* clear = std::get_if<hub::time::TimeClear>(&write.write); clear && !clear->from_hour) {
    // Everything of the profile goes anyway: batches not yet written are dropped, not written and cleared.
    std::erase_if(queue.records, [](const ActivityWrite& queued) {
      return std::holds_alternative<hub::time::TimeBatch>(queued.write);
    });
    queue.retry_at.reset();
    queue.attempts = 0;
    set_held(key, queue, false);
  }
  queue.records.push_back(std::move(write));
  return flush(hub, false);
}

bool ActivityQueues::flush(hub::Hub& hub, bool forced) {
  std::vector<activity::ActivityKey> keys;
  keys.reserve(queues_.size());
  for (const auto& [key, queue] : queues_) keys.push_back(key);
  bool all = true;
  for (const auto& key : keys) all = write_key(key, hub, forced) && all;
  return all;
}

bool ActivityQueues::write_key(const activity::ActivityKey& key, hub::Hub& hub, bool forced) {
  auto found = queues_.find(key);
  if (found == queues_.end()) return true;
  Queue& queue = found->second;
  if (key.profile && host_.deletion_unresolved(*key.profile)) {
    queue.retry_at.reset();
    return false;
  }
  if (!forced && queue.held) return false;
  if (!forced && queue.retry_at && *queue.retry_at > Clock::now()) return false;

  while (!queue.records.empty()) {
    ActivityWrite& front = queue.records.front();
    const auto profile = hub::time::record_profile(front.write);
    if (profile && !hub.recovery_reason() && !activity_registered(hub, *profile)) {
      const auto step = host_.settle_session_for(*profile, forced);
      if (step.kind == ActivityHost::SessionStep::Kind::Waiting) {
        queue.retry_at = step.retry_at;
        return false;
      }
      if (step.kind == ActivityHost::SessionStep::Kind::Failed) return false;
      if (!activity_registered(hub, *profile)) {
        // The profile is gone (or never came): its time has nowhere to go.
        queue.records.pop_front();
        continue;
      }
    }
    auto written = hub::time::write_activity(hub, front.write);
    if (!written) {
      if (hub::time::classify_activity_failure(written.error()) == hub::time::ActivityFailure::Passing) {
        queue.retry_at = Clock::now() + activity_retry_delay(queue.attempts);
        if (queue.attempts < UINT32_MAX) ++queue.attempts;
      } else {
        corvane_base::log::warn(kActivityLogTarget,
                                "an activity write failed and is held until the next flush");
        queue.retry_at.reset();
        set_held(key, queue, true);
      }
      return false;
    }
    queue.records.pop_front();
    queue.retry_at.reset();
    queue.attempts = 0;
    if (queue.held) set_held(key, queue, false);
  }
  queues_.erase(found);
  return true;
}

void ActivityQueues::forget_profile(const corvane_core::ids::ProfileId& profile) {
  const activity::ActivityKey key{false, profile};
  auto found = queues_.find(key);
  if (found == queues_.end()) return;
  if (!found->second.records.empty()) registry_->set_failing(key, false);
  queues_.erase(found);
}

std::optional<Clock::time_point> ActivityQueues::next_retry() const {
  std::optional<Clock::time_point> earliest;
  for (const auto& [key, queue] : queues_) {
    if (!queue.retry_at) continue;
    earliest = earliest ? std::min(*earliest, *queue.retry_at) : *queue.retry_at;
  }
  return earliest;
}

bool ActivityQueues::may_abandon_at_shutdown() const {
  bool any = false;
  for (const auto& [key, queue] : queues_) {
    if (queue.records.empty()) continue;
    if (!queue.held) return false;
    const bool clears = std::ranges::any_of(queue.records, [](const ActivityWrite& queued) {
      return std::holds_alternative<hub::time::TimeClear>(queued.write);
    });
    if (clears) return false;
    any = true;
  }
  if (any)
    corvane_base::log::warn(kActivityLogTarget, "shutting down with time or focus records that keep failing");
  return true;
}

std::size_t ActivityQueues::queued(const activity::ActivityKey& key) const {
  auto found = queues_.find(key);
  return found == queues_.end() ? 0 : found->second.records.size();
}

bool ActivityQueues::held(const activity::ActivityKey& key) const {
  auto found = queues_.find(key);
  return found != queues_.end() && found->second.held;
}

}  // namespace corvane_store::actor
