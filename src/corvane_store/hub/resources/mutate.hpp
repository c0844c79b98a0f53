#pragma once
// The write side of the resource calls: a `ResourceCommand` applied to a profile database in one
// transaction, with a receipt under the command's request id so that a caller whose answer was lost can send
// the same command again and hear the first application's result instead of causing a second change.
//
// Rule failures ("invalid", "not_found", "conflict", "capacity") write nothing. Any failing statement,
// read-back or commit answers "outcome_unknown": the caller cannot tell whether the command took effect and
// resends it with the same request id.

#include <cstdint>

#include "corvane_core/resources/calls.records.hpp"
#include "corvane_sqlite/database.hpp"
#include "corvane_store/hub/resources/reads.hpp"

namespace corvane_store::hub::resources {

inline constexpr std::size_t kMaxCommandBytes = 524'288;
inline constexpr std::int64_t kMaxResources = 10'000;
inline constexpr std::int64_t kMaxLiveTaskLists = 256;
inline constexpr std::int64_t kMaxReceipts = 100'000;
inline constexpr std::int64_t kMaxResourceBytes = 67'108'864;

// Applies the command with `now` (whole seconds since the Unix epoch) as the time of every change it makes.
ResourceAnswer apply_command(corvane_sqlite::Database& db,
                             const corvane_core::resources::ResourceCommand& command, std::int64_t now);

}  // namespace corvane_store::hub::resources
