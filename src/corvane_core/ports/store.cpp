#include "corvane_core/ports/store.hpp"

namespace corvane_core::ports::store {

std::string_view to_string(ShutdownOutcome outcome) {
  switch (outcome) {
    case ShutdownOutcome::Rejected:
      return "rejected";
    case ShutdownOutcome::Proven:
      return "proven";
    case ShutdownOutcome::Unproven:
      return "unproven";
  }
  return "unproven";
}

}  // namespace corvane_core::ports::store
