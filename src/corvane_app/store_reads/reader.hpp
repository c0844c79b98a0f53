#pragma once
// The store-reader thread's body. The actor spawns it (with the shell and timer threads) on a thread named
// kReaderThreadName; it performs the reads of the queue one at a time and posts each outcome back to the
// actor, so the shell never waits on the store itself.

#include <functional>
#include <memory>
#include <string_view>

#include "corvane_app/store_reads/outcome.hpp"
#include "corvane_app/store_reads/queue.hpp"
#include "corvane_core/ports/store.hpp"

namespace corvane_app::store_reads {

inline constexpr std::string_view kReaderThreadName = "corvane-store-reader";

// Posts one outcome into the actor's queue as a StoreReadResult command; false when it was not posted (the
// actor is gone or its queue refused). The reader goes on either way.
using PostOutcome = std::function<bool(StoreReadOutcome)>;

// Takes reads until the queue is closed: performs each, posts its outcomes in order (the result, then the
// extensions' change), and only then ends the read's lease, so a quiesce that sees no read in flight also
// sees every outcome posted.
void run_reader(std::shared_ptr<ReadQueue> queue, std::shared_ptr<corvane_core::ports::store::Store> store,
                PostOutcome post);

}  // namespace corvane_app::store_reads
