#pragma once
// StoreRequest: what travels over the store's queue to its thread. A read carries the completion its caller
// waits on; every write that a caller controls carries its admission (slot or permit), so dropping the
// request, answered or not, gives the admission back. A request dropped unanswered (the queue refused it, or
// it was still queued behind an accepted shutdown) abandons its completion, and the waiting caller hears
// "abandoned" at once instead of waiting out its time.

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "corvane_base/completion.hpp"
#include "corvane_base/error.hpp"
#include "corvane_core/ids.hpp"
#include "corvane_core/time.hpp"
#include "corvane_store/actor/activity.hpp"
#include "corvane_store/error.hpp"
#include "corvane_store/hub/hub.hpp"
#include "corvane_store/hub/time/activity.hpp"

namespace corvane_store::actor {

// Wake-ups: something is pending in PendingWrites.
struct SessionPending {};
struct VisitsPending {};
struct SettingsPending {};

// A stored setting: its value, none when the key is not stored, or the store's failure to read it.
using SettingRead = corvane_base::Result<std::optional<std::string>, StoreError>;

struct ReadSetting {
  std::string key;
  corvane_base::ReplyCompletion<SettingRead> reply;
};

// Commit everything pending; the answer tells whether all of it was committed.
struct Flush {
  corvane_base::ReplyCompletion<bool> reply;
};

// Commit everything pending and, when that succeeded, end the thread.
struct Shutdown {
  corvane_base::ReplyCompletion<bool> reply;
};

// Work run on the store thread with the hub: every port operation's own request, and the store's
// maintenance, benchmarks and tests. Before a task runs, the thread writes the settings, visits and time
// records left pending, so a read sees the writes made before it; a task that must not wait on them (the
// pending profile deletions) clears `flush_first`.
struct HubTask {
  std::move_only_function<void(hub::Hub&)> run;
  bool flush_first = true;
};

using hub::time::FocusRecord;
using hub::time::TimeBatch;
using hub::time::TimeClear;

// A time or focus write with its admission, held until the write is committed or dropped.
struct ActivityWrite {
  activity::ActivityWritePermit permit;
  hub::time::ActivityRecord write;
};

using StoreRequest = std::variant<SessionPending, VisitsPending, SettingsPending, ReadSetting, Flush,
                                  Shutdown, HubTask, ActivityWrite>;

}  // namespace corvane_store::actor
