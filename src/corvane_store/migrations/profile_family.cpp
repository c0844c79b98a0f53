// The profile family: the 46 steps that bring a "profile-<id>.sqlite" from nothing to the current schema,
// in order. Each step's tables are with the step's own module: browsing, resources and tiro, the retired
// extension tables, and the work tables.

#include <iterator>

#include "corvane_store/migrations/families.hpp"
#include "corvane_store/migrations/profile_browsing.hpp"
#include "corvane_store/migrations/profile_extensions.hpp"
#include "corvane_store/migrations/profile_resources.hpp"
#include "corvane_store/migrations/profile_work.hpp"
#include "corvane_store/work_migration_v2.hpp"

namespace corvane_store::migrations {
namespace {

constexpr Migration kProfileSteps[] = {
    {&profile_step_1, 1},   {&profile_step_2, 2},
    {&profile_step_3, 3},   {&profile_step_4, 4},
    {&profile_step_5, 5},   {&profile_step_6, 6},
    {&profile_step_7, 7},   {&profile_step_8, 8},
    {&profile_step_9, 9},   {&profile_step_10, 10},
    {&profile_step_11, 11}, {&profile_step_12, 12},
    {&profile_step_13, 13}, {&profile_step_14, 14},
    {&profile_step_15, 15}, {&profile_step_16, 16},
    {&profile_step_17, 17}, {&profile_step_18, 18},
    {&profile_step_19, 19}, {&profile_step_20, 20},
    {&profile_step_21, 21}, {&migrate_profile_22, 22},
    {&profile_step_23, 23}, {&profile_step_24, 24},
    {&profile_step_25, 25}, {&work_migration_v2::migrate_profile_26, 26},
    {&profile_step_27, 27}, {&profile_step_28, 28},
    {&profile_step_29, 29}, {&profile_step_30, 30},
    {&profile_step_31, 31}, {&profile_step_32, 32},
    {&profile_step_33, 33}, {&profile_step_34, 34},
    {&profile_step_35, 35}, {&profile_step_36, 36},
    {&profile_step_37, 37}, {&profile_step_38, 38},
    {&profile_step_39, 39}, {&profile_step_40, 40},
    {&profile_step_41, 41}, {&profile_step_42, 42},
    {&profile_step_43, 43}, {&profile_step_44, 44},
    {&profile_step_45, 45}, {&profile_step_46, 46},
};

static_assert(std::size(kProfileSteps) == kProfileVersion);

}  // namespace

MigrationFamily profile_family() {
  return kProfileSteps;
}

}  // namespace corvane_store::migrations
