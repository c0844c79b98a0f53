#pragma once
// The store thread's queues of time and focus writes, one per key (a profile's time batches and clears; all
// focus sessions under one shared key). The loop owns one ActivityQueues and hands every admitted write to
// `enqueue`; it calls `flush` before each request and on its deadlines, `next_retry` for its wait, and
// `may_abandon_at_shutdown` when a forced flush at shutdown did not write everything.
//
// A queue is written front first. A write that fails for a passing reason (a busy or locked file, no disk
// space, an I/O error) keeps its record and is retried after 1, 2, 4, 8, 16, then every 30 s; any other
// failure holds the queue until a forced flush and marks its key held in the shared registry, so the port
// takes no new batch for it (a clear still goes in). A held queue never blocks the other keys.
//
//   ActivityQueues queues(registry, host);   // on the store thread, for the loop's lifetime
//   queues.enqueue(std::move(write), hub);
//   bool all_written = queues.flush(hub, /*forced=*/false);

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>

#include "corvane_base/deadline.hpp"
#include "corvane_core/ids.hpp"
#include "corvane_store/actor/activity.hpp"
#include "corvane_store/actor/request.hpp"
#include "corvane_store/hub/hub.hpp"

namespace corvane_store::actor {

inline constexpr std::chrono::seconds kActivityMaxRetry{30};

// After `attempts` failures in a row, the wait before the next try: min(2^min(attempts, 5), 30) seconds.
std::chrono::seconds activity_retry_delay(std::uint32_t attempts);

// What the loop lends the writer: the state of profile deletions and of the pending session.
class ActivityHost {
 public:
  virtual ~ActivityHost() = default;

  // Whether the profile's time waits: its deletion authorization ended in an unknown state (or so many did
  // that every profile's time waits).
  virtual bool deletion_unresolved(const corvane_core::ids::ProfileId& profile) = 0;

  struct SessionStep {
    enum class Kind { Settled, Waiting, Failed };
    Kind kind = Kind::Settled;
    // For Waiting: when the session's own retry falls due.
    std::optional<corvane_base::Clock::time_point> retry_at;
  };
  // Before a time record of a profile the registry does not list: writes the pending session when it names
  // the profile (it may be the one that registers it). Settled when nothing for the profile is pending or the
  // write succeeded; Waiting when its retry has not fallen due and `forced` is false; Failed when it failed.
  virtual SessionStep settle_session_for(const corvane_core::ids::ProfileId& profile, bool forced) = 0;
};

class ActivityQueues {
 public:
  ActivityQueues(std::shared_ptr<activity::ActivityRegistry> registry, ActivityHost& host);
  ~ActivityQueues();
  ActivityQueues(const ActivityQueues&) = delete;
  ActivityQueues& operator=(const ActivityQueues&) = delete;

  // The queues of the loop running on this thread, if any: the store thread's tasks (a time report, the
  // focus days) write their key's queue before they read.
  static ActivityQueues* on_this_thread();

  ActivityHost& host() { return host_; }

  // Queues an admitted write and writes every queue (not forced). A clear of all the profile's time first
  // drops its queued batches (clears stay), resets the queue's retry and releases its hold. Whether
  // everything is written.
  bool enqueue(ActivityWrite write, hub::Hub& hub);

  // Writes every queue, each even after another failed; whether all are empty now. Unless forced, a held
  // queue or one whose retry has not fallen due is left as it is.
  bool flush(hub::Hub& hub, bool forced);

  // Writes one key's queue front first until it is empty (true; the queue goes) or a record cannot be written
  // now (false). True when the key has no queue.
  bool write_key(const activity::ActivityKey& key, hub::Hub& hub, bool forced);

  // A profile being deleted: its queue goes, its records unwritten, and its held mark is released.
  void forget_profile(const corvane_core::ids::ProfileId& profile);

  // The earliest retry deadline of the queues; none when nothing waits for one.
  std::optional<corvane_base::Clock::time_point> next_retry() const;

  // After a forced flush at shutdown left records: true when each queue left is held and holds no clear,
  // so the shutdown may abandon them (logged); false when a queue waits for a retry or holds a clear.
  bool may_abandon_at_shutdown() const;

  bool empty() const { return queues_.empty(); }
  // How many records wait under the key.
  std::size_t queued(const activity::ActivityKey& key) const;
  bool held(const activity::ActivityKey& key) const;

 private:
  struct Queue {
    std::deque<ActivityWrite> records;
    std::optional<corvane_base::Clock::time_point> retry_at;
    std::uint32_t attempts = 0;
    bool held = false;
  };

  void set_held(const activity::ActivityKey& key, Queue& queue, bool held);

  std::shared_ptr<activity::ActivityRegistry> registry_;
  ActivityHost& host_;
  std::map<activity::ActivityKey, Queue> queues_;
};

}  // namespace corvane_store::actor
