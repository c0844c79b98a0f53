#include "corvane_store/hub/clock.hpp"

#include <algorithm>
#include <chrono>

namespace corvane_store::hub {

std::int64_t unix_seconds_now() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  return std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count());
}

}  // namespace corvane_store::hub
