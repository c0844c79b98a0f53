#pragma once
// What a shell operation answers the front end: the outcome and reason pair of its disposition.

#include <cstdint>

#include "corvane_ipc/operation.records.hpp"

namespace corvane_app::shell::operations {

// The flag word of settle (and of view creation): native work pending, native dispatch rejected, and a
// third result the operation does not support.
inline constexpr std::uint32_t kFlagPending = 0x1;
inline constexpr std::uint32_t kFlagRejected = 0x100;
inline constexpr std::uint32_t kFlagUnsupported = 0x10000;

// The disposition (its id left empty) for a settle flag word. A rejection wins over an unsupported result,
// which wins over pending work; without a flag the change was applied.
corvane_ipc::operation::OperationDisposition outcome_from_flags(std::uint32_t flags);

}  // namespace corvane_app::shell::operations
