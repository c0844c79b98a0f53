// The meta database's family: its steps in version order.

#include <array>

#include "corvane_store/migrations/families.hpp"
#include "corvane_store/migrations/meta_steps.hpp"

namespace corvane_store::migrations {

namespace {

constexpr std::array kMetaSteps{
    Migration{meta_step_1, 1},   Migration{meta_step_2, 2},   Migration{meta_step_3, 3},
    Migration{meta_step_4, 4},   Migration{meta_step_5, 5},   Migration{meta_step_6, 6},
    Migration{meta_step_7, 7},   Migration{meta_step_8, 8},   Migration{meta_step_9, 9},
    Migration{meta_step_10, 10}, Migration{meta_step_11, 11}, Migration{meta_step_12, 12},
    Migration{meta_step_13, 13}, Migration{meta_step_14, 14}, Migration{meta_step_15, 15},
    Migration{meta_step_16, 16}, Migration{meta_step_17, 17}, Migration{meta_step_18, 18},
    Migration{meta_step_19, 19}, Migration{meta_step_20, 20}, Migration{meta_step_21, 21},
    Migration{meta_step_22, 22}, Migration{meta_step_23, 23}, Migration{meta_step_24, 24},
    Migration{meta_step_25, 25}, Migration{meta_step_26, 26}, Migration{meta_step_27, 27},
    Migration{meta_step_28, 28},
};

}  // namespace

MigrationFamily meta_family() {
  return kMetaSteps;
}

}  // namespace corvane_store::migrations
