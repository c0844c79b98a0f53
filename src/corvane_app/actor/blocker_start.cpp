#include "corvane_app/actor/blocker_start.hpp"

namespace corvane_app::actor {

void start_content_blocker([[maybe_unused]] shell::Shell& shell) {}

}  // namespace corvane_app::actor
