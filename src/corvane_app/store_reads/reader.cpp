#include "corvane_app/store_reads/reader.hpp"

#include <utility>

#include "corvane_app/store_reads/perform.hpp"

namespace corvane_app::store_reads {

void run_reader(std::shared_ptr<ReadQueue> queue, std::shared_ptr<corvane_core::ports::store::Store> store,
                PostOutcome post) {
  while (auto taken = queue->take()) {
    auto outcomes = perform_read(*store, *queue, std::move(taken->read));
    for (auto& outcome : outcomes) (void)post(std::move(outcome));
    taken->lease.release();
  }
}

}  // namespace corvane_app::store_reads
