#pragma once
// The store thread's loop: it serves the request queue in arrival order and writes what callers left pending
// (the session snapshot, settings, visits, time and focus records) on their timing.
//
// - Before every request except a flush, a shutdown and a task that clears `flush_first`, the queued
//   settings, visits and time and focus records are written, so a read sees the writes made before it.
// - The session is written 400 ms after its last update, but no later than 2 s after its first unwritten
//   one, so a burst of tab changes costs one write.
// - A failed write stays queued and is tried again after 1, 2, 4, 8, 16 and then every 30 s
//   (RetrySchedule); a time or focus write that fails for a lasting reason holds its queue until the next
//   flush instead.
// - Flush and shutdown force everything out at once and answer whether all of it was committed; a shutdown
//   may pass over time and focus queues that keep failing, but never over a clear of time.
//
// The loop returns when a shutdown request committed everything, or when the queue closed (every sender
// gone), after one final write of what is pending.

#include "corvane_base/channel.hpp"
#include "corvane_store/actor/pending.hpp"
#include "corvane_store/actor/request.hpp"
#include "corvane_store/hub/hub.hpp"

namespace corvane_store::actor {

void run_dispatcher(hub::Hub& hub, corvane_base::Receiver<StoreRequest>& requests, PendingWrites& pending);

// Whether a failed time or focus write may pass by itself (busy, locked, out of memory, interrupted, I/O,
// disk full, cannot open, locking protocol, schema changed): it is retried on the schedule; any other
// failure holds its queue.
bool is_passing_failure(const StoreError& error);

}  // namespace corvane_store::actor
