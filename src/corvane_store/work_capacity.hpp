#pragma once
// How the hub tells a full work collection from a broken store when a write to the work tables fails. The
// tables refuse a write past a cap with a trigger's fixed message, and one past the payload budget with the
// counter's named check; only those exact texts of a SQLite failure are the person's capacity, to be
// answered as such. Anything else (another constraint, an I/O failure, a failure without a message, the
// store's own messages, the environment and memory caps) is a storage failure.

#include <string_view>

#include "corvane_store/error.hpp"

namespace corvane_store::work_capacity {

enum class WorkWriteFailure { Capacity, Storage };

std::string_view to_string(WorkWriteFailure failure);

WorkWriteFailure classify_work_failure(const StoreError& error);

}  // namespace corvane_store::work_capacity
