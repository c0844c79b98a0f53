// The meta database's family: its steps in version order.

#include <array>

#include "corvane_store/migrations/families.hpp"
#include "corvane_store/migrations/meta_steps.hpp"

namespace corvane_store::migrations {

namespace {

constexpr std::array kMetaSteps{
    Migration{meta_step_1, 1},   Migration{meta_step_2, 2}, Migration{meta_step_3, 3},
    Migration{meta_step_4, 4},   Migration{meta_step_5, 5}, Migration{meta_step_6, 6},
    Migration{meta_step_7, 7},   Migration{meta_step_8, 8}, Migration{meta_step_9, 9},
    Migration{meta_step_10, 10},
};

}  // namespace

MigrationFamily meta_family() {
  return kMetaSteps;
}

}  // namespace corvane_store::migrations
