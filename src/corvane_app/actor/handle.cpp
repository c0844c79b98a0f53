#include "corvane_app/actor/handle.hpp"

namespace corvane_app::actor {

bool CallbackHandle::dispatch(Command command) const {
  auto queue = queue_.lock();
  if (!queue) return false;
  // A refused command comes back inside the error and is released with it.
  return queue->commands.try_push(std::move(command)).has_value();
}

bool CallbackHandle::is_accepting_commands() const {
  auto queue = queue_.lock();
  return queue && queue->commands.accepting();
}

}  // namespace corvane_app::actor
