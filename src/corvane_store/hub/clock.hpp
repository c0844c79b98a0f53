#pragma once
// The wall clock as the store's rows keep it: whole seconds since the Unix epoch, 0 before it.

#include <cstdint>

namespace corvane_store::hub {

std::int64_t unix_seconds_now();

}  // namespace corvane_store::hub
